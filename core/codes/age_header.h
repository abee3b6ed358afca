#pragma once
// The age v1 header: its strict parser, the identities that open it (an
// X25519 secret key or a passphrase), the writing of the X25519 and scrypt
// stanzas, and the header MAC. The header wraps a 16-byte file key; the
// payload stream (age_stream.h) derives its key from that.
//
// Thread-safe (no shared state but the test-only scrypt work factor, which is
// atomic). File keys and identities are held in secure memory.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"
#include "core/base/secure_bytes.h"
#include "core/codes/age_error.h"
#include "core/codes/age_keys.h"

namespace quen::codes {

inline constexpr std::size_t kFileKeySize = 16;

struct AgeStanza {
  std::string type;
  std::vector<std::string> args;
  std::vector<std::uint8_t> body;
};

struct AgeHeader {
  std::vector<AgeStanza> stanzas;
  std::array<std::uint8_t, 32> mac{};
  std::size_t mac_input_size = 0;  // bytes covered by the MAC (through "---")
  std::size_t size = 0;            // bytes of the whole header, MAC line included
};

// Parses a header at the start of `bytes`. The bytes may continue past the
// header (the payload). A header that does not end within `bytes` is a
// `header` failure. Checks syntax and canonical encodings only; the stanza
// rules of the identity and the MAC are checked by open_age_header.
base::Expected<AgeHeader, AgeError> parse_age_header(std::span<const std::uint8_t> bytes);
// The same; `ran_out` tells that the bytes ended before the header did, so
// that more bytes might still make it whole.
base::Expected<AgeHeader, AgeError> parse_age_header(std::span<const std::uint8_t> bytes, bool& ran_out);

// Headers larger than this are refused (far above any real header).
inline constexpr std::size_t kMaxHeaderSize = 1 << 20;

// What opens a file: an X25519 secret key or a passphrase (copied in secure
// memory; the caller's copy is the caller's to wipe).
class AgeIdentity {
 public:
  static AgeIdentity x25519(std::span<const std::uint8_t, kX25519KeySize> secret);
  static AgeIdentity passphrase(std::string_view passphrase);
  bool is_passphrase() const { return passphrase_; }
  std::span<const std::uint8_t> secret() const { return secret_; }

 private:
  AgeIdentity(base::SecureBytes s, bool p) : secret_(std::move(s)), passphrase_(p) {}
  base::SecureBytes secret_;
  bool passphrase_ = false;
};

// scrypt work factor (log2 N) written by encryption, and the highest one that
// decryption accepts.
inline constexpr int kScryptWriteLogN = 18;
inline constexpr int kScryptMaxLogN = 22;

// Test-only: the work factor that encrypt_age_with_passphrase writes, to keep
// round-trip tests fast. Never called by the program. Returns the previous one.
int set_scrypt_write_log_n_for_tests(int log_n);

// The file key of a parsed header: finds the identity's stanza, unwraps the
// key and verifies the MAC over header_bytes (the header as it stands in the
// file). `noMatch` when no stanza is for the identity, `hmac` for a MAC that
// does not verify, `header` for a stanza that breaks its type's rules.
base::Expected<base::SecureBytes, AgeError> open_age_header(const AgeHeader& header,
                                                            std::span<const std::uint8_t> header_bytes,
                                                            const AgeIdentity& identity);

// The whole header, MAC line included, wrapping `file_key` to the recipients
// (one X25519 stanza each, in order; at least one).
base::Expected<std::string, AgeError> write_x25519_header(std::span<const X25519Recipient> recipients,
                                                          std::span<const std::uint8_t> file_key);
// The whole header wrapping `file_key` with the passphrase as its only
// (scrypt) stanza, at the current write work factor.
base::Expected<std::string, AgeError> write_scrypt_header(std::string_view passphrase,
                                                          std::span<const std::uint8_t> file_key);

// Derives a 32-byte key from the file key with HKDF-SHA-256 (salt, info).
void derive_from_file_key(std::span<const std::uint8_t> file_key, std::span<const std::uint8_t> salt,
                          std::string_view info, std::span<std::uint8_t, 32> out);

}  // namespace quen::codes
