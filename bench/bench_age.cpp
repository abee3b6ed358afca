// Encryption and decryption of a 64 MiB payload: our age code against the
// `age` tool on the same bytes (whole process for the tool, its output to
// /dev/null; our decryption pulls the file through a reader, as the vault does).
// Ours runs with the default work pool (/0) and with one worker (/1).
// The unlock: our opening of an `unlock.age` that `age -p` wrote (scrypt at
// its default work factor, 18) against `age -d` of the same file, its
// passphrase typed at a pseudo-terminal.
//
// Ratios over three runs, each in random order:
//   bench_age --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/byte_reader.h"
#include "core/base/work_pool.h"
#include "core/codes/codes.h"

extern char** environ;

namespace {

using quen::bench::median;

using namespace quen::codes;
namespace fs = std::filesystem;

constexpr std::size_t kSize = 64u << 20;
constexpr std::string_view kPassword = "a passphrase for the bench";

// Runs argv under a new pseudo-terminal, typing `answer` and a line end at
// each of the first `answers` prompts ("passphrase" in the terminal output).
// Returns the exit status, or -1.
int run_with_terminal(std::vector<std::string> args, const std::string& answer, int answers) {
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  std::string seen;
  int given = 0;
  for (;;) {
    pollfd pfd{master, POLLIN, 0};
    if (::poll(&pfd, 1, 60000) <= 0) break;
    char buf[512];
    ssize_t n = ::read(master, buf, sizeof buf);  // not a file: the pty
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
    if (given < answers && seen.find("passphrase") != std::string::npos) {
      std::string line = answer + "\r";
      if (::write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;  // not a file: the pty
      seen.clear();
      ++given;
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Setup {
  fs::path dir;
  std::vector<std::uint8_t> plain;
  CodeKey key = new_code();
  Recipient recipient = code_recipient(key);
  std::vector<std::uint8_t> ours;  // our age file of `plain`
  Setup() {
    std::string templ = (fs::temp_directory_path() / "quen-bench-age-XXXXXX").string();
    dir = ::mkdtemp(templ.data());
    plain.resize(kSize);
    std::uint64_t x = 0x9e3779b97f4a7c15ull;
    for (auto& b : plain) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      b = static_cast<std::uint8_t>(x);
    }
    write(dir / "plain", plain);
    if (!encrypt_to_recipients(std::span<const Recipient>(&recipient, 1), plain, ours)) std::abort();
    write(dir / "file.age", ours);
    auto text = code_text(key);
    text.push_back('\n');
    write(dir / "identity", text);
    // The unlock file, as `age -p` writes it, of a code's text.
    write(dir / "code", text);
    fs::create_directory(dir / "folder");
    if (run_with_terminal({"age", "-p", "-o", (dir / "folder" / "unlock.age").string(), (dir / "code").string()},
                          std::string(kPassword), 2) != 0)
      std::abort();
  }
  ~Setup() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  template <class Bytes>
  static void write(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

int spawn_and_wait(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Pulls a file in large reads, as the vault's file reader does.
class FileReader final : public quen::base::ByteReader {
 public:
  explicit FileReader(const fs::path& p) : in_(p, std::ios::binary) {}
  quen::base::Expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
    in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (in_.bad()) return quen::base::fail(std::string("read failed"));
    return static_cast<std::size_t>(in_.gcount());
  }

 private:
  std::ifstream in_;
};

// The pool for a benchmark: its argument 0 is the default, 1 one worker.
quen::base::ScopedSharedWorkers pool_of(const benchmark::State& state) {
  return quen::base::ScopedSharedWorkers(static_cast<std::size_t>(state.range(0)));
}

void BM_EncryptOurs(benchmark::State& state) {
  auto& s = setup();
  auto pool = pool_of(state);
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    if (!encrypt_to_recipients(std::span<const Recipient>(&s.recipient, 1), s.plain, out)) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_EncryptAgeTool(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    if (spawn_and_wait({"age", "-e", "-r", s.recipient.text(), "-o", "/dev/null", (s.dir / "plain").string()}) != 0)
      state.SkipWithError("age failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_DecryptOurs(benchmark::State& state) {
  auto& s = setup();
  auto pool = pool_of(state);
  std::vector<std::uint8_t> buf(1 << 20);
  for (auto _ : state) {
    auto reader = decrypt_reader_with_key(s.key, std::make_unique<FileReader>(s.dir / "file.age"), "file.age");
    if (!reader) {
      state.SkipWithError("open failed");
      break;
    }
    std::size_t total = 0;
    for (;;) {
      auto got = (*reader)->read(buf);
      if (!got) {
        state.SkipWithError("read failed");
        break;
      }
      if (*got == 0) break;
      total += *got;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_DecryptOursFromMemory(benchmark::State& state) {
  auto& s = setup();
  std::vector<std::uint8_t> buf(1 << 20);
  for (auto _ : state) {
    auto reader = decrypt_with_key(s.key, s.ours, "file.age");
    if (!reader) {
      state.SkipWithError("open failed");
      break;
    }
    for (;;) {
      auto got = (*reader)->read(buf);
      if (!got || *got == 0) break;
    }
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_DecryptAgeTool(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    if (spawn_and_wait({"age", "-d", "-i", (s.dir / "identity").string(), "-o", "/dev/null",
                        (s.dir / "file.age").string()}) != 0)
      state.SkipWithError("age failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_UnlockOurs(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    auto key = open_unlock_file(s.dir / "folder", kPassword);
    if (!key) state.SkipWithError("unlock failed");
  }
}

void BM_UnlockAgeTool(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    if (run_with_terminal({"age", "-d", "-o", "/dev/null", (s.dir / "folder" / "unlock.age").string()},
                          std::string(kPassword), 1) != 0)
      state.SkipWithError("age failed");
  }
}

// Both unlocks in turn, so that they meet the same machine load; the ratio
// is of the two medians.
void BM_UnlockWithTool(benchmark::State& state) {
  auto& s = setup();
  std::vector<double> ours_s, tool_s;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto key = open_unlock_file(s.dir / "folder", kPassword);
    auto t1 = std::chrono::steady_clock::now();
    if (!key) state.SkipWithError("unlock failed");
    int rc = run_with_terminal({"age", "-d", "-o", "/dev/null", (s.dir / "folder" / "unlock.age").string()},
                               std::string(kPassword), 1);
    auto t2 = std::chrono::steady_clock::now();
    if (rc != 0) state.SkipWithError("age failed");
    ours_s.push_back(std::chrono::duration<double>(t1 - t0).count());
    tool_s.push_back(std::chrono::duration<double>(t2 - t1).count());
  }
  state.counters["ours_ms"] = median(ours_s) * 1e3;
  state.counters["tool_ms"] = median(tool_s) * 1e3;
  if (median(tool_s) > 0) state.counters["unlock_x_tool"] = median(ours_s) / median(tool_s);
}

}  // namespace

BENCHMARK(BM_EncryptOurs)->Arg(0)->Arg(1)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncryptAgeTool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecryptOurs)->Arg(0)->Arg(1)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecryptOursFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecryptAgeTool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnlockOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnlockAgeTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnlockWithTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
BENCHMARK_MAIN();
