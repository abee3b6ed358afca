#pragma once
// Helpers shared by this folder's tests: temporary folders, whole-file I/O,
// running the age tools and driving their passphrase prompt through a
// pseudo-terminal. Test-only; not part of the library.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/byte_reader.h"
#include "core/base/random.h"
#include "core/base/test_support.h"
#include "core/base/secure_bytes.h"
#include "core/codes/age_header.h"
#include "core/codes/code_key.h"

namespace quen::codes::testing {

using test_support::read_bytes;
using test_support::run;
using test_support::shell_quote;
using test_support::TempDir;
using test_support::write_bytes;

// Runs argv under a new pseudo-terminal; each time the terminal output shows
// `prompt` (counted from the last answer), types `answer` and a line end.
// Returns the exit status, or -1 on a failure or after 60 s.
inline int run_with_terminal(const std::vector<std::string>& argv, const std::string& prompt,
                             const std::string& answer, int answers) {
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  std::string seen;
  int given = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    pollfd pfd{master, POLLIN, 0};
    int ready = ::poll(&pfd, 1, 100);
    if (ready > 0) {
      char buf[512];
      ssize_t n = ::read(master, buf, sizeof buf);  // not a file: the pty
      if (n <= 0) break;  // the child closed the terminal
      seen.append(buf, static_cast<std::size_t>(n));
      if (given < answers && seen.find(prompt) != std::string::npos) {
        std::string line = answer + "\r";
        if (::write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;  // not a file: the pty
        seen.clear();
        ++given;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads a reader to its end in pieces of `step` bytes; false on a read error.
inline bool read_all(base::ByteReader& reader, base::SecureBytes& out, std::size_t step = 7000,
                     std::string* error = nullptr) {
  std::vector<std::uint8_t> buf(step);
  for (;;) {
    auto got = reader.read(buf);
    if (!got) {
      if (error) *error = got.error();
      return false;
    }
    if (*got == 0) return true;
    std::size_t used = out.size();
    if (out.capacity() < used + *got) out.reserve(2 * (used + *got));
    out.resize(used + *got);
    std::memcpy(out.data() + used, buf.data(), *got);
  }
}

inline std::vector<std::uint8_t> pseudo_random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(gen());
  return out;
}

// A reader that hands out at most `step` bytes per call (as a pipe might).
using TrickleReader = test_support::ChunkReader;

// ---- small shared helpers of this folder's tests ----

inline std::vector<std::uint8_t> range_bytes(int from, int to) {
  std::vector<std::uint8_t> out;
  for (int i = from; i <= to; ++i) out.push_back(static_cast<std::uint8_t>(i));
  return out;
}

inline std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

inline std::span<const std::uint8_t> span_of(std::string_view s) { return base::as_bytes(s); }

inline base::RandomSource fixed_random(std::uint8_t start) {
  return [start](std::span<std::uint8_t> out) {
    std::uint8_t v = start;
    for (auto& b : out) b = v++;
  };
}

inline std::string text_of(const base::SecureBytes& b) { return std::string(base::as_text(b)); }

inline CodeKey key_of(std::uint8_t fill) {
  std::vector<std::uint8_t> s(32, fill);
  return CodeKey(std::span<const std::uint8_t, 32>(s.data(), 32));
}

// Payload sizes around the chunk boundaries.
inline constexpr std::size_t kSizes[] = {0, 1, 65535, 65536, 65537, 2 * 65536, 3 * 1024 * 1024 + 5};

// Keeps scrypt cheap in a test's own round trips.
class LowWorkFactor : public ::testing::Test {
 protected:
  void SetUp() override { old_ = set_scrypt_write_log_n_for_tests(10); }
  void TearDown() override { set_scrypt_write_log_n_for_tests(old_); }
  int old_ = 0;
};

}  // namespace quen::codes::testing
