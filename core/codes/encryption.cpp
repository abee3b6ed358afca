/*
 * Wraps age encryption and decryption so that callers get vault errors instead of age's own. The
 * encrypt functions fill a caller's buffer and empty it on failure. The decrypt functions share
 * from_open_failure for errors at opening; the key variants then hand back a reader still to be
 * read, while the password variant drains its reader and returns the whole content.
 */
#include "core/codes/encryption.h"

namespace quen::codes {
namespace {

using base::SecureBytes;
using base::ErrorKind;

// `no_match` is the error when no stanza is for the identity given.
VaultError from_open_failure(const AgeError& e, VaultError no_match, std::string_view file_name) {
  // Only a missing match depends on the identity used, so the caller picks its error; every other
  // open failure counts as damage to file_name, with age's text as the reason.
  if (e.kind == AgeFailure::noMatch) return no_match;
  return base::damaged_error(file_name, e.text);
}

}  // namespace

Status encrypt_to_recipients(std::span<const Recipient> recipients, std::span<const std::uint8_t> plain,
                             std::vector<std::uint8_t>& out) {
  auto done = encrypt_age(recipients, plain, out);
  if (!done) {
    out.clear();
    return base::fail(base::encryption_error(done.error().text));
  }
  return {};
}

Result<std::unique_ptr<AgeReader>> decrypt_with_key(const CodeKey& key, std::span<const std::uint8_t> file,
                                                    std::string_view file_name) {
  auto reader = open_age(file, AgeIdentity::x25519(key.bytes()));
  if (!reader) return base::fail(from_open_failure(reader.error(), base::wrong_code_error(), file_name));
  return std::move(*reader);
}

Result<std::unique_ptr<AgeReader>> decrypt_reader_with_key(const CodeKey& key,
                                                           std::unique_ptr<base::ByteReader> file,
                                                           std::string_view file_name) {
  auto reader = open_age(std::move(file), AgeIdentity::x25519(key.bytes()));
  if (!reader) return base::fail(from_open_failure(reader.error(), base::wrong_code_error(), file_name));
  return std::move(*reader);
}

Status encrypt_with_password(std::string_view password, std::span<const std::uint8_t> plain,
                             std::vector<std::uint8_t>& out) {
  SecureBytes copy = base::secure_copy(password);
  auto done = encrypt_age_with_passphrase(base::as_text(copy), plain, out);
  if (!done) {
    out.clear();
    return base::fail(base::encryption_error(done.error().text));
  }
  return {};
}

Result<base::SecureBytes> decrypt_with_password(std::string_view password, std::span<const std::uint8_t> file,
                                                std::string_view file_name) {
  auto reader = open_age(file, AgeIdentity::passphrase(password));
  if (!reader) return base::fail(from_open_failure(reader.error(), base::wrong_password_error(), file_name));
  SecureBytes plain;
  plain.resize(file.size());  // the plaintext is always shorter than the file
  std::size_t used = 0;
  for (;;) {
    auto got = (*reader)->read(std::span<std::uint8_t>(plain.data() + used, plain.size() - used));
    // Damage in a later chunk can show up here, after a successful open; returning now drops the
    // plaintext gathered so far.
    if (!got) return base::fail(base::damaged_error(file_name, got.error()));
    // Since the buffer is larger than the content, the span is not empty and zero means the end of
    // the content.
    if (*got == 0) break;
    used += *got;
  }
  plain.resize(used);
  return plain;
}

}  // namespace quen::codes
