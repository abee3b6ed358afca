/*
 * Converts between the JSON text of the attachment map and typed values, and checks the names
 * found there. Reading has two stages: read_attachment_items yields raw strings by member key,
 * then attachment_from_item checks one item and builds its paths. A malformed item therefore fails
 * the whole text, while a well-formed item with an unusable name fails alone. Writing goes
 * straight from the map to text.
 */
#include "core/vault/attachment_map.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/base/utf8_lossy.h"

namespace quen::vault {

namespace fs = std::filesystem;

std::optional<AttachmentFile> parse_attachment_entry(std::string_view entry, const fs::path& stored) {
  constexpr std::string_view prefix = "files/";
  if (!entry.starts_with(prefix)) return std::nullopt;
  std::string_view rest = entry.substr(prefix.size());
  // The first dot ends the id, so "files/<ID>.tar.gz" still gives <ID>; an id with nothing after
  // its dot passes too.
  auto dot = rest.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view id = rest.substr(0, dot);
  if (!is_record_id(id)) return std::nullopt;
  auto path = vault_path(entry);
  if (!path) return std::nullopt;
  return AttachmentFile{std::string(id), std::move(*path), stored};
}

std::optional<AttachmentFile> attachment_from_item(const fs::path& files_folder, const AttachmentItem& item) {
  // A vault path may hold "/", as "app/attachments.json" does, so the separate slash test is what
  // keeps the joined path directly inside files_folder.
  if (item.file.find('/') != std::string::npos || !is_safe_vault_path(item.file)) return std::nullopt;
  return parse_attachment_entry("files/" + item.name, files_folder / item.file);
}

namespace {

// Reads {"<key>": {"file": text, "name": text, ...}, ...} and nothing else.
// Depth 1 is the outer object, depth 2 an item, deeper values are skipped.
class ItemsReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::map<std::string, AttachmentItem> items;

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return false; }
  bool string(string_t& value) override {
    if (depth_ != 2) return scalar();
    if (member_ == Member::file || member_ == Member::name) {
      std::optional<std::string>& slot = member_ == Member::file ? file_ : name_;
      // The slots are emptied when an item closes, so a filled one here means the same member came
      // twice in this item.
      if (slot) return false;  // repeated
      slot = value;
    }
    member_ = Member::other;
    return true;
  }
  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override {
    // open() lets only an object start at depth 2, so this is where an item ends and where both
    // texts must be present; end_array can never close an item.
    if (depth_ == 2) {
      if (!file_ || !name_) return false;
      items.insert_or_assign(key_, AttachmentItem{std::move(*file_), std::move(*name_)});
      file_.reset();
      name_.reset();
    }
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& value) override {
    if (depth_ == 1) {
      key_ = value;
    } else if (depth_ == 2) {
      // Keys below depth 2 are not looked at, so a "file" inside a nested value cannot fill an
      // item's slot.
      member_ = value == "file" ? Member::file : value == "name" ? Member::name : Member::other;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Member { other, file, name };

  // A scalar is allowed only as an ignored member of an item (or deeper).
  bool scalar() {
    if (depth_ < 2) return false;
    if (depth_ == 2 && member_ != Member::other) return false;
    member_ = Member::other;
    return true;
  }
  bool open(bool object) {
    if (depth_ == 0 && !object) return false;
    if (depth_ == 1 && !object) return false;
    if (depth_ == 2) {
      // A "file" or "name" whose value is an object or array is refused here, as scalar() refuses
      // a number or null for them.
      if (member_ != Member::other) return false;
    }
    ++depth_;
    if (depth_ == 2) member_ = Member::other;
    return true;
  }

  int depth_ = 0;
  std::string key_;
  Member member_ = Member::other;
  std::optional<std::string> file_;
  std::optional<std::string> name_;
};

}  // namespace

std::optional<std::map<std::string, AttachmentItem>> read_attachment_items(std::span<const std::uint8_t> bytes) {
  ItemsReader reader;
  try {
    bool ok = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &reader, nlohmann::json::input_format_t::json,
                                        /*strict=*/true);
    if (!ok) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return std::move(reader.items);
}

base::SecureBytes write_attachment_map(const AttachmentMap& map) {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  for (const auto& [id, attachment] : map) {
    std::string file;
    // Only the last path component is written. A path such as "/" has none and gives "".
    if (attachment.stored.has_filename()) file = base::utf8_lossy(attachment.stored.filename().native());
    std::string_view entry = attachment.entry.view();
    std::string name(entry.starts_with("files/") ? entry.substr(6) : entry);
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["file"] = std::move(file);
    item["name"] = std::move(name);
    // ordered_json keeps insertion order, so the map's id order becomes the order in the text.
    doc[id] = std::move(item);
  }
  // Ids and entries are valid UTF-8 (VaultPath), the file name was made so.
  std::string text = doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  base::SecureBytes out = base::secure_copy(text);
  base::wipe_string(text);
  return out;
}

}  // namespace quen::vault
