#pragma once
// age's X25519 keys and their texts: the recipient "age1..." (lower case) and
// the secret key "AGE-SECRET-KEY-1..." (upper case), both Bech32.
//
// Thread-safe (no shared state). Secret keys and their texts come back in
// secure memory.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/secure_bytes.h"

namespace quen::codes {

inline constexpr std::size_t kX25519KeySize = 32;
inline constexpr std::string_view kRecipientPrefix = "age";            // Bech32 hrp of a recipient
inline constexpr std::string_view kSecretKeyPrefix = "AGE-SECRET-KEY-1";  // 16 characters

// An X25519 recipient: the public half of a key pair.
struct X25519Recipient {
  std::array<std::uint8_t, kX25519KeySize> key{};
  // "age1..." in lower case.
  std::string text() const;
  bool operator==(const X25519Recipient&) const = default;
};

// Parses "age1..." (lower case only, 32-byte key). None for anything else.
std::optional<X25519Recipient> parse_x25519_recipient(std::string_view text);

// The public key of a 32-byte X25519 secret key.
X25519Recipient x25519_recipient_of(std::span<const std::uint8_t, kX25519KeySize> secret);

// "AGE-SECRET-KEY-1..." in upper case (74 characters), in secure memory.
base::SecureBytes x25519_secret_text(std::span<const std::uint8_t, kX25519KeySize> secret);
// Parses the upper-case secret-key text; the key comes back in secure memory.
std::optional<base::SecureBytes> parse_x25519_secret_text(std::string_view text);

}  // namespace quen::codes
