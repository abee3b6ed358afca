/*
 * Converts X25519 keys to and from their Bech32 texts and derives a recipient from a secret. Both
 * parsers first refuse letters of the wrong case, then decode, then check prefix and length before
 * handing out the key.
 */
#include "core/codes/age_keys.h"

#include <algorithm>
#include <cstdlib>

#include "core/codes/bech32.h"
#include "core/codes/primitives.h"

namespace quen::codes {
namespace {

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string X25519Recipient::text() const {
  auto t = bech32_encode(kRecipientPrefix, key);
  return std::string(base::as_text(t));
}

std::optional<X25519Recipient> parse_x25519_recipient(std::string_view text) {
  // Bech32 also allows text wholly in upper case, so this loop is what holds a recipient to one
  // spelling.
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') return std::nullopt;
  }
  auto d = bech32_decode(text);
  if (!d || d->hrp != kRecipientPrefix || d->data.size() != kX25519KeySize) return std::nullopt;
  X25519Recipient r;
  std::copy(d->data.begin(), d->data.end(), r.key.begin());
  return r;
}

X25519Recipient x25519_recipient_of(std::span<const std::uint8_t, kX25519KeySize> secret) {
  X25519Recipient r;
  // Only a failing libcrypto can refuse a 32-byte secret.
  if (!x25519_public(secret, r.key)) std::abort();
  return r;
}

base::SecureBytes x25519_secret_text(std::span<const std::uint8_t, kX25519KeySize> secret) {
  auto t = bech32_encode("age-secret-key-", secret);
  // Changing case after encoding keeps the checksum valid, since Bech32 computes it over the
  // lower-case form.
  for (auto& c : t) c = static_cast<std::uint8_t>(ascii_upper(static_cast<char>(c)));
  return t;
}

std::optional<base::SecureBytes> parse_x25519_secret_text(std::string_view text) {
  for (char c : text) {
    if (c >= 'a' && c <= 'z') return std::nullopt;
  }
  auto d = bech32_decode(text);
  // The decoded prefix is compared in lower case although the text had to be upper case.
  if (!d || d->hrp != "age-secret-key-" || d->data.size() != kX25519KeySize) return std::nullopt;
  return std::move(d->data);
}

}  // namespace quen::codes
