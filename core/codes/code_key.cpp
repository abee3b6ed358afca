/*
 * Makes a code from random bytes, derives its recipient and text, and reads a typed code back.
 * Typed text is first normalised, so spacing and letter case do not matter, then given to the
 * strict key parser, whose failures all become the one invalid-code error.
 */
#include "core/codes/code_key.h"

#include "core/base/text.h"
#include "core/base/utf8.h"

namespace quen::codes {

using base::SecureBytes;
using base::ErrorKind;

CodeKey new_code(const base::RandomSource& random) {
  SecureBytes secret(kX25519KeySize, 0);
  random(secret);
  return CodeKey(std::span<const std::uint8_t, kX25519KeySize>(secret.data(), kX25519KeySize));
}

Recipient code_recipient(const CodeKey& key) { return x25519_recipient_of(key.bytes()); }

base::SecureBytes code_text(const CodeKey& key) { return x25519_secret_text(key.bytes()); }

base::SecureBytes normalize_code_text(std::string_view text) {
  SecureBytes out;
  out.reserve(text.size());
  auto keep = [&out](char c) {
    out.push_back(static_cast<std::uint8_t>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c));
  };
  // Text that is not valid UTF-8 cannot be walked by code points, so here just ASCII white space
  // is dropped.
  if (!base::is_valid_utf8(text)) {
    for (char c : text) {
      if (!base::is_ascii_space(c)) keep(c);
    }
    return out;
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t cp = base::next_code_point(text, pos);
    if (base::is_white_space(cp)) continue;
    // Copies the original bytes of the character; a non-ASCII one therefore stays in the text and
    // makes parsing fail.
    for (std::size_t i = start; i < pos; ++i) keep(text[i]);
  }
  return out;
}

Result<CodeKey> parse_code(std::string_view typed) {
  SecureBytes normalized = normalize_code_text(typed);
  auto secret = parse_x25519_secret_text(base::as_text(normalized));
  if (!secret) return base::fail(base::invalid_code_error());
  return CodeKey(std::span<const std::uint8_t, kX25519KeySize>(secret->data(), kX25519KeySize));
}

}  // namespace quen::codes
