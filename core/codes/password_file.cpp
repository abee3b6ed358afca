/*
 * Keeps a code in a password-encrypted file in a given folder: writes, opens and removes it.
 * Writing checks the password length, encrypts, decrypts the result again and only then puts it on
 * disk. Opening runs the other way, from bytes to text to key, and turns unusable content into a
 * damage error.
 */
#include "core/codes/password_file.h"

#include <vector>

#include "core/base/utf8.h"
#include "core/codes/atomic_write.h"
#include "core/codes/encryption.h"
#include "platform/file_system.h"

namespace quen::codes {

using base::SecureBytes;
using base::ErrorKind;

Status check_password_length(std::string_view password) {
  // Valid UTF-8 counts by code points, so four two-byte letters count as 4, not 8; other input
  // counts by bytes.
  std::size_t count = base::is_valid_utf8(password) ? base::count_code_points(password) : password.size();
  if (count < kMinimumPasswordLength) return base::fail(base::password_too_short_error(kMinimumPasswordLength));
  return {};
}

Status write_unlock_file(const std::filesystem::path& folder, const CodeKey& daily, std::string_view password,
                         platform::FileSystem& fs) {
  if (auto ok = check_password_length(password); !ok) return ok;
  SecureBytes plain = code_text(daily);
  plain.push_back('\n');
  std::vector<std::uint8_t> file;
  if (auto enc = encrypt_with_password(password, plain, file); !enc) return enc;
  {
    // Trying the encrypted bytes before the write means that a file which does not give the code
    // back never replaces the one on disk.
    auto back = decrypt_with_password(password, file, kUnlockFileName);
    if (!back) return base::fail(std::move(back.error()));
    if (*back != plain) return base::fail(base::read_back_failed_error(kUnlockFileName));
  }
  return write_file_atomically(fs, folder / std::string(kUnlockFileName), file, kUnlockFileName);
}

Result<CodeKey> open_unlock_file(const std::filesystem::path& folder, std::string_view password,
                                 platform::FileSystem& fs) {
  auto bytes = fs.read(folder / std::string(kUnlockFileName));
  if (!bytes) return base::fail(base::io_error(kUnlockFileName, bytes.error()));
  auto plain = decrypt_with_password(password, *bytes, kUnlockFileName);
  // A wrong password passes through unchanged, apart from the damage errors below.
  if (!plain) return base::fail(std::move(plain.error()));
  std::string_view text = base::as_text(*plain);
  if (auto bad = base::first_invalid_utf8(text))
    return base::fail(base::damaged_error(
        kUnlockFileName, "invalid UTF-8 sequence at byte " + std::to_string(*bad)));
  auto key = parse_code(text);
  if (!key) return base::fail(base::damaged_error(kUnlockFileName, "it holds no code"));
  return std::move(*key);
}

Status remove_unlock_file(const std::filesystem::path& folder, platform::FileSystem& fs) {
  auto removed = fs.remove(folder / std::string(kUnlockFileName));
  if (!removed) return base::fail(base::io_error(kUnlockFileName, removed.error()));
  return {};
}

}  // namespace quen::codes
