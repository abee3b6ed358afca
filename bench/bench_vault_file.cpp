// Load and save of a 50 MiB vault (about 10,000 small files), side by side
// with the outside tools on the same data:
//   load  vs  age -d -i key vault.tar.age | tar -x -C <folder under /dev/shm>
//   save  vs  tar -c | age -e -r <recipient> -o f, sync f, then age -d f (the
//             same durable, verified write)
// each on its own, and interleaved (one of each per iteration) with the ratio
// of their times as a counter.
// Peak memory of a save is measured in a child process: the peak resident
// size is reset (/proc/self/clear_refs) once the vault is in memory, and the
// growth of VmHWM over the save is reported against the plain vault size.
//
// The data folder is made under $QUEN_BENCH_DIR (default: the temp folder);
// the tools' unpacked tree and extraction go under /dev/shm.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/base/sha256.h"
#include "core/codes/codes.h"
#include "core/vault/folder_store.h"

namespace {

namespace fs = std::filesystem;
using namespace quen;

constexpr std::size_t kFiles = 10000;
constexpr std::size_t kTotal = 50u << 20;

fs::path make_dir(const fs::path& under, const char* name) {
  std::string templ = (under / name).string() + "-XXXXXX";
  char* made = ::mkdtemp(templ.data());
  if (made == nullptr) std::abort();
  return made;
}

void write_file(const fs::path& p, std::span<const std::uint8_t> bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int run(const std::string& command) { return std::system(command.c_str()); }

struct Fixture {
  fs::path data;    // the data folder
  fs::path tree;    // the same files unpacked, for the tools (tmpfs)
  fs::path scratch; // tools' outputs (beside the data folder)
  fs::path identity;
  std::string recipient;
  codes::CodeKey key = codes::new_code();
  std::map<std::string, std::vector<std::uint8_t>> content;
  std::vector<vault::SaveItem> items;
  std::size_t plain_size = 0;
  std::unique_ptr<vault::FolderStore> store;
  std::string revision;

  Fixture() {
    const char* base = std::getenv("QUEN_BENCH_DIR");
    fs::path root = base ? fs::path(base) : fs::temp_directory_path();
    data = make_dir(root, "quen-bench-data");
    scratch = make_dir(root, "quen-bench-tools");
    tree = make_dir("/dev/shm", "quen-bench-tree");
    recipient = codes::code_recipient(key).text();
    identity = scratch / "key.txt";
    auto text = codes::code_text(key);
    write_file(identity, text);

    std::mt19937 random(5);
    std::string recipients = "# daily\n" + recipient + "\n";
    content["VAULT.md"] = std::vector<std::uint8_t>({'#', ' ', 'V', '\n'});
    content["app/recipients.txt"] = std::vector<std::uint8_t>(recipients.begin(), recipients.end());
    const std::size_t each = kTotal / kFiles;
    for (std::size_t i = 0; i < kFiles; ++i) {
      std::string path = "records/area" + std::to_string(i % 12) + "/" + std::to_string(100000 + i) + ".md";
      std::vector<std::uint8_t> bytes(each / 2 + random() % each);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(' ' + random() % 90);
      content[path] = std::move(bytes);
    }
    for (const auto& [path, bytes] : content) {
      items.push_back(vault::SaveItem{path, bytes});
      plain_size += bytes.size();
      fs::create_directories((tree / path).parent_path());
      write_file(tree / path, bytes);
    }
    // The first vault file, as set-up writes it.
    auto plain = formats::tar_of_entries(items);
    std::vector<std::uint8_t> cipher;
    auto recipients_list = codes::parse_recipients(std::span<const std::uint8_t>(content["app/recipients.txt"]));
    if (!plain || !recipients_list || !codes::encrypt_to_recipients(*recipients_list, *plain, cipher)) std::abort();
    write_file(data / "vault.tar.age", cipher);
    revision = base::sha256_hex(cipher);
    auto opened = vault::FolderStore::open(data, key);
    if (!opened) std::abort();
    store = std::move(*opened);
  }
  ~Fixture() {
    store.reset();
    std::error_code ec;
    fs::remove_all(data, ec);
    fs::remove_all(scratch, ec);
    fs::remove_all(tree, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_LoadVault(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto loaded = f.store->load();
    if (!loaded || !loaded->has_value()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.plain_size));
}

void BM_LoadTools(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    fs::path out = make_dir("/dev/shm", "quen-bench-x");
    state.ResumeTiming();
    int rc = run("age -d -i '" + f.identity.string() + "' '" + (f.data / "vault.tar.age").string() +
                 "' | tar -x -C '" + out.string() + "'");
    state.PauseTiming();
    if (rc != 0) state.SkipWithError("tools failed");
    fs::remove_all(out);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.plain_size));
}

void BM_SaveVault(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto saved = f.store->save(f.items, f.revision, false);
    if (!saved) {
      state.SkipWithError("save failed");
      break;
    }
    f.revision = *saved;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.plain_size));
}

void BM_SaveTools(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string out = (f.scratch / "tools.tar.age").string();
  for (auto _ : state) {
    int rc = run("tar -c -C '" + f.tree.string() + "' . | age -e -r " + f.recipient + " -o '" + out +
                 "' && sync '" + out + "' && age -d -i '" + f.identity.string() + "' '" + out + "' > /dev/null");
    if (rc != 0) state.SkipWithError("tools failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.plain_size));
}

// Our save and the tools' round trip side by side in each iteration, so that
// both meet the same load of the machine and the same state of the disk; the
// ratio of the summed times is reported. The same for load.
void BM_SaveAgainstToolsInterleaved(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string out = (f.scratch / "tools.tar.age").string();
  const std::string tools = "tar -c -C '" + f.tree.string() + "' . | age -e -r " + f.recipient + " -o '" + out +
                            "' && sync '" + out + "' && age -d -i '" + f.identity.string() + "' '" + out +
                            "' > /dev/null";
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto saved = f.store->save(f.items, f.revision, false);
    auto t1 = std::chrono::steady_clock::now();
    int rc = run(tools);
    auto t2 = std::chrono::steady_clock::now();
    if (!saved || rc != 0) {
      state.SkipWithError("save or tools failed");
      break;
    }
    f.revision = *saved;
    ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
    theirs += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["save_ms"] = ours / n;
  state.counters["tools_ms"] = theirs / n;
  state.counters["save_x_tools"] = ours / theirs;
}

void BM_LoadAgainstToolsInterleaved(benchmark::State& state) {
  Fixture& f = fixture();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::path out = make_dir("/dev/shm", "quen-bench-x");
    const std::string tools = "age -d -i '" + f.identity.string() + "' '" + (f.data / "vault.tar.age").string() +
                              "' | tar -x -C '" + out.string() + "'";
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    auto loaded = f.store->load();
    auto t1 = std::chrono::steady_clock::now();
    int rc = run(tools);
    auto t2 = std::chrono::steady_clock::now();
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
    if (!loaded || !loaded->has_value() || rc != 0) {
      state.SkipWithError("load or tools failed");
      break;
    }
    ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
    theirs += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["load_ms"] = ours / n;
  state.counters["tools_ms"] = theirs / n;
  state.counters["load_x_tools"] = ours / theirs;
}

using bench::status_kib;

// One save in a child; reports the growth of the peak resident size over it.
void BM_SavePeakMemory(benchmark::State& state) {
  Fixture& f = fixture();
  double growth_kib = 0;
  for (auto _ : state) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) std::abort();
    pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_fds[0]);
      { std::ofstream("/proc/self/clear_refs") << "5"; }  // the peak starts again from here
      long before = status_kib("VmHWM:");
      auto saved = f.store->save(f.items, f.revision, false);
      long after = status_kib("VmHWM:");
      long growth = saved ? after - before : -1;
      if (::write(pipe_fds[1], &growth, sizeof growth) != sizeof growth) ::_exit(2);  // not a file: pipe to the parent
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    long growth = -1;
    if (::read(pipe_fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;  // not a file: pipe from the child
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (growth < 0) state.SkipWithError("child save failed");
    growth_kib = static_cast<double>(growth);
    // The child's save replaced the file: take up its revision.
    std::ifstream in(f.data / "vault.tar.age", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    f.revision = base::sha256_hex(bytes);
  }
  state.counters["peak_growth_MiB"] = growth_kib / 1024.0;
  state.counters["plain_MiB"] = static_cast<double>(f.plain_size) / (1 << 20);
  state.counters["growth_x_plain"] = growth_kib * 1024.0 / static_cast<double>(f.plain_size);
}

BENCHMARK(BM_LoadVault)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_LoadTools)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_SaveVault)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_SaveTools)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_SaveAgainstToolsInterleaved)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_LoadAgainstToolsInterleaved)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_SavePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
