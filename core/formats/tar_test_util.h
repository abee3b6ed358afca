/*
 * Builds tar archives block by block, reads them back through TarReader and runs shell commands
 * for comparison with GNU tar. An archive is a run of entries, each a header with its checksum set
 * plus padded content, closed by the end marker. A test that changes a finished header must call
 * fix_checksum again unless it wants a wrong checksum.
 */
#pragma once
// Test helpers: hand-made tar blocks, a chunking reader and a temporary
// folder with a way to run the system's GNU tar in it.
#include <gtest/gtest.h>

#include "core/base/test_support.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/byte_reader.h"
#include "core/formats/tar.h"

namespace quen::formats::testing_util {

// Fills from the last digit backwards, three bits a digit: octal(102, 4) gives 0146. A value too
// large for the digits loses its high bits.
inline std::string octal(std::uint64_t value, std::size_t digits) {
  std::string s(digits, '0');
  for (std::size_t i = digits; i-- > 0;) {
    s[i] = static_cast<char>('0' + (value & 7));
    value >>= 3;
  }
  return s;
}

// Recomputes the (unsigned) checksum of a 512-byte header.
inline void fix_checksum(std::string& h) {
  // The checksum field counts as eight spaces in its own sum. Six digits are enough: 512 bytes of
  // 255 sum to 130560, below 8^6 = 262144.
  h.replace(148, 8, "        ");
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  h.replace(148, 8, octal(sum, 6) + std::string("\0 ", 2));
}

// The literal is split so that the NUL and the two zeros are not read as one octal escape.
inline const std::string kUstarMagic("ustar\0" "00", 8);

// magic must be exactly 8 bytes and prefix must end within the block, or the header is no longer
// 512 bytes long. size is only what the header claims; no data is added.
inline std::string header_block(std::string name, char type, std::uint64_t size,
                                const std::string& magic = kUstarMagic, const std::string& prefix = "") {
  std::string h(512, '\0');
  h.replace(0, std::min<std::size_t>(name.size(), 100), name.substr(0, 100));
  h.replace(100, 8, std::string("0000644\0", 8));
  h.replace(108, 8, std::string("0000000\0", 8));
  h.replace(116, 8, std::string("0000000\0", 8));
  h.replace(124, 12, octal(size, 11) + std::string(1, '\0'));
  h.replace(136, 12, octal(0, 11) + std::string(1, '\0'));
  h[156] = type;
  h.replace(257, 8, magic);
  h.replace(345, prefix.size(), prefix);
  fix_checksum(h);
  return h;
}

inline std::string padded(std::string data) {
  data.resize((data.size() + 511) / 512 * 512, '\0');
  return data;
}

// One entry: a header for `content` and the padded content.
inline std::string entry(std::string name, char type, std::string content) {
  return header_block(std::move(name), type, content.size()) + padded(content);
}

inline std::string pax_record(std::string_view key, std::string_view value) {
  std::string body = " " + std::string(key) + "=" + std::string(value) + "\n";
  // The length counts its own digits, so it is searched for: for path=ab the body is 9 bytes, 10
  // fails because 2 + 9 = 11, and 11 holds.
  std::size_t len = body.size() + 1;
  while (std::to_string(len).size() + body.size() != len) ++len;
  return std::to_string(len) + body;
}

inline std::string end_marker() { return std::string(1024, '\0'); }

using test_support::ChunkReader;

using Files = std::vector<std::pair<std::string, std::string>>;

// files keeps what was read before a failure; error is empty when the reader reached the end.
struct ReadResult {
  Files files;
  std::optional<std::string> error;
};

inline ReadResult read_tar(base::ByteReader& in) {
  ReadResult result;
  TarReader reader(in);
  while (true) {
    auto next = reader.next();
    if (!next) {
      result.error = next.error();
      return result;
    }
    if (!*next) return result;
    result.files.emplace_back((*next)->path, std::string(base::as_text((*next)->bytes)));
  }
}

inline ReadResult read_tar(std::string_view bytes, std::size_t chunk = 1 << 20) {
  ChunkReader in(bytes, chunk);
  return read_tar(in);
}

inline std::string text_of(const base::SecureBytes& b) { return std::string(base::as_text(b)); }

using test_support::TempDir;

inline void write_file(const std::filesystem::path& p, std::string_view bytes) { test_support::write_text(p, bytes); }
inline std::string read_file(const std::filesystem::path& p) { return test_support::read_text(p); }

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a shell command in `dir` (all paths the tests pass are fixed texts in
// a temporary folder), capturing its output and error text.
inline CommandResult run_in(const std::filesystem::path& dir, const std::string& command) {
  std::string out = (dir / ".out").string(), err = (dir / ".err").string();
  // The redirections bind to the last part of the command, so one that redirects its own output
  // needs braces around it.
  std::string full = "cd '" + dir.string() + "' && " + command + " >'" + out + "' 2>'" + err + "'";
  CommandResult r;
  r.status = std::system(full.c_str());
  r.out = read_file(out);
  r.err = read_file(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

}  // namespace quen::formats::testing_util
