#pragma once
// The one way an encrypted tar reaches the disk: encrypt it to its
// recipients, write it durably beside its final name, read it back, decrypt
// it and compare it with the plain tar. The vault file's save, its previous
// copy and the attachment files use it. Set-up's first vault file, which is
// tiny, is checked in memory with check_decrypts_to (both codes) before its
// atomic write. The caller renames the checked file over its final name and
// flushes the folder.
//
// Plain bytes are compared chunk by chunk in wiped memory; no second whole
// plain copy is made. Thread-safe (no shared state).
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/vault_error.h"
#include "core/codes/code_key.h"
#include "platform/file_system.h"

namespace quen::formats {

// True when `ciphertext` opens with `key` and decrypts to exactly `plain`:
// else `readBackFailed` {file} (a decryption failure included).
base::Status check_decrypts_to(const codes::CodeKey& key, std::span<const std::uint8_t> ciphertext,
                               std::span<const std::uint8_t> plain, std::string_view file);

// Writes `ciphertext` (taken over and released once written) durably at
// `beside`, reads the file back and checks that it decrypts with `key` to
// exactly `plain`: `io` {file, error} for the write or the read,
// `readBackFailed` {file} for a mismatch. The bytes read back. The file is
// left in place whatever the outcome. With `sha256_hex`, the lower-case hex
// SHA-256 of the bytes read back is put there too, computed on the shared
// work pool beside the check (set only on success).
base::Result<std::vector<std::uint8_t>> write_verified(platform::FileSystem& fs, const std::filesystem::path& beside,
                                                       std::vector<std::uint8_t> ciphertext,
                                                       std::span<const std::uint8_t> plain,
                                                       const codes::CodeKey& key, std::string_view file,
                                                       std::string* sha256_hex = nullptr);

// Encrypts `plain` to `recipients` (`encryption` {reason} on failure, nothing
// written), then write_verified. The bytes read back.
base::Result<std::vector<std::uint8_t>> write_encrypted_verified(platform::FileSystem& fs,
                                                                 const std::filesystem::path& beside,
                                                                 std::span<const codes::Recipient> recipients,
                                                                 std::span<const std::uint8_t> plain,
                                                                 const codes::CodeKey& key, std::string_view file,
                                                                 std::string* sha256_hex = nullptr);

}  // namespace quen::formats
