/*
 * Takes a code from random bytes to its text, its recipient and the files that hold them, and
 * back. Encryption and decryption go through the age functions, whose failures are turned here
 * into vault errors that name the file. The recipients file is edited as lines, so unrelated
 * comments and blank lines survive. The unlock file is written in a fixed order: check the
 * password, encrypt, decrypt again and compare, then replace the file; opening it decrypts and
 * parses the code.
 */
#include "core/codes/codes.h"

#include <algorithm>
#include <cstring>

#include "core/base/text.h"
#include "core/base/utf8.h"
#include "platform/file_system.h"

namespace quen::codes {
namespace {

using base::SecureBytes;
using base::ErrorKind;

// Lines split at each line feed, a carriage return just before it going with
// it; a text ending in a line feed has no empty line after it.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The entries are views into text, which must outlive them. "a\r\nb\n" gives "a" and "b".
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::size_t end = nl;
    // The bound keeps the test within the current line; without it an empty first line would read
    // before the start of the text.
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = nl + 1;
  }
  return lines;
}

// These markers are compared with whole lines, so "# daily " with a trailing space counts as an
// ordinary comment.
constexpr std::string_view kDailyLine = "# daily";
constexpr std::string_view kReplacedLine = "# daily, being replaced";

std::string write_lines(const std::vector<std::string_view>& lines, std::size_t reserve) {
  std::string out;
  out.reserve(reserve);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == kReplacedLine) {
      // Together with the loop's own step this skips two lines; if the marker is the last line the
      // loop just ends.
      ++i;  // the recipient under the marker goes with it
      continue;
    }
    out += lines[i];
    out += '\n';
  }
  return out;
}

// `no_match` is the error when no stanza is for the identity given.
VaultError from_open_failure(const AgeError& e, VaultError no_match, std::string_view file_name) {
  // Just a missing match depends on what the user supplied, so the caller names that error; other
  // failures mean the file itself is bad and keep the age reason.
  if (e.kind == AgeFailure::noMatch) return no_match;
  return base::damaged_error(file_name, e.text);
}

}  // namespace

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

// A 74-character text gives 11 groups: the 16-character prefix, nine groups of 6 and a last one of
// 4. Each group is its own secure copy, because text is released on return.
PaperGroups paper_code_groups(const CodeKey& key) {
  SecureBytes text = code_text(key);
  std::string_view all = base::as_text(text);
  std::string_view rest = all;
  PaperGroups groups;
  if (all.substr(0, kSecretKeyPrefix.size()) == kSecretKeyPrefix) {
    groups.push_back(base::secure_copy(kSecretKeyPrefix));
    rest = all.substr(kSecretKeyPrefix.size());
  }
  for (std::size_t i = 0; i < rest.size(); i += 6) groups.push_back(base::secure_copy(rest.substr(i, 6)));
  return groups;
}

// All or nothing: one unreadable line rejects the file, since encrypting to the remaining
// recipients would silently shut one code out. An absent file, invalid UTF-8 and a file with only
// comments give the same error.
Result<std::vector<Recipient>> parse_recipients(std::optional<std::span<const std::uint8_t>> bytes) {
  auto none = [] { return base::fail(base::no_recipients_error()); };
  if (!bytes) return none();
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!base::is_valid_utf8(text)) return none();
  std::vector<Recipient> result;
  for (std::string_view line : split_lines(text)) {
    // Trimming comes before the comment test, so indented comments and blank-looking lines are
    // skipped too.
    line = base::trim_white_space(line);
    if (line.empty() || line[0] == '#') continue;
    auto r = parse_x25519_recipient(line);
    if (!r) return none();
    result.push_back(*r);
  }
  if (result.empty()) return none();
  return result;
}

// Puts the new daily recipient on top and relabels the old "# daily" line, so the old recipient
// below it stays readable during the change. A pair already marked as being replaced is dropped:
// with B current and A being replaced, adding C leaves C current and B being replaced.
std::string add_new_daily_recipient(std::string_view old_text, const Recipient& new_daily) {
  std::vector<std::string_view> lines = split_lines(old_text);
  std::string out;
  // One change adds about 88 bytes: 8 for the marker line, 63 for the recipient line, 16 for the
  // longer old marker and perhaps a final line feed.
  out.reserve(old_text.size() + 128);
  out += kDailyLine;
  out += '\n';
  out += new_daily.text();
  out += '\n';
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == kReplacedLine) {
      ++i;
      continue;
    }
    out += lines[i] == kDailyLine ? kReplacedLine : lines[i];
    out += '\n';
  }
  return out;
}

std::string drop_replaced_daily_recipient(std::string_view text) {
  // The extra byte is for a last line that came without its line feed.
  return write_lines(split_lines(text), text.size() + 1);
}

Status encrypt_to_recipients(std::span<const Recipient> recipients, std::span<const std::uint8_t> plain,
                             std::vector<std::uint8_t>& out) {
  auto done = encrypt_age(recipients, plain, out);
  if (!done) {
    // A failed call leaves the caller's buffer empty, so partial output cannot be taken for a
    // file.
    out.clear();
    return base::fail(base::encryption_error(done.error().text));
  }
  return {};
}

Result<std::unique_ptr<AgeReader>> decrypt_with_key(const CodeKey& key, std::span<const std::uint8_t> file,
                                                    std::string_view file_name) {
  // Opening settles whether the key fits. Damage in the payload shows up later, from the returned
  // reader's read calls, and not as an error here.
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
  // Sizing the buffer once also means the secret is not moved to new memory as it grows.
  plain.resize(file.size());  // the plaintext is always shorter than the file
  std::size_t used = 0;
  for (;;) {
    auto got = (*reader)->read(std::span<std::uint8_t>(plain.data() + used, plain.size() - used));
    // Payload damage surfaces here, after the password was accepted; the part already decrypted is
    // released and not returned.
    if (!got) return base::fail(base::damaged_error(file_name, got.error()));
    if (*got == 0) break;
    used += *got;
  }
  plain.resize(used);
  return plain;
}

Status check_password_length(std::string_view password) {
  // Counts characters, so eleven two-byte letters are 11 and not 22; a password that is not valid
  // UTF-8 is counted in bytes.
  std::size_t count = base::is_valid_utf8(password) ? base::count_code_points(password) : password.size();
  if (count < kMinimumPasswordLength) return base::fail(base::password_too_short_error(kMinimumPasswordLength));
  return {};
}

Status write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                             std::string_view display_name) {
  return write_file_atomically(platform::real_file_system(), target, bytes, display_name);
}

Status write_file_atomically(platform::FileSystem& fs, const std::filesystem::path& target,
                             std::span<const std::uint8_t> bytes, std::string_view display_name) {
  if (auto w = fs.write_atomically(target, bytes); !w) return base::fail(base::io_error(display_name, w.error()));
  return {};
}

// The password is checked before the costly encryption, and the new file is decrypted and compared
// before the old one is replaced. If a step before the write fails, the existing unlock file is
// untouched.
Status write_unlock_file(const std::filesystem::path& folder, const CodeKey& daily, std::string_view password,
                         platform::FileSystem& fs) {
  if (auto ok = check_password_length(password); !ok) return ok;
  SecureBytes plain = code_text(daily);
  plain.push_back('\n');
  std::vector<std::uint8_t> file;
  if (auto enc = encrypt_with_password(password, plain, file); !enc) return enc;
  {
    // The inner scope releases this second copy of the code before the write.
    auto back = decrypt_with_password(password, file, kUnlockFileName);
    if (!back) return base::fail(std::move(back.error()));
    if (*back != plain) return base::fail(base::read_back_failed_error(kUnlockFileName));
  }
  return write_file_atomically(fs, folder / std::string(kUnlockFileName), file, kUnlockFileName);
}

Result<CodeKey> open_unlock_file(const std::filesystem::path& folder, std::string_view password,
                                 platform::FileSystem& fs) {
  auto bytes = fs.read(folder / std::string(kUnlockFileName));
  if (!bytes) return base::fail(base::io_error(kUnlockFileName, bytes.error()));
  auto plain = decrypt_with_password(password, *bytes, kUnlockFileName);
  if (!plain) return base::fail(std::move(plain.error()));
  std::string_view text = base::as_text(*plain);
  // Tested before parsing so that the error can give the byte position; parse_code would merely
  // report an invalid code.
  if (auto bad = base::first_invalid_utf8(text))
    return base::fail(base::damaged_error(
        kUnlockFileName, "invalid UTF-8 sequence at byte " + std::to_string(*bad)));
  auto key = parse_code(text);
  // The password was right, so a text that does not parse is a fault of the file and not the
  // user's typing; the invalid-code error is replaced for that reason.
  if (!key) return base::fail(base::damaged_error(kUnlockFileName, "it holds no code"));
  return std::move(*key);
}

Status remove_unlock_file(const std::filesystem::path& folder, platform::FileSystem& fs) {
  auto removed = fs.remove(folder / std::string(kUnlockFileName));
  if (!removed) return base::fail(base::io_error(kUnlockFileName, removed.error()));
  return {};
}

}  // namespace quen::codes
