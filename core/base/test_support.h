#pragma once
// Helpers shared by the test programs (never linked into the product): a
// temporary folder removed with its content, whole-file reads and writes, and
// running the real tools (age, tar) through the shell. Command lines are made
// only of the tests' own fixed texts and temporary paths.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/byte_reader.h"

namespace quen::test_support {

inline std::filesystem::path make_temp_dir(std::string_view prefix = "quen-test") {
  std::string templ = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  char* made = ::mkdtemp(templ.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

// A fresh temporary folder, removed with everything in it (permissions
// restored first, for tests that take them away).
struct TempDir {
  std::filesystem::path path = make_temp_dir();
  TempDir() = default;
  explicit TempDir(std::string_view prefix) : path(make_temp_dir(prefix)) {}
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// Whole-file reads. A file that cannot be opened throws, so a test that reads
// a missing fixture fails loudly instead of going on with empty bytes.
inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("test file cannot be read: " + p.string());
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("test file cannot be read: " + p.string());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// True when the tests run under continuous integration (CI=true), where a
// missing public test suite is a failure rather than a skip.
inline bool under_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

// The folder of the public test suites: $QUEN_FIXTURES_DIR when set, else
// ../shared/fixtures beside the source tree (the build's default).
inline std::filesystem::path fixtures_dir() {
  if (const char* dir = std::getenv("QUEN_FIXTURES_DIR"); dir != nullptr && *dir != '\0') return dir;
#ifdef QUEN_FIXTURES_DIR
  return QUEN_FIXTURES_DIR;
#else
  return "../shared/fixtures";
#endif
}

// Empty when the suite folder `name` exists under fixtures_dir(); otherwise
// the one message that names the missing folder.
inline std::string missing_fixtures(std::string_view name) {
  std::filesystem::path dir = fixtures_dir() / name;
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return {};
  return "public test suite not found at " + dir.string() +
         " (set QUEN_FIXTURES_DIR to the fixtures folder); skipped";
}

}  // namespace quen::test_support

// Skips the calling GoogleTest test when the public suite `name` is missing,
// or fails it under CI.
#define QUEN_REQUIRE_FIXTURES(name)                                              \
  do {                                                                           \
    std::string quen_missing_ = ::quen::test_support::missing_fixtures(name);    \
    if (!quen_missing_.empty()) {                                                \
      if (::quen::test_support::under_ci()) FAIL() << quen_missing_;             \
      GTEST_SKIP() << quen_missing_;                                             \
    }                                                                            \
  } while (0)

namespace quen::test_support {

inline void write_bytes(const std::filesystem::path& p, std::span<const std::uint8_t> bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Writes the text, creating missing parent folders.
inline void write_text(const std::filesystem::path& p, std::string_view text) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Runs a shell command line and returns its exit status (-1 if it did not exit).
inline int run(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a shell command line; its exit status and what it printed (standard
// output and error together).
inline std::pair<int, std::string> run_capture(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return {-1, ""};
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// A reader double that yields its bytes at most `chunk` at a time (as a pipe
// might) and, when `fail_at` is set, fails with `error` once that many bytes
// were given. The bytes must outlive the reader.
class ChunkReader final : public base::ByteReader {
 public:
  ChunkReader(std::span<const std::uint8_t> bytes, std::size_t chunk, std::optional<std::size_t> fail_at = std::nullopt,
              std::string error = "stream failed")
      : bytes_(bytes), chunk_(chunk), fail_at_(fail_at), error_(std::move(error)) {}
  ChunkReader(std::string_view bytes, std::size_t chunk, std::optional<std::size_t> fail_at = std::nullopt,
              std::string error = "stream failed")
      : ChunkReader(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), chunk, fail_at,
                    std::move(error)) {}
  base::Expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
    if (fail_at_ && pos_ >= *fail_at_) return base::fail(error_);
    std::size_t end = fail_at_ ? std::min(*fail_at_, bytes_.size()) : bytes_.size();
    std::size_t n = std::min({out.size(), chunk_, end - pos_});
    if (n > 0) std::memcpy(out.data(), bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  std::size_t position() const { return pos_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t chunk_;
  std::optional<std::size_t> fail_at_;
  std::string error_;
  std::size_t pos_ = 0;
};

// The same kinds, numbers, texts and key order in two front-matter values
// (records::FieldValue); floats compare by their text, `float_text(value)`.
template <class Value, class FloatText>
bool same_value(const Value& a, const Value& b, const FloatText& float_text) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
      if (x.key() != y.key() || !same_value(x.value(), y.value(), float_text)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_value(a[i], b[i], float_text)) return false;
    }
    return true;
  }
  if (a.is_number_float()) return float_text(a) == float_text(b);
  return a == b;
}

}  // namespace quen::test_support
