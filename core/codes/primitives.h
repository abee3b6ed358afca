#pragma once
// The cryptographic primitives under the age format, all from OpenSSL 3's
// libcrypto: ChaCha20-Poly1305, X25519, HKDF-SHA-256, HMAC-SHA-256, scrypt
// and a constant-time comparison. The age code around them only arranges
// bytes; no primitive is implemented here.
//
// Every function is thread-safe. Keys and derived secrets are passed in and
// out through caller-owned memory; the caller keeps them in base::SecureBytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quen::codes {

inline constexpr std::size_t kAeadKeySize = 32;
inline constexpr std::size_t kAeadNonceSize = 12;
inline constexpr std::size_t kAeadTagSize = 16;

// ChaCha20-Poly1305 (RFC 8439) without associated data. Writes the
// ciphertext to out[0, plain.size()) and the tag right after it; `out` may be
// `plain.data()` itself. Returns false only if libcrypto fails.
bool aead_seal(std::span<const std::uint8_t, kAeadKeySize> key, std::span<const std::uint8_t, kAeadNonceSize> nonce,
               std::span<const std::uint8_t> plain, std::uint8_t* out);
// Checks the tag (the last 16 bytes of `sealed`) and decrypts the rest into
// `out` (sealed.size() - 16 bytes). On a wrong tag returns false and leaves
// `out` zeroed: no unverified plaintext is ever left behind.
bool aead_open(std::span<const std::uint8_t, kAeadKeySize> key, std::span<const std::uint8_t, kAeadNonceSize> nonce,
               std::span<const std::uint8_t> sealed, std::uint8_t* out);

inline constexpr std::size_t kX25519Size = 32;

// The X25519 public key of a secret key (RFC 7748 scalar multiplication by
// the base point). False only if libcrypto fails.
bool x25519_public(std::span<const std::uint8_t, kX25519Size> secret, std::span<std::uint8_t, kX25519Size> out);
// The X25519 shared secret of our secret key and their public key. False if
// the result is all zeros (a low-order point: the exchange contributes
// nothing) or libcrypto fails; `out` is then zeroed.
bool x25519_shared(std::span<const std::uint8_t, kX25519Size> secret, std::span<const std::uint8_t, kX25519Size> peer,
                   std::span<std::uint8_t, kX25519Size> out);

// HKDF-SHA-256 (RFC 5869): extract with `salt`, expand with `info` to
// out.size() bytes (at most 255 * 32).
void hkdf_sha256(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt,
                 std::span<const std::uint8_t> info, std::span<std::uint8_t> out);

// HMAC-SHA-256 of `message` under `key`.
void hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message,
                 std::span<std::uint8_t, 32> out);

// scrypt (RFC 7914) with N = 2^log_n, r = 8, p = 1, deriving out.size()
// bytes. Its memory limit is set from the parameters (128 * r * N bytes and
// a little more: 4 GiB at log_n 22). False if libcrypto cannot compute it
// (for example when that memory cannot be had).
bool scrypt(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt, int log_n,
            std::span<std::uint8_t> out);

// Whether a and b (of equal size) hold the same bytes, in time independent
// of where they differ.
// Whether libcrypto's large blocks get huge-page advice (its allocation
// functions were set before it allocated anything).
bool large_crypto_blocks_advised();

bool same_in_constant_time(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace quen::codes
