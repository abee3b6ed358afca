/*
 * Writes encrypted files so that a bad one is noticed before it replaces a good one. Plain bytes
 * are encrypted in memory, written beside the final name and read back, and the bytes from the
 * disk are decrypted and compared with the plain ones. A hash, when asked for, is taken from those
 * same bytes.
 */
#include "core/formats/encrypted_write.h"

#include <cstring>

#include "core/base/secure_bytes.h"
#include "core/base/sha256.h"
#include "core/base/work_pool.h"
#include "core/codes/encryption.h"

namespace quen::formats {

namespace {
// Must stay above zero, because a read of 0 bytes is taken as the end of the content.
constexpr std::size_t kVerifyChunk = 64 * 1024;
}  // namespace

base::Status check_decrypts_to(const codes::CodeKey& key, std::span<const std::uint8_t> ciphertext,
                               std::span<const std::uint8_t> plain, std::string_view file) {
  // One error serves every failure below, so a wrong key and differing content look the same to
  // the caller.
  const base::VaultError mismatch = base::read_back_failed_error(file);
  auto reader = codes::decrypt_with_key(key, ciphertext, file);
  if (!reader) return base::fail(mismatch);
  base::SecureBytes chunk(kVerifyChunk);
  std::size_t offset = 0;
  while (true) {
    auto n = (*reader)->read(chunk);
    if (!n) return base::fail(mismatch);
    if (*n == 0) break;
    // The length is tested first, which keeps memcmp inside the plain bytes. Offset never passes
    // plain.size(), so the subtraction cannot wrap: with 10 plain bytes and offset 8, a chunk of 3
    // exceeds the remaining 2 and is refused.
    if (*n > plain.size() - offset || std::memcmp(chunk.data(), plain.data() + offset, *n) != 0) {
      return base::fail(mismatch);
    }
    offset += *n;
  }
  // Catches content that ends early: each chunk matched, but plain bytes are left over.
  if (offset != plain.size()) return base::fail(mismatch);
  return {};
}

base::Result<std::vector<std::uint8_t>> write_verified(platform::FileSystem& fs, const std::filesystem::path& beside,
                                                       std::vector<std::uint8_t> ciphertext,
                                                       std::span<const std::uint8_t> plain,
                                                       const codes::CodeKey& key, std::string_view file,
                                                       std::string* sha256_hex) {
  if (auto written = fs.write(beside, ciphertext); !written) return base::fail(base::io_error(file, written.error()));
  // The file is read back into the buffer that held what was written: no
  // second whole copy and no fresh memory. Every byte checked below is one
  // the read gave.
  std::vector<std::uint8_t> back = std::move(ciphertext);
  if (auto read = fs.read_into(beside, back); !read) return base::fail(base::io_error(file, read.error()));
  base::Status same;
  std::string digest;
  if (sha256_hex == nullptr) {
    same = check_decrypts_to(key, back, plain, file);
  } else {
    // The check and the hash only read the bytes: they run side by side.
    base::WorkPool::shared().run(2, [&](std::size_t task) {
      if (task == 0) {
        same = check_decrypts_to(key, back, plain, file);
      } else {
        digest = base::sha256_hex(back);
      }
    });
  }
  if (!same) return base::fail(std::move(same).error());
  // Reached only after the check passed, so a failure leaves the caller's string untouched.
  if (sha256_hex != nullptr) *sha256_hex = std::move(digest);
  return back;
}

base::Result<std::vector<std::uint8_t>> write_encrypted_verified(platform::FileSystem& fs,
                                                                 const std::filesystem::path& beside,
                                                                 std::span<const codes::Recipient> recipients,
                                                                 std::span<const std::uint8_t> plain,
                                                                 const codes::CodeKey& key, std::string_view file,
                                                                 std::string* sha256_hex) {
  std::vector<std::uint8_t> ciphertext;
  if (auto encrypted = codes::encrypt_to_recipients(recipients, plain, ciphertext); !encrypted) {
    return base::fail(std::move(encrypted).error());
  }
  return write_verified(fs, beside, std::move(ciphertext), plain, key, file, sha256_hex);
}

}  // namespace quen::formats
