#pragma once
// The attachment map: the pictures of records, each kept outside the vault
// file in its own encrypted file (attachment_files.h), are linked to the
// vault by the vault file "app/attachments.json".
//
// "app/attachments.json" is one JSON object from attachment id to
// {"file": <file name>, "name": "<ID>.<ext>"}, ids in byte-wise order, written
// pretty with a two-space indent, "{}" when empty, no final line feed.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/secure_bytes.h"
#include "core/base/vault_error.h"
#include "core/vault/path.h"

namespace quen::vault {

// One attachment: its id, its entry "files/<ID>.<ext>" (its name inside the
// vault's name space and inside its own file) and the full path of its
// encrypted file in the data folder.
struct AttachmentFile {
  std::string id;
  VaultPath entry;
  std::filesystem::path stored;
  bool operator==(const AttachmentFile&) const = default;
};

// Attachment id to attachment, in byte-wise order of the ids. Only a
// committed transaction changes the vault's map.
using AttachmentMap = std::map<std::string, AttachmentFile, std::less<>>;

// The value "app/attachments.json" holds for one attachment.
struct AttachmentItem {
  std::string file;  // the encrypted file's name inside "files"
  std::string name;  // the entry without its leading "files/"
  bool operator==(const AttachmentItem&) const = default;
};

inline constexpr std::string_view kAttachmentMapPath = "app/attachments.json";
inline constexpr std::string_view kFilesFolder = "files";

// The attachment whose entry text is `entry`: it must begin with "files/",
// the text up to the first "." after that must be a record id, and the entry
// must be a vault path. The extension is not examined. None otherwise.
std::optional<AttachmentFile> parse_attachment_entry(std::string_view entry, const std::filesystem::path& stored);

// The attachment an item names: its file must hold no "/" and be a safe
// vault path; the entry is "files/" + name. None otherwise.
std::optional<AttachmentFile> attachment_from_item(const std::filesystem::path& files_folder,
                                                   const AttachmentItem& item);

// The items of "app/attachments.json" by member key, in byte-wise key order
// (of two members with the same key the later one counts). None when the
// bytes are not exactly one JSON object of items (a missing, repeated or
// non-text "file" or "name" inside an item included); other members of an
// item are ignored. Never throws.
std::optional<std::map<std::string, AttachmentItem>> read_attachment_items(std::span<const std::uint8_t> bytes);

// The bytes of "app/attachments.json" for the map. Cannot fail.
base::SecureBytes write_attachment_map(const AttachmentMap& map);

}  // namespace quen::vault
