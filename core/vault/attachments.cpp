#include "core/vault/attachments.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/base/utf8_lossy.h"
#include "core/codes/codes.h"
#include "core/vault/folder_store.h"
#include "core/formats/encrypted_write.h"
#include "core/formats/tar.h"
#include "core/formats/unpack.h"

namespace quen::vault {

namespace fs = std::filesystem;

std::optional<AttachmentFile> parse_attachment_entry(std::string_view entry, const fs::path& stored) {
  constexpr std::string_view prefix = "files/";
  if (!entry.starts_with(prefix)) return std::nullopt;
  std::string_view rest = entry.substr(prefix.size());
  auto dot = rest.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view id = rest.substr(0, dot);
  if (!is_record_id(id)) return std::nullopt;
  auto path = vault_path(entry);
  if (!path) return std::nullopt;
  return AttachmentFile{std::string(id), std::move(*path), stored};
}

std::optional<AttachmentFile> attachment_from_item(const fs::path& files_folder, const AttachmentItem& item) {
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
      if (slot) return false;  // repeated
      slot = value;
    }
    member_ = Member::other;
    return true;
  }
  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override {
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
    if (attachment.stored.has_filename()) file = base::utf8_lossy(attachment.stored.filename().native());
    std::string_view entry = attachment.entry.view();
    std::string name(entry.starts_with("files/") ? entry.substr(6) : entry);
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["file"] = std::move(file);
    item["name"] = std::move(name);
    doc[id] = std::move(item);
  }
  // Ids and entries are valid UTF-8 (VaultPath), the file name was made so.
  std::string text = doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  base::SecureBytes out = base::secure_copy(text);
  base::wipe_string(text);
  return out;
}

}  // namespace quen::vault

// ---- The folder store's attachment operations ----

namespace quen::vault {

using base::Result;
using base::Status;

namespace {

std::optional<std::span<const std::uint8_t>> recipients_in(const FileMap& files) {
  if (const base::SecureBytes* bytes = files.find("app/recipients.txt")) return std::span<const std::uint8_t>(*bytes);
  return std::nullopt;
}

// The attachment named by the first regular-file entry of one encrypted
// file, or none when the file cannot be opened, is for another key, is
// damaged or holds no acceptable entry.
std::optional<AttachmentFile> scan_attachment_file(const FolderStore& store, const fs::path& path) {
  auto reader = store.open_encrypted_file(path);
  if (!reader) return std::nullopt;
  formats::TarReader tar(**reader);
  auto first = tar.next();
  if (!first || !*first) return std::nullopt;
  auto entry = archive_entry_path((*first)->path);
  if (!entry) return std::nullopt;
  return parse_attachment_entry(*entry, path);
}

}  // namespace

Result<std::vector<AttachmentFile>> FolderStore::list_attachments(const FileMap& files) const {
  const fs::path files_folder = folder() / std::string(kFilesFolder);
  std::vector<AttachmentFile> found;
  if (const base::SecureBytes* map = files.find(kAttachmentMapPath)) {
    if (auto items = read_attachment_items(*map)) {
      for (const auto& [key, item] : *items) {
        if (auto attachment = attachment_from_item(files_folder, item)) found.push_back(std::move(*attachment));
      }
      return found;
    }
  }

  // No readable map: find the attachments by opening every attachment file.
  auto kind = file_system().entry_kind(files_folder);
  if (!kind) return base::fail(fs_error_at(kFilesFolder, kind.error()));
  if (*kind != platform::EntryKind::folder) return found;
  auto names = file_system().list_entries(files_folder);
  if (!names) return base::fail(fs_error_at(kFilesFolder, names.error()));
  std::vector<fs::path> paths;
  for (const platform::FolderEntry& entry : *names) {
    if (!entry.name.ends_with(".tar.age") || entry.kind != platform::EntryKind::file) continue;
    paths.push_back(files_folder / entry.name);
  }
  std::stable_sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) {
    if (auto attachment = scan_attachment_file(*this, path)) found.push_back(std::move(*attachment));
  }
  return found;
}

Result<base::SecureBytes> FolderStore::read_attachment(const AttachmentFile& attachment) const {
  const std::string_view file = attachment.entry.view();
  auto reader = open_encrypted_file(attachment.stored);
  if (!reader) return base::fail(std::move(reader).error());
  auto entries = formats::unpack_archive(**reader, file);
  if (!entries) return base::fail(std::move(entries).error());
  if (entries->empty()) return base::fail(base::damaged_error(file, "it holds no file"));
  // The other entries are wiped as `entries` goes.
  return std::move(entries->front().bytes);
}

Result<AttachmentFile> FolderStore::store_attachment(const FileMap& files, const VaultPath& entry, std::string_view id,
                                                     std::span<const std::uint8_t> bytes) const {
  auto recipients = codes::parse_recipients(recipients_in(files));
  if (!recipients) return base::fail(std::move(recipients).error());
  const std::string_view file = entry.view();

  const formats::TarItem item{entry.view(), bytes};
  auto plain = formats::tar_of_entries(std::span<const formats::TarItem>(&item, 1));  // wiped whatever happens below
  if (!plain) return base::fail(std::move(plain).error());
  const fs::path files_folder = folder() / std::string(kFilesFolder);
  if (auto st = file_system().create_folder(files_folder); !st) return base::fail(fs_error_at(file, st.error()));
  const fs::path stored = files_folder / random_attachment_name();
  const fs::path fresh = new_path(stored);

  Status written = [&]() -> Status {
    codes::CodeKey key = copy_key();  // wiped when the check is done
    auto verified = formats::write_encrypted_verified(file_system(), fresh, *recipients, *plain, key, file);
    if (!verified) return base::fail(std::move(verified).error());
    return {};
  }();
  if (written) {
    if (auto st = file_system().rename(fresh, stored); !st) written = base::fail(fs_error_at(file, st.error()));
  }
  if (written) {
    if (auto st = file_system().sync_folder(files_folder); !st) written = base::fail(fs_error_at(file, st.error()));
  }
  if (!written) {
    remove_quietly(file_system(), {fresh, stored});
    return base::fail(std::move(written).error());
  }
  return AttachmentFile{std::string(id), entry, stored};
}

Status FolderStore::discard_attachment(const AttachmentFile& attachment) const {
  if (auto st = file_system().remove(attachment.stored); !st) {
    return base::fail(fs_error_at(attachment.entry.view(), st.error()));
  }
  return {};
}

Status FolderStore::rekey_attachment(const AttachmentFile& attachment, std::span<const std::uint8_t> recipients) const {
  const std::string_view file = attachment.entry.view();
  auto parsed = codes::parse_recipients(recipients);
  if (!parsed) return base::fail(std::move(parsed).error());
  auto stored = file_system().read(attachment.stored);
  if (!stored) return base::fail(fs_error_at(file, stored.error()));
  auto plain = decrypt(*stored, file);  // the whole tar, not unpacked; wiped when it goes
  if (!plain) return base::fail(std::move(plain).error());
  const fs::path fresh = new_path(attachment.stored);
  Status written = [&]() -> Status {
    codes::CodeKey key = copy_key();  // wiped when the check is done
    auto verified = formats::write_encrypted_verified(file_system(), fresh, *parsed, *plain, key, file);
    if (!verified) return base::fail(std::move(verified).error());
    return {};
  }();
  if (written) {
    if (auto st = file_system().rename(fresh, attachment.stored); !st) {
      written = base::fail(fs_error_at(file, st.error()));
    } else if (auto synced = file_system().sync_folder(attachment.stored.parent_path()); !synced) {
      // The re-keyed file is in place; only its durability is in doubt.
      return base::fail(fs_error_at(file, synced.error()));
    }
  }
  if (!written) remove_quietly(file_system(), {fresh});
  return written;
}

Result<std::vector<std::string>> rekey_attachments(const VaultStore& store, const AttachmentMap& attachments,
                                                   std::span<const std::uint8_t> recipients) {
  std::vector<std::string> missing;
  for (const auto& [id, attachment] : attachments) {
    auto st = store.rekey_attachment(attachment, recipients);
    if (st) continue;
    const base::VaultError& error = st.error();
    if (error.kind == base::ErrorKind::io && is_not_found(error.os_error)) {
      missing.push_back(attachment.entry.text());
      continue;
    }
    return base::fail(std::move(st).error());
  }
  return missing;
}

}  // namespace quen::vault
