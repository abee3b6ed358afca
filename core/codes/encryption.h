#pragma once
// The thin layer over the age format that every vault encryption and
// decryption goes through: to the codes' recipients, with a code's key, or
// with a password; age's failures become the callers' error kinds.
//
// Thread-safe (no shared state). Keys, passwords and decrypted bytes live
// only in base::SecureBytes.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/base/byte_reader.h"
#include "core/base/secure_bytes.h"
#include "core/codes/age_stream.h"
#include "core/codes/code_key.h"
#include "core/codes/result.h"

namespace quen::codes {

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

}  // namespace quen::codes
