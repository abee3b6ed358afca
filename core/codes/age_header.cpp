/*
 * Turns the text header into stanzas and back, and moves the file key in and out of them. On
 * reading, parse_age_header checks the form alone and records byte offsets; open_age_header then
 * lets find_file_key unwrap the key with the identity, and uses that key to check the MAC over the
 * same bytes that were parsed. On writing, the key is wrapped for the recipients or under the
 * passphrase, and the MAC line is added last because it covers the stanzas before it. Reader and
 * writer must build labels, salts and nonces identically, or nothing unwraps. The only mutable
 * shared state is the scrypt work factor used for writing.
 */
#include "core/codes/age_header.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#include "core/base/random.h"
#include "core/codes/base64.h"
#include "core/codes/primitives.h"

namespace quen::codes {
namespace {

using base::Expected;
using base::SecureBytes;

constexpr std::string_view kVersionLine = "age-encryption.org/v1";
constexpr std::string_view kX25519Label = "age-encryption.org/v1/X25519";
constexpr std::string_view kScryptLabel = "age-encryption.org/v1/scrypt";
// The nonce is not part of the body, as both sides use the zero nonce.
constexpr std::size_t kWrappedKeySize = kFileKeySize + kAeadTagSize;
constexpr std::size_t kScryptSaltSize = 16;
// 64 columns hold exactly 48 bytes, so joining the full lines of a body never splits a base64
// group.
constexpr std::size_t kBodyColumns = 64;

// Atomic because it can be swapped while another thread writes a header.
std::atomic<int> g_scrypt_write_log_n{kScryptWriteLogN};

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

base::Unexpected<AgeError> age_fail(AgeFailure kind, std::string text) {
  return base::fail(AgeError{kind, std::move(text)});
}

struct LineCursor {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
  // The next line without its "\n"; none when no "\n" follows.
  std::optional<std::string_view> next() {
    if (pos >= bytes.size()) return std::nullopt;
    const auto* begin = bytes.data() + pos;
    const auto* nl = static_cast<const std::uint8_t*>(std::memchr(begin, '\n', bytes.size() - pos));
    if (nl == nullptr) return std::nullopt;
    std::string_view line(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(nl - begin));
    // Steps over the newline too, so pos is always the offset of the next unread line; the parser
    // takes its header offsets from it.
    pos += line.size() + 1;
    return line;
  }
};

// Printable ASCII without the space, which separates arguments. Bytes above 0x7f fail whether char
// is signed or not.
bool is_arg_char(char c) { return c >= 0x21 && c <= 0x7e; }

void derive(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt, std::string_view info,
            std::uint8_t out[32]) {
  derive_from_file_key(ikm, salt, info, std::span<std::uint8_t, 32>(out, 32));
}

// Canonical decimal work factor: digits only, no leading zero, 1..kScryptMaxLogN.
std::optional<int> parse_work_factor(std::string_view s) {
  // Two characters at most keep the value at 99 or below, so the sum cannot overflow. "18" gives 1
  // * 10 + 8 = 18, while "018", "08" and "0" are refused.
  if (s.empty() || s.size() > 2 || s[0] == '0') return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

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
  // With <=, an encoding of exactly 64 characters goes out as a full line and leaves an empty last
  // one. A wrapped key is shorter than 64 characters and skips the loop.
  for (; i + kBodyColumns <= enc.size(); i += kBodyColumns) {
    out.append(enc, i, kBodyColumns);
    out += '\n';
  }
  // The reader ends a body at the first line under 64 columns, so this line is needed even when it
  // is empty.
  out.append(enc, i, std::string::npos);  // the short last line, possibly empty
  out += '\n';
}

// Unwraps the file key from a stanza body with a ChaCha20-Poly1305 key and the zero nonce.
bool unwrap_file_key(const std::uint8_t wrap_key[32], std::span<const std::uint8_t> body, SecureBytes& file_key) {
  static constexpr std::uint8_t zero_nonce[kAeadNonceSize] = {};
  file_key.assign(kFileKeySize, 0);
  return aead_open(std::span<const std::uint8_t, kAeadKeySize>(wrap_key, kAeadKeySize), zero_nonce,
                   body.first(kWrappedKeySize), file_key.data());
}

// file_key must be kFileKeySize bytes, as out has room for that plus the tag. The fixed nonce
// demands a wrap key that is never used twice, hence the fresh ephemeral key or salt in each
// stanza.
bool wrap_file_key(const std::uint8_t wrap_key[32], std::span<const std::uint8_t> file_key,
                   std::uint8_t out[kWrappedKeySize]) {
  static constexpr std::uint8_t zero_nonce[kAeadNonceSize] = {};
  return aead_seal(std::span<const std::uint8_t, kAeadKeySize>(wrap_key, kAeadKeySize), zero_nonce, file_key, out);
}

// Finds the file key for the identity among the stanzas.
Expected<SecureBytes, AgeError> find_file_key(const AgeHeader& header, const AgeIdentity& identity) {
  bool has_scrypt = std::any_of(header.stanzas.begin(), header.stanzas.end(),
                                [](const AgeStanza& s) { return s.type == "scrypt"; });
  // Tested before looking at the kind of identity, so a mixed header is refused for X25519 keys as
  // well.
  if (has_scrypt && header.stanzas.size() != 1)
    return age_fail(AgeFailure::header, "an scrypt stanza must be the only stanza");
  SecureBytes file_key;
  if (!identity.is_passphrase()) {
    auto secret = identity.secret();
    std::uint8_t ours[32];
    // Our public key is not in the stanza, but the writer put it in the salt, so it is worked out
    // again from the secret.
    if (!x25519_public(secret.first<kX25519KeySize>(), ours))
      return age_fail(AgeFailure::header, "the X25519 key could not be used");
    for (const auto& s : header.stanzas) {
      // Stanzas of other types are passed over, but a malformed X25519 stanza met before a match
      // fails the whole header.
      if (s.type != "X25519") continue;
      if (s.args.size() != 1) return age_fail(AgeFailure::header, "invalid X25519 stanza: wrong number of arguments");
      auto share = base64_decode_canonical(s.args[0]);
      if (!share || share->size() != kX25519KeySize)
        return age_fail(AgeFailure::header, "invalid X25519 stanza: bad share");
      if (s.body.size() != kWrappedKeySize) return age_fail(AgeFailure::header, "invalid X25519 stanza: bad body size");
      SecureBytes shared(32, 0);
      if (!x25519_shared(secret.first<kX25519KeySize>(), std::span<const std::uint8_t, 32>(share->data(), 32),
                         std::span<std::uint8_t, 32>(shared.data(), 32)))
        return age_fail(AgeFailure::header, "invalid X25519 stanza: low-order share");
      std::uint8_t salt[64];
      // Share first, recipient key second, as in write_x25519_header; the other order would give a
      // different wrap key.
      std::memcpy(salt, share->data(), 32);
      std::memcpy(salt + 32, ours, 32);
      SecureBytes wrap_key(32, 0);
      derive(shared, salt, kX25519Label, wrap_key.data());
      if (unwrap_file_key(wrap_key.data(), s.body, file_key)) return file_key;
    }
    return age_fail(AgeFailure::noMatch, "no identity matched any of the recipients");
  }
  for (const auto& s : header.stanzas) {
    if (s.type != "scrypt") continue;
    if (s.args.size() != 2) return age_fail(AgeFailure::header, "invalid scrypt stanza: wrong number of arguments");
    auto salt = base64_decode_canonical(s.args[0]);
    if (!salt || salt->size() != kScryptSaltSize) return age_fail(AgeFailure::header, "invalid scrypt stanza: bad salt");
    auto log_n = parse_work_factor(s.args[1]);
    if (!log_n) return age_fail(AgeFailure::header, "invalid scrypt stanza: bad work factor");
    // parse_work_factor lets through values up to 99, so the limit is applied here, before any
    // work is done. Each step doubles the cost: 20 takes four times the work of 18.
    if (*log_n > kScryptMaxLogN) return age_fail(AgeFailure::header, "scrypt work factor is too large");
    if (s.body.size() != kWrappedKeySize) return age_fail(AgeFailure::header, "invalid scrypt stanza: bad body size");
    // The label goes in front of the salt here, whereas X25519 passes its label as the HKDF info.
    // That makes 28 + 16 = 44 bytes, without a terminating zero.
    std::uint8_t full_salt[kScryptLabel.size() + kScryptSaltSize];
    std::memcpy(full_salt, kScryptLabel.data(), kScryptLabel.size());
    std::memcpy(full_salt + kScryptLabel.size(), salt->data(), kScryptSaltSize);
    SecureBytes wrap_key(32, 0);
    if (!scrypt(identity.secret(), full_salt, *log_n, wrap_key))
      return age_fail(AgeFailure::header, "scrypt could not be computed");
    if (unwrap_file_key(wrap_key.data(), s.body, file_key)) return file_key;
    // The scrypt stanza is known to be the only one, so a failed unwrap settles the matter at
    // once.
    return age_fail(AgeFailure::noMatch, "incorrect passphrase");
  }
  return age_fail(AgeFailure::noMatch, "no passphrase stanza in the file");
}

// Ends the header text with its MAC line under the file key.
void add_mac_line(std::string& header, std::span<const std::uint8_t> file_key) {
  // The dashes are appended before the MAC is computed because it covers them; the space and the
  // MAC text after them are not covered.
  header += "---";
  std::uint8_t mac_key[32];
  derive(file_key, {}, "header", mac_key);
  std::uint8_t mac[32];
  hmac_sha256(std::span<const std::uint8_t>(mac_key, 32), bytes_of(header), mac);
  // A plain array does not clean up after itself as the SecureBytes buffers are meant to, so the
  // key is wiped by hand.
  base::wipe(mac_key, sizeof mac_key);
  header += ' ';
  header += base64_encode(mac);
  header += '\n';
}

}  // namespace

// The first argument is not always the file key: for X25519 wrapping it is the shared secret. The
// info text keeps the derived keys apart.
void derive_from_file_key(std::span<const std::uint8_t> file_key, std::span<const std::uint8_t> salt,
                          std::string_view info, std::span<std::uint8_t, 32> out) {
  hkdf_sha256(file_key, salt, bytes_of(info), out);
}

// Copies the key, so the caller's own buffer stays the caller's to wipe.
AgeIdentity AgeIdentity::x25519(std::span<const std::uint8_t, kX25519KeySize> secret) {
  return AgeIdentity(SecureBytes(secret.begin(), secret.end()), false);
}
AgeIdentity AgeIdentity::passphrase(std::string_view passphrase) {
  return AgeIdentity(base::secure_copy(passphrase), true);
}

// Returns the previous value so that a test can put it back. Headers are readable again only for
// values from 1 to kScryptMaxLogN.
int set_scrypt_write_log_n_for_tests(int log_n) { return g_scrypt_write_log_n.exchange(log_n); }

// On failure, ran_out tells whether more input could help. No state is kept between calls, so a
// caller with more bytes parses again from the start.
base::Expected<AgeHeader, AgeError> parse_age_header(std::span<const std::uint8_t> bytes, bool& ran_out) {
  ran_out = false;
  LineCursor cur{bytes};
  auto version = cur.next();
  if (!version) {
    // Only a beginning of the version line may still grow into one.
    std::string_view seen(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // "age-enc" or empty input may still become the version line, so ran_out is true; "age-x"
    // cannot. Neither can 22 or more bytes without a newline, since the line and its newline take
    // 22.
    ran_out = seen.size() < kVersionLine.size() + 1 && kVersionLine.substr(0, seen.size()) == seen;
    return age_fail(AgeFailure::header, "not an age file: no version line");
  }
  if (*version != kVersionLine) return age_fail(AgeFailure::header, "not an age file or unsupported version");
  AgeHeader header;
  for (;;) {
    // Taken before the line is read, because the MAC input ends inside the line that starts here.
    std::size_t line_start = cur.pos;
    auto line = cur.next();
    if (!line) {
      ran_out = true;
      return age_fail(AgeFailure::header, "header is truncated");
    }
    if (line->substr(0, 3) == "---") {
      // 32 bytes are 256 bits, which take 43 base64 characters without padding, so the whole line
      // is 47 long.
      if (line->size() != 3 + 1 + 43 || (*line)[3] != ' ')
        return age_fail(AgeFailure::header, "malformed header MAC line");
      auto mac = base64_decode_canonical(line->substr(4));
      if (!mac || mac->size() != 32) return age_fail(AgeFailure::header, "malformed header MAC");
      std::copy(mac->begin(), mac->end(), header.mac.begin());
      // Counts the three dashes but not the space. For a MAC line at offset 100 the MAC input is
      // 103 bytes, and size becomes 100 + 47 + 1 = 148, the first byte after the header. A header
      // without stanzas gets here too, and later ends in noMatch.
      header.mac_input_size = line_start + 3;
      header.size = cur.pos;
      return header;
    }
    if (line->substr(0, 3) != "-> ") return age_fail(AgeFailure::header, "malformed stanza line");
    AgeStanza stanza;
    std::string_view rest = line->substr(3);
    std::vector<std::string> parts;
    // Splits on single spaces. A doubled, leading or trailing space yields an empty argument and
    // is refused, as is a bare "-> ", so parts[0] always exists below.
    for (;;) {
      auto sp = rest.find(' ');
      std::string_view arg = rest.substr(0, sp);
      if (arg.empty()) return age_fail(AgeFailure::header, "malformed stanza: empty argument");
      for (char c : arg) {
        if (!is_arg_char(c)) return age_fail(AgeFailure::header, "malformed stanza: invalid character");
      }
      parts.emplace_back(arg);
      if (sp == std::string_view::npos) break;
      rest = rest.substr(sp + 1);
    }
    stanza.type = std::move(parts[0]);
    stanza.args.assign(std::make_move_iterator(parts.begin() + 1), std::make_move_iterator(parts.end()));
    std::string body_text;
    // Only a line under 64 columns ends the body. A 48-byte body fills one line exactly and must
    // be followed by an empty one; without it, the next stanza line would be read as body text and
    // refused.
    for (;;) {
      auto body_line = cur.next();
      if (!body_line) {
        ran_out = true;
        return age_fail(AgeFailure::header, "header is truncated in a stanza body");
      }
      if (body_line->size() > kBodyColumns) return age_fail(AgeFailure::header, "stanza body line too long");
      for (char c : *body_line) {
        if (!is_base64_char(c)) return age_fail(AgeFailure::header, "malformed stanza body");
      }
      body_text += *body_line;
      if (body_line->size() < kBodyColumns) break;
    }
    auto body = base64_decode_canonical(body_text);
    if (!body) return age_fail(AgeFailure::header, "malformed stanza body encoding");
    stanza.body = std::move(*body);
    header.stanzas.push_back(std::move(stanza));
    // pos counts from the version line on, so the limit is for all stanzas together and not for
    // one.
    if (cur.pos > kMaxHeaderSize) return age_fail(AgeFailure::header, "header is too large");
  }
}

base::Expected<AgeHeader, AgeError> parse_age_header(std::span<const std::uint8_t> bytes) {
  bool ran_out = false;
  return parse_age_header(bytes, ran_out);
}

// header_bytes must start with the very bytes the header was parsed from, since mac_input_size is
// an offset into them. The MAC key comes from the file key, so stanzas have to be used before they
// are authenticated; the file key is handed out only once the MAC agrees.
base::Expected<base::SecureBytes, AgeError> open_age_header(const AgeHeader& header,
                                                            std::span<const std::uint8_t> header_bytes,
                                                            const AgeIdentity& identity) {
  auto file_key = find_file_key(header, identity);
  if (!file_key) return base::fail(std::move(file_key.error()));
  std::uint8_t mac_key[32];
  derive(*file_key, {}, "header", mac_key);
  std::uint8_t mac[32];
  // Runs over the original bytes, not over text rebuilt from the stanzas.
  hmac_sha256(std::span<const std::uint8_t>(mac_key, 32), header_bytes.first(header.mac_input_size), mac);
  base::wipe(mac_key, sizeof mac_key);
  if (!same_in_constant_time(mac, header.mac)) return age_fail(AgeFailure::hmac, "header MAC does not verify");
  return std::move(*file_key);
}

base::Expected<std::string, AgeError> write_x25519_header(std::span<const X25519Recipient> recipients,
                                                          std::span<const std::uint8_t> file_key) {
  if (recipients.empty()) return age_fail(AgeFailure::encrypt, "no recipients");
  std::string header(kVersionLine);
  header += '\n';
  for (const auto& r : recipients) {
    // A new ephemeral key for each recipient gives each stanza its own wrap key, although all of
    // them wrap the same file key.
    SecureBytes eph(32, 0);
    base::system_random(eph);
    std::uint8_t share[32];
    std::span<const std::uint8_t, 32> eph_key(eph.data(), 32);
    SecureBytes shared(32, 0);
    // One unusable recipient fails the whole call, so no header is returned that silently leaves
    // someone out.
    if (!x25519_public(eph_key, share) || !x25519_shared(eph_key, r.key, std::span<std::uint8_t, 32>(shared.data(), 32)))
      return age_fail(AgeFailure::encrypt, "invalid X25519 recipient");
    std::uint8_t salt[64];
    std::memcpy(salt, share, 32);
    std::memcpy(salt + 32, r.key.data(), 32);
    SecureBytes wrap_key(32, 0);
    derive(shared, salt, kX25519Label, wrap_key.data());
    std::uint8_t body[kWrappedKeySize];
    if (!wrap_file_key(wrap_key.data(), file_key, body))
      return age_fail(AgeFailure::encrypt, "the file key could not be wrapped");
    // The argument views point into temporary strings, which live until the call returns.
    stanza_lines(header, "X25519", {base64_encode(share)}, body);
  }
  add_mac_line(header, file_key);
  return header;
}

base::Expected<std::string, AgeError> write_scrypt_header(std::string_view passphrase,
                                                          std::span<const std::uint8_t> file_key) {
  // Read once, so the factor used for the key and the one written in the stanza agree even if it
  // is changed meanwhile.
  int log_n = g_scrypt_write_log_n.load();
  std::uint8_t salt[kScryptSaltSize];
  base::system_random(salt);
  std::uint8_t full_salt[kScryptLabel.size() + kScryptSaltSize];
  std::memcpy(full_salt, kScryptLabel.data(), kScryptLabel.size());
  std::memcpy(full_salt + kScryptLabel.size(), salt, sizeof salt);
  SecureBytes wrap_key(32, 0);
  if (!scrypt(bytes_of(passphrase), full_salt, log_n, wrap_key))
    return age_fail(AgeFailure::encrypt, "scrypt could not be computed");
  std::uint8_t body[kWrappedKeySize];
  if (!wrap_file_key(wrap_key.data(), file_key, body))
    return age_fail(AgeFailure::encrypt, "the file key could not be wrapped");
  std::string header(kVersionLine);
  header += '\n';
  // Only the bare 16-byte salt is written; the reader puts the label in front again. This is the
  // sole stanza, as find_file_key requires.
  stanza_lines(header, "scrypt", {base64_encode(salt), std::to_string(log_n)}, body);
  add_mac_line(header, file_key);
  return header;
}

}  // namespace quen::codes
