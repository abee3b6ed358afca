#pragma once
// The manifest "backup.json" of a backup set: plain text beside the set's
// files, naming every file of the set and every attachment copy with its
// SHA-256, so that a test or a restore checks each byte before trusting it.
// It holds no secret.
//
// Text form: {"format": 2, "made": ..., "files": [{"name", "sha256"}],
// "attachments": [{"file", "sha256"}]}, written pretty (two spaces, an empty
// list as [], no final line feed); read strictly like "app/backups.json".
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error_messages.h"
#include "core/base/vault_error.h"

namespace quen::backup {

inline constexpr std::string_view kManifestName = "backup.json";
inline constexpr std::uint32_t kManifestFormat = 2;

// One file copied from the data folder into the set folder.
struct CopiedFile {
  std::string name;    // "vault.tar.age", "unlock.age" or "READ-ME-FIRST.txt"
  std::string sha256;  // lower-case hex
  bool operator==(const CopiedFile&) const = default;
};

// One encrypted attachment file, copied into the root's "files" folder under
// its digest followed by ".tar.age".
struct StoredAttachment {
  std::string file;    // its name in the data folder's "files" folder
  std::string sha256;  // lower-case hex of the encrypted file
  bool operator==(const StoredAttachment&) const = default;
};

struct Manifest {
  std::uint32_t format = kManifestFormat;
  std::string made;
  std::vector<CopiedFile> files;
  std::vector<StoredAttachment> attachments;
  bool operator==(const Manifest&) const = default;
};

// A checked manifest, every `sha256` lower-cased; otherwise `damaged`
// {"backup.json", reason} with the reason of the first check that failed.
base::Result<Manifest> read_manifest(std::span<const std::uint8_t> bytes);

// The text form, as bytes.
std::vector<std::uint8_t> write_manifest(const Manifest& manifest);

}  // namespace quen::backup
