/*
 * Adding a picture ties two writes together: the bytes become an attachment named after a freshly
 * made id, and that id is appended to the record's front matter, which is the link the readers
 * follow. Both edits load the record, change its `files` list and render it; adding then runs its
 * own transaction and reindexes, while taking off goes through save_edited_record. Reading runs
 * from the index to the record's list, then to the attachment map, and only then to the store.
 * Names are filtered at each of these steps, so one that drops out early costs no decryption.
 */
#include "core/editing/pictures.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/audit/audit.h"
#include "core/base/sha256.h"
#include "core/index/refresh.h"
#include "core/records/ids.h"
#include "core/records/render.h"
#include "core/settings/settings.h"
#include "core/vault/path.h"

namespace quen::editing {

using base::SecureBytes;
using records::FieldValue;
using records::FrontMatter;
using vault::Transaction;
using vault::TransactionOutcome;

namespace {

base::VaultError refusal(std::string_view code) { return base::coded_refusal_error(base::coded(code)); }

// The size test must come first: std::equal reads as many bytes as the signature has and does not
// check where `bytes` ends.
bool begins_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> signature) {
  return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

}  // namespace

std::optional<PictureKind> picture_kind(std::span<const std::uint8_t> bytes) {
  // The minimum sizes ask for more than the compared signature, so FF D8 FF alone is none and
  // needs a fourth byte of any value. For PNG only four bytes are compared but nine must be there.
  // Nothing past the signature is examined, so a match does not prove that the picture can be
  // decoded.
  if (bytes.size() >= 4 && begins_with(bytes, {0xFF, 0xD8, 0xFF})) return PictureKind{"jpg", "image/jpeg"};
  if (bytes.size() >= 9 && begins_with(bytes, {0x89, 0x50, 0x4E, 0x47})) return PictureKind{"png", "image/png"};
  return std::nullopt;
}

nlohmann::ordered_json to_json(const AddedPicture& added) {
  // An ordered object keeps the keys in the order they are set here when it is written out.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["id"] = added.id;
  j["source"] = added.source;
  j["sha256"] = added.sha256;
  j["file"] = added.file;
  return j;
}

std::optional<PictureData> take_picture_content(SecureBytes& bytes) {
  // `kind` views string literals, not the buffer, so its MIME type stays valid after the bytes
  // have been moved.
  if (auto kind = picture_kind(bytes)) return PictureData{std::move(bytes), std::string(kind->mime)};
  base::wipe(bytes.data(), bytes.size());
  return std::nullopt;
}

bool has_picture_extension(std::string_view name) {
  // No character outside ASCII has a lower-case form made of ASCII letters
  // or dots (the Kelvin and Angstrom signs fold to "k" and "a" with a ring),
  // so folding ASCII letters is the full Unicode lower-casing for these
  // endings.
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string_view l(lower);
  // The dot belongs to each ending, so "files/Xjpg" fails, and "files/X.jpg.txt" fails because
  // only the end counts.
  return l.ends_with(".jpg") || l.ends_with(".jpeg") || l.ends_with(".png");
}

const vault::AttachmentFile* find_picture_attachment(const vault::Vault& vault, std::string_view name) {
  // A `files` item can be any text a record happens to hold, so what is not shaped like an id is
  // turned away before the map is searched.
  if (!vault::is_record_id(name)) return nullptr;
  const vault::LoadedVault* loaded = vault.loaded_state();
  if (loaded == nullptr) return nullptr;
  auto it = loaded->attachments.find(name);
  if (it == loaded->attachments.end()) return nullptr;
  // This judges the stored entry name without decrypting anything. A name that passes can still
  // hold other content, which is why read_picture tests the bytes again.
  if (!has_picture_extension(it->second.entry.text())) return nullptr;
  return &it->second;
}

std::optional<RecordFiles> record_files(const index::Index& index, std::string_view id) {
  std::vector<const index::IndexEntry*> current = index::files_for_id(index, id);
  // Two files of one id give none, just as no file does, because nothing here could tell which of
  // them is the right one.
  if (current.size() != 1) return std::nullopt;
  const records::Record& record = current.front()->record;
  if (!record.meta.is_object()) return std::nullopt;
  auto files = record.meta.find("files");
  if (files == record.meta.end() || !files->is_array()) return std::nullopt;
  // The record is borrowed from the index entry while the names are copied, so after a reindex the
  // names still hold but the pointer may not.
  RecordFiles out{&record, {}};
  for (const FieldValue& item : *files) {
    if (item.is_string()) out.files.push_back(item.get<std::string>());
  }
  return out;
}

Result<AddedPicture> attach_picture(const MutableBorrowedVault& parts, std::string_view id, std::string_view base_sha,
                                    SecureBytes bytes) {
  if (!parts.vault.is_loaded()) return base::fail(base::not_open_error());
  // Content and size are judged before the record is opened, so a GIF for an unknown id or with an
  // outdated hash is answered with `pictureKind`.
  std::optional<PictureKind> kind = picture_kind(bytes);
  if (!kind) return base::fail(refusal("pictureKind"));
  if (bytes.size() > kMaxPictureBytes) return base::fail(refusal("pictureTooLarge"));
  auto loaded = open_for_edit(parts, id, base_sha);
  if (!loaded) return base::fail(std::move(loaded).error());
  // Declared after `loaded`, so it is destroyed first, while the record it was given still exists,
  // on every return below.
  const WipeAtEnd wipe(*loaded);

  const auto now_ms = std::chrono::floor<std::chrono::milliseconds>(parts.clock.now()).time_since_epoch().count();
  std::string attachment_id = records::new_record_id(now_ms);
  // The extension comes from the content test, and it must be one that has_picture_extension
  // accepts, or the new picture would never be listed.
  std::string entry_name = attachment_id + "." + std::string(kind->extension);

  // Front matter that is no object is replaced by an empty one, because setting a key on a list or
  // a text throws.
  FrontMatter meta = loaded->record.meta.is_object() ? loaded->record.meta : FrontMatter::object();
  FieldValue files = FieldValue::array();
  // An existing list is copied whole, items that are not texts included, so [a, 7] becomes [a, 7,
  // new].
  if (auto it = meta.find("files"); it != meta.end() && it->is_array()) files = *it;
  files.push_back(attachment_id);
  meta["files"] = std::move(files);
  std::string text = records::render_record(parts.schemas, meta, loaded->record.body);
  // The check runs before the transaction, so a refused record leaves the vault untouched. The
  // rendered text is wiped on both paths, as a std::string does not clear its memory when it goes.
  if (auto st = check_rendered_record(parts.schemas, loaded->record.source, text); !st) {
    base::wipe_string(text);
    return base::fail(std::move(st).error());
  }
  SecureBytes record_bytes = base::secure_copy(text);
  base::wipe_string(text);

  // The hash needs a statement of its own: the call below moves `bytes`, and the order in which
  // arguments are evaluated is not fixed.
  std::string picture_sha = base::sha256_hex(bytes);
  // `attachment_id` is copied into the call because the result still needs it; the other local
  // values are moved. The outcome goes straight into reindex_committed, so the index follows the
  // committed change before the result is returned.
  auto outcome = index::reindex_committed(
      add_picture_transaction(*parts.vault.store, parts.vault.loaded_state(), parts.clock, std::move(bytes),
                              attachment_id, std::move(entry_name), std::move(picture_sha), *loaded,
                              std::move(record_bytes)),
      parts.index, parts.vault.loaded_state(), parts.schemas);
  if (!outcome) return base::fail(std::move(outcome).error());
  SavedRecord& saved = outcome->value;
  return AddedPicture{std::move(saved.id), std::move(saved.source), std::move(saved.sha256),
                      std::move(attachment_id)};
}

Result<SavedRecord> detach_picture(const MutableBorrowedVault& parts, std::string_view id, std::string_view base_sha,
                                   std::string_view file) {
  if (!parts.vault.is_loaded()) return base::fail(base::not_open_error());
  // The level is read from the loaded state, so this can only follow the open check.
  if (settings::support_level(parts.vault.loaded_state()) == settings::SupportLevel::guided) return base::fail(refusal("pictureOffInGuided"));
  auto loaded = open_for_edit(parts, id, base_sha);
  if (!loaded) return base::fail(std::move(loaded).error());
  const WipeAtEnd wipe(*loaded);

  // Front matter that is no object, a missing or odd `files` value and an unlisted name all get
  // this one answer, a conflict rather than a refusal.
  const auto no_such_picture = [] { return base::coded_conflict_error(base::coded("noSuchPicture")); };
  const FrontMatter& old_meta = loaded->record.meta;
  if (!old_meta.is_object()) return base::fail(no_such_picture());
  auto files = old_meta.find("files");
  if (files == old_meta.end() || !files->is_array()) return base::fail(no_such_picture());
  auto listed = std::find_if(files->begin(), files->end(), [&](const FieldValue& item) {
    // get_ref throws on an item of another type, so the string test has to come first.
    return item.is_string() && item.get_ref<const std::string&>() == file;
  });
  if (listed == files->end()) return base::fail(no_such_picture());

  FieldValue shortened = FieldValue::array();
  for (auto it = files->begin(); it != files->end(); ++it) {
    // Items are compared by position, not by value, so taking "A" off ["A", "B", "A"] leaves ["B",
    // "A"].
    if (it != listed) shortened.push_back(*it);
  }
  // The change is made on a copy, because `files` and `listed` point into the old front matter.
  FrontMatter meta = old_meta;
  if (shortened.empty()) {
    meta.erase("files");
  } else {
    meta["files"] = std::move(shortened);
  }
  std::string text = records::render_record(parts.schemas, meta, loaded->record.body);
  return save_edited_record(parts, *loaded, loaded->record.source, std::move(text), "detach");
}

std::vector<std::string> list_pictures(const index::BorrowedVault& open, std::string_view id) {
  std::vector<std::string> pictures;
  auto listed = record_files(open.index, id);
  if (!listed) return pictures;
  for (const std::string& name : listed->files) {
    if (find_picture_attachment(open.vault, name) != nullptr) pictures.push_back(name);
  }
  return pictures;
}

Result<std::optional<PictureData>> read_picture(const index::BorrowedVault& open, std::string_view id,
                                                std::string_view file) {
  const vault::Vault& vault = open.vault;
  auto listed = record_files(open.index, id);
  // The record itself must list the name; an attachment that only another record lists gives
  // nothing, even though the vault holds it.
  if (!listed || std::find(listed->files.begin(), listed->files.end(), file) == listed->files.end()) {
    return std::optional<PictureData>();
  }
  const vault::AttachmentFile* attachment = find_picture_attachment(vault, file);
  if (attachment == nullptr) return std::optional<PictureData>();
  auto bytes = vault.store->read_attachment(*attachment);
  if (!bytes) return base::fail(std::move(bytes).error());
  // The MIME type follows the decrypted bytes, so PNG content stored under a ".jpg" name is
  // returned as image/png.
  return take_picture_content(*bytes);
}

Result<std::optional<PictureData>> read_photo(const index::BorrowedVault& open, std::string_view id) {
  std::vector<std::string> pictures = list_pictures(open, id);
  if (pictures.empty()) return std::optional<PictureData>();
  // Only the first listed picture is tried. If its content fails the test the answer is nothing,
  // even when a second picture would pass.
  return read_picture(open, id, pictures.front());
}

Result<TransactionOutcome<SavedRecord>> add_picture_transaction(const vault::VaultStore& store,
                                                                vault::LoadedVault* vault, const base::Clock& clock,
                                                                SecureBytes picture, std::string attachment_id,
                                                                std::string entry_name, std::string picture_sha256,
                                                                const LoadedRecord& record,
                                                                SecureBytes record_bytes) {
  // The lambda owns both buffers but refers to this function's other parameters, so it must not
  // outlive the call. It is mutable because staging moves the picture out, which means its body
  // can stage that picture only once.
  return vault::transact(
      store, vault,
      [&, picture = std::move(picture), bytes = std::move(record_bytes)](Transaction& tx) mutable
          -> Result<SavedRecord> {
        if (auto st = vault::stage_attachment(tx, attachment_id, entry_name, std::move(picture)); !st) {
          return base::fail(st.error());
        }
        audit::EntryFields fields;
        fields.id = attachment_id;
        fields.source = "files/" + entry_name;
        fields.after = picture_sha256;
        if (auto st = audit::append_audit_entry(tx, clock, "add-file", fields); !st) return base::fail(st.error());
        return stage_record_change(tx, clock, record, record.record.source, bytes, "attach");
      });
}

}  // namespace quen::editing
