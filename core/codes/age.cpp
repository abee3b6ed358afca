/*
 * Encrypts and decrypts age v1 files, for X25519 keys or for a passphrase. Writing draws a random
 * file key, wraps it in one header stanza per recipient (or one scrypt stanza), authenticates the
 * header with a key derived from it, and seals the plaintext in chunks under a payload key derived
 * from it and a fresh nonce. Reading goes the other way: open_from parses the header, recovers the
 * file key, checks the MAC and hands the source to an AgeReader, which decrypts chunk by chunk. An
 * AgeWriter is used in the order start, write, finish.
 */
#include "core/codes/age.h"

#include "core/base/memory_advice.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/base/sodium_init.h"

namespace quen::codes {
namespace {

using base::Expected;
using base::SecureBytes;

constexpr std::string_view kVersionLine = "age-encryption.org/v1";
constexpr std::string_view kX25519Label = "age-encryption.org/v1/X25519";
constexpr std::string_view kScryptLabel = "age-encryption.org/v1/scrypt";
constexpr std::size_t kFileKeySize = 16;
constexpr std::size_t kWrappedKeySize = kFileKeySize + kTagSize;
constexpr std::size_t kNonceSize = 16;
constexpr std::size_t kScryptSaltSize = 16;
constexpr std::size_t kEncChunkSize = kChunkSize + kTagSize;
constexpr std::size_t kBodyColumns = 64;

// Swapped by set_scrypt_write_log_n_for_tests and loaded once per passphrase encryption. It
// affects writing alone: a reader takes the work factor from the stanza.
std::atomic<int> g_scrypt_write_log_n{kScryptWriteLogN};

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

base::Unexpected<AgeError> age_fail(AgeFailure kind, std::string text) {
  return base::fail(AgeError{kind, std::move(text)});
}

// ---- Bech32 ----

constexpr std::string_view kBech32Charset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

// Feeds one 5-bit value into the 30-bit checksum state. The five bits shifted out at the top
// select which generator constants are mixed back in.
std::uint32_t bech32_polymod_step(std::uint32_t chk, std::uint8_t value) {
  static constexpr std::uint32_t gen[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
  std::uint32_t top = chk >> 25;
  chk = ((chk & 0x1ffffff) << 5) ^ value;
  for (int i = 0; i < 5; ++i) {
    if ((top >> i) & 1) chk ^= gen[i];
  }
  return chk;
}

// The prefix enters the checksum as the high bits of its characters, a zero, then their low five
// bits: 'a' (0x61) gives 3 and later 1. 'A' would give 2 and 1, so the prefix must be in one
// agreed case; bech32_decode lower-cases it first.
std::uint32_t bech32_hrp_checksum_start(std::string_view hrp) {
  std::uint32_t chk = 1;
  for (char c : hrp) chk = bech32_polymod_step(chk, static_cast<std::uint8_t>(c) >> 5);
  chk = bech32_polymod_step(chk, 0);
  for (char c : hrp) chk = bech32_polymod_step(chk, static_cast<std::uint8_t>(c) & 31);
  return chk;
}

// Knows the lower-case alphabet alone, so callers fold case first; -1 marks a character outside
// it.
int bech32_value(char c) {
  auto pos = kBech32Charset.find(c);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// ---- base64 ----

constexpr std::string_view kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for '=' as well, so padded text is refused by the decoder and by the stanza body check.
int b64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool is_b64_char(char c) { return b64_value(c) >= 0; }

// ---- header line reading ----

struct LineCursor {
  std::span<const std::uint8_t> bytes;
  // The offset of the first byte not yet handed out. parse_header also reads it to measure the MAC
  // input and the whole header.
  std::size_t pos = 0;
  // The next line without its "\n"; none when no "\n" follows.
  std::optional<std::string_view> next() {
    if (pos >= bytes.size()) return std::nullopt;
    const auto* begin = bytes.data() + pos;
    const auto* nl = static_cast<const std::uint8_t*>(std::memchr(begin, '\n', bytes.size() - pos));
    // pos is left alone here, so an unfinished line is not taken as read.
    if (nl == nullptr) return std::nullopt;
    // The line is a view into bytes and lives no longer than they do. A carriage return before the
    // newline stays in it and makes the later checks fail.
    std::string_view line(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(nl - begin));
    pos += line.size() + 1;
    return line;
  }
};

// Printable ASCII without the space, which separates the arguments.
bool is_arg_char(char c) { return c >= 0x21 && c <= 0x7e; }

// Computes the MAC of a, b and c joined without separators, so callers need no joined buffer. All
// input is absorbed before out is written, which lets hkdf_sha256 pass the same array as input and
// output. The state is wiped because it depends on the key.
void hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> a,
                 std::span<const std::uint8_t> b, std::span<const std::uint8_t> c, std::uint8_t out[32]) {
  crypto_auth_hmacsha256_state st;
  static const std::uint8_t none = 0;  // libsodium wants a real pointer even for no bytes
  crypto_auth_hmacsha256_init(&st, key.empty() ? &none : key.data(), key.size());
  for (auto part : {a, b, c}) {
    if (!part.empty()) crypto_auth_hmacsha256_update(&st, part.data(), part.size());
  }
  crypto_auth_hmacsha256_final(&st, out);
  sodium_memzero(&st, sizeof st);
}

// Gives exactly 32 bytes, so out must have that much room. Different info labels turn the same
// file key into unrelated keys for the header and the payload.
void derive(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt, std::string_view info,
            std::uint8_t out[32]) {
  hkdf_sha256(ikm, salt, bytes_of(info), std::span<std::uint8_t>(out, 32));
}

// Canonical decimal work factor: digits only, no leading zero, 1..kScryptMaxLogN.
std::optional<int> parse_work_factor(std::string_view s) {
  // Two digits at most keep v at 99 or below, so it cannot overflow. "18" gives 18, while "0" and
  // "05" are refused. find_file_key applies the upper limit, so that a factor too large gets its
  // own message.
  if (s.empty() || s.size() > 2 || s[0] == '0') return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Writes one stanza in the shape parse_header reads back. The body must end in a line shorter than
// 64 characters, since that is how the parser finds its end: 32 bytes encode to 43 characters on
// one line, but 48 bytes fill a line of 64 and need an empty line after it.
void stanza_lines(std::string& out, std::string_view type, std::initializer_list<std::string_view> args,
                  std::span<const std::uint8_t> body) {
  out += "-> ";
  out += type;
  for (auto a : args) {
    out += ' ';
    out += a;
  }
  out += '\n';
  std::string enc = base64_encode(body);
  std::size_t i = 0;
  for (; i + kBodyColumns <= enc.size(); i += kBodyColumns) {
    out.append(enc, i, kBodyColumns);
    out += '\n';
  }
  out.append(enc, i, std::string::npos);  // the short last line, possibly empty
  out += '\n';
}

// Unwraps the file key from a stanza body with a ChaCha20-Poly1305 key and the zero nonce.
bool unwrap_file_key(const std::uint8_t wrap_key[32], std::span<const std::uint8_t> body, SecureBytes& file_key) {
  static constexpr std::uint8_t zero_nonce[crypto_aead_chacha20poly1305_ietf_NPUBBYTES] = {};
  // The body must hold kWrappedKeySize bytes, which callers check first: the encrypted key and
  // then its tag. A false result means that the tag did not match this wrap key.
  file_key.assign(kFileKeySize, 0);
  return crypto_aead_chacha20poly1305_ietf_decrypt_detached(file_key.data(), nullptr, body.data(), kFileKeySize,
                                                            body.data() + kFileKeySize, nullptr, 0, zero_nonce,
                                                            wrap_key) == 0;
}

// A constant nonce works because a wrap key encrypts a single file key: it comes from a fresh
// ephemeral key or a fresh salt each time. Reusing a wrap key would break that.
void wrap_file_key(const std::uint8_t wrap_key[32], std::span<const std::uint8_t> file_key,
                   std::uint8_t out[kWrappedKeySize]) {
  static constexpr std::uint8_t zero_nonce[crypto_aead_chacha20poly1305_ietf_NPUBBYTES] = {};
  crypto_aead_chacha20poly1305_ietf_encrypt_detached(out, out + kFileKeySize, nullptr, file_key.data(),
                                                     file_key.size(), nullptr, 0, nullptr, zero_nonce, wrap_key);
}

// Finds the file key for the identity among the stanzas.
Expected<SecureBytes, AgeError> find_file_key(const AgeHeader& header, const AgeIdentity& identity) {
  // Checked for both kinds of identity before a key is tried, so a header mixing a passphrase with
  // other recipients fails the same way for everyone.
  bool has_scrypt = std::any_of(header.stanzas.begin(), header.stanzas.end(),
                                [](const AgeStanza& s) { return s.type == "scrypt"; });
  if (has_scrypt && header.stanzas.size() != 1)
    return age_fail(AgeFailure::header, "an scrypt stanza must be the only stanza");
  SecureBytes file_key;
  if (!identity.is_passphrase()) {
    auto secret = identity.secret();
    std::uint8_t ours[32];
    // The header does not name its recipients, but our public key goes into the salt below, so it
    // is computed from the secret once for all stanzas.
    crypto_scalarmult_base(ours, secret.data());
    for (const auto& s : header.stanzas) {
      // Stanzas of other types are passed over, but a malformed X25519 stanza fails the whole
      // file, even when a later one would have matched.
      if (s.type != "X25519") continue;
      if (s.args.size() != 1) return age_fail(AgeFailure::header, "invalid X25519 stanza: wrong number of arguments");
      auto share = base64_decode_canonical(s.args[0]);
      if (!share || share->size() != kX25519KeySize)
        return age_fail(AgeFailure::header, "invalid X25519 stanza: bad share");
      if (s.body.size() != kWrappedKeySize) return age_fail(AgeFailure::header, "invalid X25519 stanza: bad body size");
      SecureBytes shared(32, 0);
      // A low-order share gives an all-zero result whatever our secret is, which libsodium reports
      // as nonzero. Such a key would not depend on the recipient.
      if (crypto_scalarmult(shared.data(), secret.data(), share->data()) != 0)
        return age_fail(AgeFailure::header, "invalid X25519 stanza: low-order share");
      std::uint8_t salt[64];
      // The share comes first and the recipient's public key second, as in x25519_header. Another
      // order would derive another wrap key and no stanza would open.
      std::memcpy(salt, share->data(), 32);
      std::memcpy(salt + 32, ours, 32);
      SecureBytes wrap_key(32, 0);
      derive(shared, salt, kX25519Label, wrap_key.data());
      // A failed unwrap is not an error here: the stanza belongs to another recipient, and the tag
      // is the only way to tell. The search goes on with the next one.
      if (unwrap_file_key(wrap_key.data(), s.body, file_key)) return file_key;
    }
    return age_fail(AgeFailure::noMatch, "no identity matched any of the recipients");
  }
  // A scrypt stanza is alone by now, so the first pass through the body returns. Without one, the
  // loop skips everything and control reaches the last return.
  for (const auto& s : header.stanzas) {
    if (s.type != "scrypt") continue;
    if (s.args.size() != 2) return age_fail(AgeFailure::header, "invalid scrypt stanza: wrong number of arguments");
    auto salt = base64_decode_canonical(s.args[0]);
    if (!salt || salt->size() != kScryptSaltSize) return age_fail(AgeFailure::header, "invalid scrypt stanza: bad salt");
    auto log_n = parse_work_factor(s.args[1]);
    if (!log_n) return age_fail(AgeFailure::header, "invalid scrypt stanza: bad work factor");
    // The factor comes from the file and sets the cost, so it is bounded before scrypt runs. With
    // block size 8, scrypt needs 1024 bytes times 2^log_n: a factor of 18 takes 256 MiB.
    if (*log_n > kScryptMaxLogN) return age_fail(AgeFailure::header, "scrypt work factor is too large");
    if (s.body.size() != kWrappedKeySize) return age_fail(AgeFailure::header, "invalid scrypt stanza: bad body size");
    // The label goes in without a terminating zero, directly followed by the stanza's salt: 28 +
    // 16 = 44 bytes. encrypt_age_with_passphrase must build the same bytes.
    std::uint8_t full_salt[kScryptLabel.size() + kScryptSaltSize];
    std::memcpy(full_salt, kScryptLabel.data(), kScryptLabel.size());
    std::memcpy(full_salt + kScryptLabel.size(), salt->data(), kScryptSaltSize);
    SecureBytes wrap_key(32, 0);
    auto pw = identity.secret();
    if (crypto_pwhash_scryptsalsa208sha256_ll(pw.data(), pw.size(), full_salt, sizeof full_salt,
                                              std::uint64_t{1} << *log_n, 8, 1, wrap_key.data(), 32) != 0)
      return age_fail(AgeFailure::header, "scrypt could not be computed");
    // With a single stanza there is nothing else to try, so a tag mismatch is reported as a wrong
    // passphrase.
    if (unwrap_file_key(wrap_key.data(), s.body, file_key)) return file_key;
    return age_fail(AgeFailure::noMatch, "incorrect passphrase");
  }
  return age_fail(AgeFailure::noMatch, "no passphrase stanza in the file");
}

}  // namespace

// ---- public primitives ----

void hkdf_sha256(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt,
                 std::span<const std::uint8_t> info, std::span<std::uint8_t> out) {
  base::ensure_sodium();
  // The block counter is one byte, so at most 255 blocks of 32 bytes, 8160 in all, can be derived.
  if (out.size() > 255 * 32) std::abort();  // beyond what HKDF can give
  std::uint8_t prk[32];
  // The extract step: the salt is the HMAC key and the input key material is the message. An empty
  // salt acts like a key of zeros, because HMAC pads short keys with zeros.
  hmac_sha256(salt, ikm, {}, {}, prk);
  std::uint8_t t[32];
  std::size_t t_len = 0;
  std::size_t done = 0;
  // The expand step: each block is the HMAC of the previous block, info and the counter. t_len is
  // 0 in the first round, so no previous block enters there. A request for 40 bytes takes two
  // rounds and uses 8 bytes of the second. At 8160 bytes i wraps to 0 after the last block, but
  // done has already ended the loop.
  for (std::uint8_t i = 1; done < out.size(); ++i) {
    std::uint8_t counter = i;
    hmac_sha256(prk, std::span<const std::uint8_t>(t, t_len), info, std::span<const std::uint8_t>(&counter, 1), t);
    t_len = 32;
    std::size_t n = std::min<std::size_t>(32, out.size() - done);
    std::memcpy(out.data() + done, t, n);
    done += n;
  }
  sodium_memzero(prk, sizeof prk);
  sodium_memzero(t, sizeof t);
}

// Writes no padding. The reserved size is exact: 1 byte gives 2 characters, 2 give 3, and 32 give
// (128 + 2) / 3 = 43.
std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  // One byte left over fills two characters, the second with four zero bits at its end.
  // base64_decode_canonical insists on such zeros.
  if (rest == 1) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
  } else if (rest == 2) {
    std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
  }
  return out;
}

// Accepts a single spelling for each byte string: no padding, no line breaks, no stray bits. Empty
// text decodes to no bytes, which is a value and not a failure.
std::optional<std::vector<std::uint8_t>> base64_decode_canonical(std::string_view text) {
  // One character beyond full groups of four carries 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = b64_value(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    // At most 6 bits wait between characters, so a character completes at most one byte. In "QQ"
    // both values are 16: the 12 bits hold 1040, the byte is 1040 >> 4 = 65, and the 4 bits left
    // are zero. "QR" gives the same byte but leaves 1, so it is refused below.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  if (acc != 0) return std::nullopt;  // leftover bits must be zero
  return out;
}

// Regroups the bytes into 5-bit values, appends six checksum values and maps them to characters.
// The result is SecureBytes because secret keys are encoded here as well. The prefix is used as
// given and should be lower case.
base::SecureBytes bech32_encode(std::string_view hrp, std::span<const std::uint8_t> data) {
  SecureBytes values;
  values.reserve(data.size() * 8 / 5 + 8);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::uint8_t b : data) {
    // At most 4 bits wait from the previous byte, so 12 bits are enough for them and the new 8.
    // The mask drops bits already written out.
    acc = ((acc << 8) | b) & 0xfff;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      values.push_back(static_cast<std::uint8_t>((acc >> bits) & 31));
    }
  }
  // The last group is filled with zeros on the right. 32 bytes are 256 bits: 51 full groups and 1
  // bit, which moves up by 4.
  if (bits > 0) values.push_back(static_cast<std::uint8_t>((acc << (5 - bits)) & 31));
  acc = 0;
  std::uint32_t chk = bech32_hrp_checksum_start(hrp);
  for (std::uint8_t v : values) chk = bech32_polymod_step(chk, v);
  // Six zero values make room for the checksum. The final XOR with 1 makes the complete text check
  // to 1, the value bech32_decode tests for.
  for (int i = 0; i < 6; ++i) chk = bech32_polymod_step(chk, 0);
  chk ^= 1;
  SecureBytes out;
  out.reserve(hrp.size() + 1 + values.size() + 6);
  out.insert(out.end(), hrp.begin(), hrp.end());
  out.push_back('1');
  for (std::uint8_t v : values) out.push_back(static_cast<std::uint8_t>(kBech32Charset[v]));
  // The 30-bit checksum goes out with its highest group first, by shifts of 25, 20 and so on down
  // to 0.
  for (int i = 0; i < 6; ++i) out.push_back(static_cast<std::uint8_t>(kBech32Charset[(chk >> (5 * (5 - i))) & 31]));
  return out;
}

std::optional<Bech32Decoded> bech32_decode(std::string_view text) {
  bool lower = false, upper = false;
  for (char c : text) {
    if (c < 33 || c > 126) return std::nullopt;
    if (c >= 'a' && c <= 'z') lower = true;
    if (c >= 'A' && c <= 'Z') upper = true;
  }
  // Text may be all lower or all upper case, but not both. The result's prefix is lower case
  // either way, so a caller that cares about case must look at the text itself.
  if (lower && upper) return std::nullopt;
  // The last '1' is the separator: the prefix may contain that character, the data alphabet does
  // not. At least six characters, the checksum, must follow it.
  auto sep = text.rfind('1');
  if (sep == std::string_view::npos || sep == 0 || sep + 7 > text.size()) return std::nullopt;
  Bech32Decoded result;
  result.hrp.reserve(sep);
  for (std::size_t i = 0; i < sep; ++i) result.hrp += ascii_lower(text[i]);
  std::uint32_t chk = bech32_hrp_checksum_start(result.hrp);
  SecureBytes values;
  values.reserve(text.size() - sep - 1);
  for (std::size_t i = sep + 1; i < text.size(); ++i) {
    int v = bech32_value(ascii_lower(text[i]));
    if (v < 0) return std::nullopt;
    values.push_back(static_cast<std::uint8_t>(v));
    chk = bech32_polymod_step(chk, static_cast<std::uint8_t>(v));
  }
  // Tested before anything is regrouped, so a mistyped character ends here.
  if (chk != 1) return std::nullopt;
  std::uint32_t acc = 0;
  int bits = 0;
  result.data.reserve(values.size() * 5 / 8);
  // Leaves out the six checksum values. Adding 6 to i, rather than subtracting it from the size,
  // keeps the unsigned arithmetic from wrapping.
  for (std::size_t i = 0; i + 6 < values.size(); ++i) {
    // At most 7 bits wait here, so together with 5 new ones they fit the 12-bit mask.
    acc = ((acc << 5) | values[i]) & 0xfff;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      result.data.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xff));
    }
  }
  // Strict padding: fewer than 5 leftover bits, all zero.
  if (bits >= 5 || (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  acc = 0;
  return result;
}

// ---- keys ----

std::string X25519Recipient::text() const {
  auto t = bech32_encode(kRecipientPrefix, key);
  return std::string(base::as_text(t));
}

std::optional<X25519Recipient> parse_x25519_recipient(std::string_view text) {
  // Upper-case Bech32 would decode as well, but a recipient is accepted in lower case alone, so
  // each key has one text.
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
  base::ensure_sodium();
  X25519Recipient r;
  crypto_scalarmult_base(r.key.data(), secret.data());
  return r;
}

// The checksum is computed over the lower-case prefix and the letters are raised afterwards.
// Encoding with an upper-case prefix would give a checksum that parse_x25519_secret_text refuses.
base::SecureBytes x25519_secret_text(std::span<const std::uint8_t, kX25519KeySize> secret) {
  auto t = bech32_encode("age-secret-key-", secret);
  for (auto& c : t) c = static_cast<std::uint8_t>(ascii_upper(static_cast<char>(c)));
  return t;
}

std::optional<base::SecureBytes> parse_x25519_secret_text(std::string_view text) {
  // The mirror of the recipient rule: secret keys are accepted in upper case alone. The decoded
  // prefix is still compared in lower case, because bech32_decode folds it.
  for (char c : text) {
    if (c >= 'a' && c <= 'z') return std::nullopt;
  }
  auto d = bech32_decode(text);
  if (!d || d->hrp != "age-secret-key-" || d->data.size() != kX25519KeySize) return std::nullopt;
  return std::move(d->data);
}

AgeIdentity AgeIdentity::x25519(std::span<const std::uint8_t, kX25519KeySize> secret) {
  // The identity gets its own copy of the key bytes, so the caller may wipe its buffer afterwards.
  return AgeIdentity(SecureBytes(secret.begin(), secret.end()), false);
}
AgeIdentity AgeIdentity::passphrase(std::string_view passphrase) {
  return AgeIdentity(base::secure_copy(passphrase), true);
}

// Returns the previous value, so a test can put it back. The value is stored without a range
// check.
int set_scrypt_write_log_n_for_tests(int log_n) { return g_scrypt_write_log_n.exchange(log_n); }

// ---- header ----

namespace {

// As parse_age_header; `ran_out` tells that the bytes ended before the header
// did, so that more bytes might still make it whole.
base::Expected<AgeHeader, AgeError> parse_header(std::span<const std::uint8_t> bytes, bool& ran_out) {
  ran_out = false;
  LineCursor cur{bytes};
  auto version = cur.next();
  if (!version) {
    // Only a beginning of the version line may still grow into one.
    std::string_view seen(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // "age-enc" may still become a version line and asks for more bytes, as does empty input;
    // "hello" cannot and fails at once. Without this test, open_from would read on into a file of
    // some other kind.
    ran_out = seen.size() < kVersionLine.size() + 1 && kVersionLine.substr(0, seen.size()) == seen;
    return age_fail(AgeFailure::header, "not an age file: no version line");
  }
  if (*version != kVersionLine) return age_fail(AgeFailure::header, "not an age file or unsupported version");
  AgeHeader header;
  for (;;) {
    // Kept because the MAC covers the header up to a point inside the line about to be read.
    std::size_t line_start = cur.pos;
    auto line = cur.next();
    if (!line) {
      ran_out = true;
      return age_fail(AgeFailure::header, "header is truncated");
    }
    if (line->substr(0, 3) == "---") {
      // Three dashes, a space and the 43 characters of an unpadded 32-byte MAC: 47 in all.
      if (line->size() != 3 + 1 + 43 || (*line)[3] != ' ')
        return age_fail(AgeFailure::header, "malformed header MAC line");
      auto mac = base64_decode_canonical(line->substr(4));
      if (!mac || mac->size() != 32) return age_fail(AgeFailure::header, "malformed header MAC");
      std::copy(mac->begin(), mac->end(), header.mac.begin());
      // The MAC covers everything from the first byte through the three dashes, not the space or
      // the MAC itself. The writers compute it over the same text.
      header.mac_input_size = line_start + 3;
      header.size = cur.pos;
      return header;
    }
    if (line->substr(0, 3) != "-> ") return age_fail(AgeFailure::header, "malformed stanza line");
    AgeStanza stanza;
    std::string_view rest = line->substr(3);
    std::vector<std::string> parts;
    for (;;) {
      auto sp = rest.find(' ');
      std::string_view arg = rest.substr(0, sp);
      // Refuses two spaces in a row, a space at the end of the line and a stanza without a type.
      if (arg.empty()) return age_fail(AgeFailure::header, "malformed stanza: empty argument");
      for (char c : arg) {
        if (!is_arg_char(c)) return age_fail(AgeFailure::header, "malformed stanza: invalid character");
      }
      parts.emplace_back(arg);
      if (sp == std::string_view::npos) break;
      rest = rest.substr(sp + 1);
    }
    // parts has at least one entry here, since the loop above either adds one or returns.
    stanza.type = std::move(parts[0]);
    stanza.args.assign(std::make_move_iterator(parts.begin() + 1), std::make_move_iterator(parts.end()));
    std::string body_text;
    for (;;) {
      auto body_line = cur.next();
      if (!body_line) {
        ran_out = true;
        return age_fail(AgeFailure::header, "header is truncated in a stanza body");
      }
      if (body_line->size() > kBodyColumns) return age_fail(AgeFailure::header, "stanza body line too long");
      for (char c : *body_line) {
        if (!is_b64_char(c)) return age_fail(AgeFailure::header, "malformed stanza body");
      }
      body_text += *body_line;
      // A shorter line, possibly empty, ends the body; a full line of 64 must be followed by
      // another. Hence a body cannot run on into the next stanza.
      if (body_line->size() < kBodyColumns) break;
    }
    // Decoded as one text after joining, so the rule on leftover bits applies to the end of the
    // body and not to each line.
    auto body = base64_decode_canonical(body_text);
    if (!body) return age_fail(AgeFailure::header, "malformed stanza body encoding");
    stanza.body = std::move(*body);
    header.stanzas.push_back(std::move(stanza));
    // Checked after each stanza, which bounds how many a header can pile up.
    if (cur.pos > kMaxHeaderSize) return age_fail(AgeFailure::header, "header is too large");
  }
}

}  // namespace

base::Expected<AgeHeader, AgeError> parse_age_header(std::span<const std::uint8_t> bytes) {
  bool ran_out = false;
  // A caller with fixed bytes cannot supply more, so a truncated header is just an error here.
  return parse_header(bytes, ran_out);
}

// ---- sources ----

struct AgeReader::Source {
  virtual ~Source() = default;
  // Makes up to n bytes available (fewer only at the end of the data) and
  // returns them; valid until the next call.
  virtual Expected<std::span<const std::uint8_t>, std::string> peek(std::size_t n) = 0;
  // Skips bytes that peek has shown; n must not exceed what the last peek returned.
  virtual void consume(std::size_t n) = 0;
};

namespace {

// Reads from memory it does not own: the caller's bytes must outlive the reader built on it.
class MemorySource final : public AgeReader::Source {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  Expected<std::span<const std::uint8_t>, std::string> peek(std::size_t n) override {
    return bytes_.subspan(pos_, std::min(n, bytes_.size() - pos_));
  }
  void consume(std::size_t n) override { pos_ += n; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Turns a pull-style reader into contiguous views. The unread bytes are those in buf_ from start_
// up to end_, and reading stops for good once the reader returns 0.
class PullSource final : public AgeReader::Source {
 public:
  explicit PullSource(std::unique_ptr<base::ByteReader> reader) : reader_(std::move(reader)) {}
  Expected<std::span<const std::uint8_t>, std::string> peek(std::size_t n) override {
    if (end_ - start_ < n && !eof_) {
      // Moves the unread bytes to the front, so that one unbroken span of n bytes fits. This is
      // what ends the life of the span from an earlier peek. After a chunk is consumed, the single
      // byte peeked beyond it is all that moves.
      if (start_ > 0) {
        std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
      }
      if (buf_.size() < n) buf_.resize(n);
      while (end_ < n) {
        // Asks for the missing bytes and no more. The reader may deliver fewer, so the loop goes
        // on until n are there or the data ends.
        auto got = reader_->read(std::span<std::uint8_t>(buf_.data() + end_, n - end_));
        if (!got) return base::fail(std::move(got.error()));
        if (*got == 0) {
          eof_ = true;
          break;
        }
        end_ += *got;
      }
    }
    return std::span<const std::uint8_t>(buf_.data() + start_, std::min(n, end_ - start_));
  }
  void consume(std::size_t n) override { start_ += n; }

 private:
  std::unique_ptr<base::ByteReader> reader_;
  std::vector<std::uint8_t> buf_;  // ciphertext only
  std::size_t start_ = 0, end_ = 0;
  bool eof_ = false;
};

Expected<std::unique_ptr<AgeReader>, AgeError> open_from(std::unique_ptr<AgeReader::Source> src,
                                                         const AgeIdentity& identity) {
  base::ensure_sodium();
  // Pull bytes until the MAC line is in view.
  std::size_t want = 4096;
  std::span<const std::uint8_t> view;
  for (;;) {
    auto got = src->peek(want);
    if (!got) return age_fail(AgeFailure::read, "read failed: " + got.error());
    view = *got;
    bool ran_out = false;
    auto header = parse_header(view, ran_out);
    // Only a header that runs past the bytes seen so far asks for more.
    if (header.has_value() || !ran_out || view.size() < want || want > kMaxHeaderSize) {
      // Reached with a complete header or a final error: the bytes are malformed, the input ended
      // before filling the view, or the view has outgrown the largest allowed header.
      if (!header) return base::fail(std::move(header.error()));
      auto file_key = find_file_key(*header, identity);
      if (!file_key) return base::fail(std::move(file_key.error()));
      std::uint8_t mac_key[32];
      // The MAC key comes from the file key, so the MAC can be checked only after a stanza has
      // been unwrapped. Until then the header's contents are unverified.
      derive(*file_key, {}, "header", mac_key);
      std::uint8_t mac[32];
      hmac_sha256(std::span<const std::uint8_t>(mac_key, 32), view.first(header->mac_input_size), {}, {}, mac);
      sodium_memzero(mac_key, sizeof mac_key);
      // Compares in constant time, so the duration tells nothing about how many bytes matched.
      if (crypto_verify_32(mac, header->mac.data()) != 0)
        return age_fail(AgeFailure::hmac, "header MAC does not verify");
      std::size_t header_size = header->size;
      src->consume(header_size);
      auto nonce = src->peek(kNonceSize);
      if (!nonce) return age_fail(AgeFailure::read, "read failed: " + nonce.error());
      // peek returns fewer bytes at the end of the data without an error, so the length has to be
      // checked here.
      if (nonce->size() < kNonceSize) return age_fail(AgeFailure::header, "payload nonce is missing or short");
      SecureBytes payload_key(32, 0);
      // The nonce span is valid until the next peek, so the key is derived now. The reader built
      // below needs just this key and a source standing at the first chunk.
      derive(*file_key, *nonce, "payload", payload_key.data());
      src->consume(kNonceSize);
      return std::make_unique<AgeReader>(std::move(src),
                                         std::span<const std::uint8_t, 32>(payload_key.data(), 32));
    }
    // Views grow from 4096 to 8192 and so on, and the header is parsed again from its start each
    // time.
    want *= 2;
  }
}

// Bytes 0 to 10 hold the counter in big-endian order, the first three staying zero, and byte 11
// marks the last chunk. Counter 258 on the last chunk gives byte 9 = 1, byte 10 = 2 and byte 11 =
// 1.
void chunk_nonce(std::uint64_t counter, bool last, std::uint8_t nonce[12]) {
  std::memset(nonce, 0, 12);
  for (int i = 0; i < 8; ++i) nonce[10 - i] = static_cast<std::uint8_t>(counter >> (8 * i));
  nonce[11] = last ? 1 : 0;
}

}  // namespace

// ---- reader ----

AgeReader::AgeReader(std::unique_ptr<Source> source, std::span<const std::uint8_t, 32> payload_key)
    : source_(std::move(source)), key_(payload_key.begin(), payload_key.end()) {}

// Defined here because destroying source_ needs the complete Source type.
AgeReader::~AgeReader() = default;

// Records the failure so that later reads repeat it, and drops buffered plaintext so that none is
// handed out after an error.
base::Expected<std::size_t, std::string> AgeReader::fail(AgeFailure kind, std::string text) {
  failure_ = AgeError{kind, text};
  plain_.clear();
  plain_pos_ = 0;
  return base::fail(std::move(text));
}

// Decrypts the next chunk, into `direct` when it has room for the whole
// chunk, else into plain_. Returns false after recording a failure.
bool AgeReader::next_chunk(std::span<std::uint8_t> direct, std::size_t& produced) {
  produced = 0;
  // One byte more than a full chunk shows whether another chunk follows. A view of kEncChunkSize
  // bytes or fewer means that this is the last, even if it is exactly full.
  auto view = source_->peek(kEncChunkSize + 1);
  if (!view) {
    (void)fail(AgeFailure::read, "read failed: " + view.error());
    return false;
  }
  bool last = view->size() <= kEncChunkSize;
  auto chunk = last ? *view : view->first(kEncChunkSize);
  if (chunk.size() < kTagSize) {
    (void)fail(AgeFailure::payload, counter_ == 0 && chunk.empty() ? "payload: no chunks"
                                                                    : "payload: truncated chunk");
    return false;
  }
  // An empty chunk is valid as the sole chunk of an empty payload. After other chunks it would
  // give the same plaintext a second encoding.
  if (last && chunk.size() == kTagSize && counter_ > 0) {
    (void)fail(AgeFailure::payload, "payload: final chunk is empty");
    return false;
  }
  std::size_t plain_size = chunk.size() - kTagSize;
  std::uint8_t nonce[12];
  // Position and end are part of the nonce. Chunks that are swapped or dropped, or a file cut at a
  // chunk boundary, therefore fail authentication.
  chunk_nonce(counter_, last, nonce);
  std::uint8_t* target;
  // Decrypting straight into the caller's buffer saves a copy, but needs room for the whole chunk,
  // because the tag covers all of it.
  if (direct.size() >= plain_size) {
    target = direct.data();
  } else {
    plain_.resize(plain_size);
    plain_pos_ = 0;
    target = plain_.data();
  }
  // libsodium checks the tag before it decrypts, and zeroes the output on failure.
  if (crypto_aead_chacha20poly1305_ietf_decrypt_detached(target, nullptr, chunk.data(), plain_size,
                                                         chunk.data() + plain_size, nullptr, 0, nonce,
                                                         key_.data()) != 0) {
    (void)fail(AgeFailure::payload, "payload: chunk " + std::to_string(counter_) + " failed authentication");
    return false;
  }
  // The source and the counter advance after the tag has matched, so they stay in step with the
  // chunks accepted.
  source_->consume(chunk.size());
  ++counter_;
  if (last) done_ = true;
  // Stays 0 for a chunk in plain_, which tells read to copy from there.
  if (target == direct.data()) produced = plain_size;
  return true;
}

base::Expected<std::size_t, std::string> AgeReader::read(std::span<std::uint8_t> out) {
  // A failure is permanent: the stream does not resume after a bad chunk or a read error.
  if (failure_) return base::fail(failure_->text);
  for (;;) {
    // Buffered plaintext goes out before another chunk is decrypted, otherwise a chunk written
    // straight into out could overtake it. With a 100-byte buffer, a full chunk lands in plain_
    // once and is handed out 100 bytes per call.
    if (plain_pos_ < plain_.size()) {
      std::size_t n = std::min(out.size(), plain_.size() - plain_pos_);
      std::memcpy(out.data(), plain_.data() + plain_pos_, n);
      plain_pos_ += n;
      if (plain_pos_ == plain_.size()) {
        plain_.clear();
        plain_pos_ = 0;
      }
      return n;
    }
    // Zero means the end of the payload, or that the caller offered no room.
    if (done_ || out.empty()) return std::size_t{0};
    std::size_t produced = 0;
    if (!next_chunk(out, produced)) return base::fail(failure_->text);
    if (produced > 0) return produced;
    // An empty chunk (the only chunk of an empty payload) or one decrypted into plain_.
  }
}

Expected<std::unique_ptr<AgeReader>, AgeError> open_age(std::span<const std::uint8_t> file,
                                                       const AgeIdentity& identity) {
  // The reader keeps a view of file, not a copy, so the bytes must stay in place while it is used.
  return open_from(std::make_unique<MemorySource>(file), identity);
}

Expected<std::unique_ptr<AgeReader>, AgeError> open_age(std::unique_ptr<base::ByteReader> file,
                                                       const AgeIdentity& identity) {
  return open_from(std::make_unique<PullSource>(std::move(file)), identity);
}

// ---- encryption ----

std::size_t age_payload_size(std::size_t plain_size) {
  // Empty plaintext still takes one chunk, which is just a tag. Otherwise the count rounds up:
  // kChunkSize bytes make one chunk, one byte more makes two, each adding a tag.
  std::size_t chunks = plain_size == 0 ? 1 : (plain_size + kChunkSize - 1) / kChunkSize;
  return kNonceSize + plain_size + chunks * kTagSize;
}

namespace {

using base::advise_huge_pages;

Expected<void, AgeError> finish_and_encrypt(std::string& header, std::span<const std::uint8_t> file_key,
                                            std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& out) {
  // Expects the version line and the stanzas. The dashes are added before the MAC is computed
  // because they belong to its input; the space and the MAC are added after.
  header += "---";
  std::uint8_t mac_key[32];
  derive(file_key, {}, "header", mac_key);
  std::uint8_t mac[32];
  hmac_sha256(std::span<const std::uint8_t>(mac_key, 32), bytes_of(header), {}, {}, mac);
  sodium_memzero(mac_key, sizeof mac_key);
  header += ' ';
  header += base64_encode(mac);
  header += '\n';

  // Resizing in place keeps a reused buffer's bytes from being zeroed first.
  const std::size_t total = header.size() + age_payload_size(plain.size());
  // A buffer that is too small is replaced, not grown, since growing would copy old contents that
  // are about to be overwritten. The huge-page advice is given before the new memory is filled.
  if (out.capacity() < total) {
    std::vector<std::uint8_t> fresh;
    fresh.reserve(total);
    advise_huge_pages(fresh.data(), fresh.capacity());
    out.swap(fresh);
  }
  out.resize(total);
  // Writing starts at the front of out while plain is still to be read, so plain must not lie
  // inside out.
  std::uint8_t* p = out.data();
  std::memcpy(p, header.data(), header.size());
  p += header.size();
  // The nonce is drawn directly into its place in the file, and the payload key is derived from it
  // there.
  randombytes_buf(p, kNonceSize);
  SecureBytes payload_key(32, 0);
  derive(file_key, std::span<const std::uint8_t>(p, kNonceSize), "payload", payload_key.data());
  p += kNonceSize;
  std::size_t pos = 0;
  std::uint64_t counter = 0;
  for (;;) {
    std::size_t n = std::min(kChunkSize, plain.size() - pos);
    // The flag is set on the chunk that reaches the end. Plaintext of exactly two chunks gives
    // two, the second flagged, with no empty one behind it. Empty plaintext gives n = 0 and last
    // at once, so one chunk is sealed.
    bool last = pos + n == plain.size();
    std::uint8_t nonce[12];
    chunk_nonce(counter, last, nonce);
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(p, p + n, nullptr, plain.data() + pos, n, nullptr, 0,
                                                       nullptr, nonce, payload_key.data());
    p += n + kTagSize;
    pos += n;
    ++counter;
    if (last) break;
  }
  return {};
}

}  // namespace

namespace {

// The header text of a new file to the recipients, through the "---" line
// without its MAC; the file key is drawn here.
Expected<std::string, AgeError> x25519_header(std::span<const X25519Recipient> recipients, SecureBytes& file_key) {
  // Without a recipient the file key would be wrapped for nobody and the file could not be opened.
  if (recipients.empty()) return age_fail(AgeFailure::encrypt, "no recipients");
  file_key.assign(kFileKeySize, 0);
  randombytes_buf(file_key.data(), file_key.size());
  std::string header(kVersionLine);
  header += '\n';
  for (const auto& r : recipients) {
    SecureBytes eph(32, 0);
    // Each recipient gets a new ephemeral key, so the shares and wrap keys in one header are
    // unrelated although the file key inside is the same.
    randombytes_buf(eph.data(), eph.size());
    std::uint8_t share[32];
    crypto_scalarmult_base(share, eph.data());
    SecureBytes shared(32, 0);
    // Fails for a low-order recipient key, with which the shared secret would be zero whatever the
    // ephemeral key is. One such recipient fails the whole call.
    if (crypto_scalarmult(shared.data(), eph.data(), r.key.data()) != 0)
      return age_fail(AgeFailure::encrypt, "invalid X25519 recipient");
    std::uint8_t salt[64];
    std::memcpy(salt, share, 32);
    std::memcpy(salt + 32, r.key.data(), 32);
    SecureBytes wrap_key(32, 0);
    derive(shared, salt, kX25519Label, wrap_key.data());
    std::uint8_t body[kWrappedKeySize];
    wrap_file_key(wrap_key.data(), file_key, body);
    // The share is the public half and goes into the header. The recipient combines it with the
    // secret key to reach the same shared secret.
    stanza_lines(header, "X25519", {base64_encode(share)}, body);
  }
  return header;
}

}  // namespace

base::Expected<void, AgeError> encrypt_age(std::span<const X25519Recipient> recipients,
                                           std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& out) {
  base::ensure_sodium();
  SecureBytes file_key;
  auto header = x25519_header(recipients, file_key);
  // out is still untouched at this point, so a bad recipient leaves the caller's buffer as it was.
  if (!header) return base::fail(std::move(header).error());
  return finish_and_encrypt(*header, file_key, plain, out);
}

base::Expected<void, AgeError> encrypt_age_with_passphrase(std::string_view passphrase,
                                                           std::span<const std::uint8_t> plain,
                                                           std::vector<std::uint8_t>& out) {
  base::ensure_sodium();
  // Loaded once, so that the key derivation and the number written into the stanza agree even if
  // the setting changes meanwhile.
  int log_n = g_scrypt_write_log_n.load();
  SecureBytes file_key(kFileKeySize, 0);
  randombytes_buf(file_key.data(), file_key.size());
  std::uint8_t salt[kScryptSaltSize];
  randombytes_buf(salt, sizeof salt);
  std::uint8_t full_salt[kScryptLabel.size() + kScryptSaltSize];
  std::memcpy(full_salt, kScryptLabel.data(), kScryptLabel.size());
  std::memcpy(full_salt + kScryptLabel.size(), salt, sizeof salt);
  SecureBytes wrap_key(32, 0);
  if (crypto_pwhash_scryptsalsa208sha256_ll(reinterpret_cast<const std::uint8_t*>(passphrase.data()),
                                            passphrase.size(), full_salt, sizeof full_salt,
                                            std::uint64_t{1} << log_n, 8, 1, wrap_key.data(), 32) != 0)
    return age_fail(AgeFailure::encrypt, "scrypt could not be computed");
  std::uint8_t body[kWrappedKeySize];
  wrap_file_key(wrap_key.data(), file_key, body);
  std::string header(kVersionLine);
  header += '\n';
  // The salt and the work factor are stored in the clear because the reader needs them to derive
  // the wrap key again. to_string gives the plain decimal form that parse_work_factor accepts.
  stanza_lines(header, "scrypt", {base64_encode(salt), std::to_string(log_n)}, body);
  return finish_and_encrypt(header, file_key, plain, out);
}

// ---- Streaming encryption ----

AgeWriter::AgeWriter(base::ByteWriter& out, std::span<const std::uint8_t> payload_key)
    : out_(out), key_(payload_key.begin(), payload_key.end()) {
  // write keeps plain_ at kChunkSize bytes or fewer, so this one reservation lasts and the
  // plaintext is not moved to a new block. sealed_ has room for a full chunk and its tag.
  plain_.reserve(kChunkSize);
  sealed_.resize(kChunkSize + kTagSize);
}

// Destruction seals nothing. Without finish the stream lacks a chunk flagged as last, and a reader
// reports an error when it gets to the end.
AgeWriter::~AgeWriter() = default;

base::Expected<std::unique_ptr<AgeWriter>, AgeError> AgeWriter::start(std::span<const X25519Recipient> recipients,
                                                                      base::ByteWriter& out) {
  base::ensure_sodium();
  SecureBytes file_key;
  auto header = x25519_header(recipients, file_key);
  if (!header) return base::fail(std::move(header).error());
  *header += "---";
  std::uint8_t mac_key[32];
  derive(file_key, {}, "header", mac_key);
  std::uint8_t mac[32];
  hmac_sha256(std::span<const std::uint8_t>(mac_key, 32), bytes_of(*header), {}, {}, mac);
  sodium_memzero(mac_key, sizeof mac_key);
  *header += ' ';
  *header += base64_encode(mac);
  *header += '\n';
  std::uint8_t nonce[kNonceSize];
  randombytes_buf(nonce, sizeof nonce);
  SecureBytes payload_key(32, 0);
  derive(file_key, std::span<const std::uint8_t>(nonce, kNonceSize), "payload", payload_key.data());
  // The header and the nonce go out before the writer exists, so a failure here can leave part of
  // them in out. The writer keeps a reference to out, which must outlive it.
  if (auto w = out.write(bytes_of(*header)); !w) return age_fail(AgeFailure::encrypt, std::move(w).error());
  if (auto w = out.write(std::span<const std::uint8_t>(nonce, kNonceSize)); !w)
    return age_fail(AgeFailure::encrypt, std::move(w).error());
  return std::unique_ptr<AgeWriter>(new AgeWriter(out, payload_key));
}

base::Expected<void, std::string> AgeWriter::seal(bool last) {
  std::uint8_t nonce[12];
  chunk_nonce(counter_, last, nonce);
  crypto_aead_chacha20poly1305_ietf_encrypt_detached(sealed_.data(), sealed_.data() + plain_.size(), nullptr,
                                                     plain_.data(), plain_.size(), nullptr, 0, nullptr, nonce,
                                                     key_.data());
  auto w = out_.write(std::span<const std::uint8_t>(sealed_.data(), plain_.size() + kTagSize));
  // The plaintext is wiped before the write result is looked at, so a failed write does not leave
  // it in the buffer.
  base::wipe(plain_.data(), plain_.size());
  plain_.clear();
  // Counts up even after a failed write, so this nonce is not used again with the same key.
  ++counter_;
  if (!w) return base::fail(std::move(w).error());
  return {};
}

base::Expected<void, std::string> AgeWriter::write(std::span<const std::uint8_t> bytes) {
  if (failed_) return base::fail(*failed_);
  if (finished_) return base::fail(std::string("the encrypted stream is already finished"));
  while (!bytes.empty()) {
    // A full chunk is sealed only once more bytes follow: the last chunk is
    // sealed by finish, and must not be empty unless the whole payload is.
    if (plain_.size() == kChunkSize) {
      if (auto sealed = seal(false); !sealed) {
        failed_ = sealed.error();
        return sealed;
      }
    }
    // At least 1 here, because a full buffer was just emptied by seal. Writing kChunkSize + 1
    // bytes at once fills plain_, seals it as not last, then keeps the single byte for the next
    // write or for finish.
    std::size_t n = std::min(bytes.size(), kChunkSize - plain_.size());
    plain_.insert(plain_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    bytes = bytes.subspan(n);
  }
  return {};
}

base::Expected<void, std::string> AgeWriter::finish() {
  if (failed_) return base::fail(*failed_);
  if (finished_) return base::fail(std::string("the encrypted stream is already finished"));
  // Set before sealing, so a finish that fails cannot be tried again and no second last chunk is
  // written. If nothing was written, plain_ is empty and the sealed chunk is just a tag, the form
  // the reader expects for an empty payload.
  finished_ = true;
  auto sealed = seal(true);
  if (!sealed) failed_ = sealed.error();
  return sealed;
}

}  // namespace quen::codes
