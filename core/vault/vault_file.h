#pragma once
// The vault file `vault.tar.age` and its previous copy.
//
// Format: a raw (not armored) age v1 file with one X25519 stanza per
// recipient listed in the saved content's "app/recipients.txt"; inside, a
// ustar tar of regular-file entries only, one per vault file, in the order
// the save received them, each with mode 0600 and modification time 0, then
// the two zero blocks. A vault file without the entry "VAULT.md" is damaged.
//
// Revision: the lower-case hex SHA-256 of the file's bytes as last loaded or
// saved. A save refuses to replace a file that no longer has it.
//
// The operations themselves are FolderStore::load, ::save and
// ::use_previous_copy (folder_store.h). Every buffer of plain content they
// use (the plain tar, decrypted bytes, unpacked entries) is SecureBytes and so
// wiped over its whole capacity when released; ciphertext is not wiped.
#include <string_view>

namespace quen::vault {

inline constexpr std::string_view kMarkerFile = "VAULT.md";
inline constexpr std::string_view kRecipientsFile = "app/recipients.txt";
inline constexpr std::string_view kBakFileName = "vault.tar.age.bak";

// The reason of the `damaged` error for a folder that an earlier build made.
inline constexpr std::string_view kEarlierBuildReason =
    "an earlier build of Quenmarrow made this folder, with one file per compartment, and this one cannot open "
    "it. Export an archive with that build, then bring the archive in";

}  // namespace quen::vault
