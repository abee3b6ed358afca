#pragma once
// Pictures of records: JPEG or PNG content of at most 20 MiB, each kept as
// an attachment of the vault in its own encrypted file and listed by its
// attachment id in the record's front-matter list `files`.
//
// A picture's kind is always decided from its bytes, never from a name the
// caller gives. Adding is one transaction (the attachment file and the
// record change commit together or not at all); taking a picture off only
// shortens `files`: the attachment and its encrypted file stay, as earlier
// versions of the record still list it. Attachments leave the vault only when
// their record is deleted.
//
// The reading operations never fail for a missing record, picture or
// attachment: they give nothing (or an empty list). Decrypted content that is
// no picture is wiped before it is released; a picture's bytes are handed to
// the caller in base::SecureBytes, wiped when the caller drops them.
// No locking of their own: the caller serialises work on one open vault.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/secure_bytes.h"
#include "core/editing/editing.h"

namespace quen::editing {

inline constexpr std::size_t kMaxPictureBytes = 20u * 1024u * 1024u;  // 20,971,520: accepted

// What the content test finds in a picture's bytes.
struct PictureKind {
  std::string_view extension;  // "jpg" or "png"
  std::string_view mime;       // "image/jpeg" or "image/png"
  bool operator==(const PictureKind&) const = default;
};

// JPEG: at least 4 bytes beginning FF D8 FF; PNG: at least 9 bytes
// beginning 89 50 4E 47 (the JPEG test first); anything else is none.
std::optional<PictureKind> picture_kind(std::span<const std::uint8_t> bytes);

// The result of attach_picture: the record as saved and the new attachment id.
struct AddedPicture {
  std::string id;      // the record id
  std::string source;  // the record's vault path
  std::string sha256;  // of the record file just saved: the next baseSha
  std::string file;    // the new attachment id
  bool operator==(const AddedPicture&) const = default;
};

// {"id", "source", "sha256", "file"}.
nlohmann::ordered_json to_json(const AddedPicture& added);

// A picture read back: its plain bytes (owned, wiped when dropped) and its
// MIME type from the content test.
struct PictureData {
  base::SecureBytes bytes;
  std::string mime;
};

// The picture in `bytes` taken over, or none: content that is no picture is
// overwritten with zeros in place (its whole length) and none is returned,
// so the caller releases only zeros.
std::optional<PictureData> take_picture_content(base::SecureBytes& bytes);

// True when the name, lower-cased, ends in ".jpg", ".jpeg" or ".png".
bool has_picture_extension(std::string_view name);

// The stored picture attachment a `files` item names: the item must be a
// record id, the vault loaded, its attachment map must hold the id, and the
// attachment's entry name must have a picture extension. Null otherwise; the
// pointer is valid until the vault's attachment map changes.
const vault::AttachmentFile* find_picture_attachment(const vault::Vault& vault, std::string_view name);

// The one current record of an id and the text items of its `files` list.
struct RecordFiles {
  const records::Record* record;  // valid until the index changes
  std::vector<std::string> files;
};

// None unless the index has exactly one current file of the id and its
// `files` is a list (items other than texts are skipped).
std::optional<RecordFiles> record_files(const index::Index& index, std::string_view id);

// Adds a JPEG or PNG (taken over) to the record: `pictureKind`, then
// `pictureTooLarge` (above 20,971,520 bytes), then the refusals of the
// record's loading and check; a new attachment id from the clock's now is
// appended to `files` (a `files` value that is no list is replaced).
Result<AddedPicture> attach_picture(const MutableBorrowedVault& parts, std::string_view id, std::string_view base_sha,
                                    base::SecureBytes bytes);

// Takes `file` off the record's `files` (the first equal text item); the key
// goes when the list becomes empty. `pictureOffInGuided` at the Guided level
// (or with unreadable settings) before the record is looked at,
// `noSuchPicture` when `files` does not list it.
Result<SavedRecord> detach_picture(const MutableBorrowedVault& parts, std::string_view id, std::string_view base_sha,
                                   std::string_view file);

// The record's listed names that are stored pictures, in list order.
std::vector<std::string> list_pictures(const index::BorrowedVault& open, std::string_view id);

// The picture `file` of the record: nothing unless the record lists it and it
// is a stored picture whose decrypted content passes the content test; the
// storage's read error otherwise.
Result<std::optional<PictureData>> read_picture(const index::BorrowedVault& open, std::string_view id,
                                                std::string_view file);

// The record's first stored picture, read as read_picture does.
Result<std::optional<PictureData>> read_photo(const index::BorrowedVault& open, std::string_view id);

// The runner instance of adding a picture: the attachment "files/<name>"
// with its "add-file" entry (id = attachment id, source = the entry, after =
// picture_sha256), then the record re-rendered at its own path with
// "attach"; the value is the record's SavedRecord.
Result<vault::TransactionOutcome<SavedRecord>> add_picture_transaction(
    const vault::VaultStore& store, vault::LoadedVault* vault, const base::Clock& clock, base::SecureBytes picture,
    std::string attachment_id, std::string entry_name, std::string picture_sha256, const LoadedRecord& record,
    base::SecureBytes record_bytes);

}  // namespace quen::editing
