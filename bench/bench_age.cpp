// Encryption and decryption of a 64 MiB payload: our age code against the
// `age` tool on the same bytes (whole process for the tool, its output to
// /dev/null; our decryption pulls the file through a reader, as the vault does).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/byte_reader.h"
#include "core/codes/codes.h"

extern char** environ;

namespace {

using namespace quen::codes;
namespace fs = std::filesystem;

constexpr std::size_t kSize = 64u << 20;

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

// Pulls a file through read(2), as the vault's file reader does.
class FdReader final : public quen::base::ByteReader {
 public:
  explicit FdReader(const fs::path& p) : fd_(::open(p.c_str(), O_RDONLY)) {}
  ~FdReader() override { ::close(fd_); }
  quen::base::Expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
    ssize_t n = ::read(fd_, out.data(), out.size());
    if (n < 0) return quen::base::fail(std::string("read failed"));
    return static_cast<std::size_t>(n);
  }

 private:
  int fd_;
};

void BM_EncryptOurs(benchmark::State& state) {
  auto& s = setup();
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
  std::vector<std::uint8_t> buf(1 << 20);
  for (auto _ : state) {
    auto reader = decrypt_reader_with_key(s.key, std::make_unique<FdReader>(s.dir / "file.age"), "file.age");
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

}  // namespace

BENCHMARK(BM_EncryptOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncryptAgeTool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecryptOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecryptOursFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecryptAgeTool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
