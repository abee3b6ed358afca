#pragma once
// Codes, keys and encryption of the vault: the CodeKey with its text forms,
// typed codes, the PAPER groups, the recipients file with its two rewrites for
// a daily-code change, the thin layer over the age format that every vault
// encryption and decryption goes through, the password rule, the atomic write
// of a data-folder file and the password-protected `unlock.age`.
//
// All functions are plain functions without shared state (thread-safe).
// Secrets (keys, code texts, passwords, decrypted bytes) live only in
// base::SecureBytes and are wiped when released.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/byte_reader.h"
#include "core/base/random.h"
#include "core/base/secure_bytes.h"
#include "core/codes/age.h"
#include "core/base/vault_error.h"
#include "platform/file_system.h"

namespace quen::codes {

using base::Result;
using base::Status;
using base::VaultError;

// The recipient of a code: an X25519 public key ("age1..." as text).
using Recipient = X25519Recipient;

// The 32-byte X25519 secret key of one code. Held in secure memory: wiped
// when dropped, and the old key is wiped when the object is assigned over.
// A moved-from CodeKey holds nothing and must not be used again.
class CodeKey {
 public:
  explicit CodeKey(std::span<const std::uint8_t, kX25519KeySize> secret) : key_(secret.begin(), secret.end()) {}
  std::span<const std::uint8_t, kX25519KeySize> bytes() const {
    return std::span<const std::uint8_t, kX25519KeySize>(key_.data(), kX25519KeySize);
  }
  bool operator==(const CodeKey& other) const { return key_ == other.key_; }

 private:
  base::SecureBytes key_;
};

// The PAPER code for writing down: the 16-character prefix, nine groups of 6
// and one of 4 characters (11 texts). The texts are parts of a secret.
using PaperGroups = std::vector<base::SecureBytes>;

// A new code from 32 bytes of the random source.
CodeKey new_code(const base::RandomSource& random = base::system_random_source());
Recipient code_recipient(const CodeKey& key);
// "AGE-SECRET-KEY-1" and 58 upper-case Bech32 characters (74 in all).
base::SecureBytes code_text(const CodeKey& key);
// Drops every Unicode White_Space character and upper-cases ASCII letters.
// Invalid UTF-8 is kept byte for byte (it can never parse as a code).
base::SecureBytes normalize_code_text(std::string_view text);
// A typed code: normalised, then read as an age secret-key text; `invalidCode`
// for anything else.
Result<CodeKey> parse_code(std::string_view typed);
PaperGroups paper_code_groups(const CodeKey& key);

// The recipients of `app/recipients.txt` in file order, repeats kept;
// `noRecipients` when there is no file (nullopt), it is not UTF-8, a line is
// not a recipient, or none is listed.
Result<std::vector<Recipient>> parse_recipients(std::optional<std::span<const std::uint8_t>> bytes);
// First step of a daily-code change: the new daily recipient on top, the old
// daily one marked as being replaced. Every line of the result ends in "\n".
std::string add_new_daily_recipient(std::string_view old_text, const Recipient& new_daily);
// Second step: drops each "# daily, being replaced" line and the line after it.
std::string drop_replaced_daily_recipient(std::string_view text);

// Replaces the contents of `out` with the age file of `plain` encrypted to
// the recipients (one stanza each, in order); `encryption` on failure.
Status encrypt_to_recipients(std::span<const Recipient> recipients, std::span<const std::uint8_t> plain,
                             std::vector<std::uint8_t>& out);

// Opens an age file with the key as the only identity. `damaged` {file_name,
// reason} for an unreadable or damaged header or MAC, `wrongCode` when no
// stanza is for this key. The reader streams the plain content; a damaged
// payload is a read error at the damaged chunk. `file` is not copied and must
// outlive the reader.
Result<std::unique_ptr<AgeReader>> decrypt_with_key(const CodeKey& key, std::span<const std::uint8_t> file,
                                                    std::string_view file_name);
// The same, pulling the age file from an open reader, which the result owns.
Result<std::unique_ptr<AgeReader>> decrypt_reader_with_key(const CodeKey& key,
                                                           std::unique_ptr<base::ByteReader> file,
                                                           std::string_view file_name);

// Replaces the contents of `out` with an age file of `plain` whose only
// stanza is the password (scrypt); `encryption` on failure.
Status encrypt_with_password(std::string_view password, std::span<const std::uint8_t> plain,
                             std::vector<std::uint8_t>& out);
// The whole plain content of a password-protected age file. `wrongPassword`
// for a wrong password or no passphrase stanza, `damaged` {file_name, reason}
// for anything else (also a work factor above the accepted limit).
Result<base::SecureBytes> decrypt_with_password(std::string_view password, std::span<const std::uint8_t> file,
                                                std::string_view file_name);

inline constexpr std::uint64_t kMinimumPasswordLength = 12;
// At least 12 Unicode scalar values, nothing trimmed; `passwordTooShort`.
Status check_password_length(std::string_view password);

// Writes "<target>.new", flushes it to the disk, renames it over the target and
// flushes the folder. `io` {display_name, os error} on failure; a leftover
// ".new" file is replaced by the next write. The first form works on the
// real disk, the second through the given file system.
Status write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                             std::string_view display_name);
Status write_file_atomically(platform::FileSystem& fs, const std::filesystem::path& target,
                             std::span<const std::uint8_t> bytes, std::string_view display_name);

inline constexpr std::string_view kUnlockFileName = "unlock.age";
// Writes the folder's `unlock.age` holding the daily code's text, after
// showing that the new file opens with the password.
Status write_unlock_file(const std::filesystem::path& folder, const CodeKey& daily, std::string_view password,
                         platform::FileSystem& fs = platform::real_file_system());
// The daily code from the folder's `unlock.age`.
Result<CodeKey> open_unlock_file(const std::filesystem::path& folder, std::string_view password,
                                 platform::FileSystem& fs = platform::real_file_system());
// Deletes the folder's `unlock.age`; a missing file counts as removed.
Status remove_unlock_file(const std::filesystem::path& folder,
                          platform::FileSystem& fs = platform::real_file_system());

}  // namespace quen::codes
