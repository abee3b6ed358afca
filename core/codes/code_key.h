#pragma once
// The CodeKey, the X25519 secret key of one code, with its texts: the
// recipient, the "AGE-SECRET-KEY-1..." text and the reading of a typed code.
//
// Plain functions without shared state (thread-safe). Keys and code texts
// live only in base::SecureBytes and are wiped when released.
#include <cstdint>
#include <span>
#include <string_view>

#include "core/base/random.h"
#include "core/base/secure_bytes.h"
#include "core/codes/age_keys.h"
#include "core/codes/result.h"

namespace quen::codes {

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

}  // namespace quen::codes
