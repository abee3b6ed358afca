// Opening a vault of 10,000 records: decrypt, unpack, parse and check every
// record, build the search index (OpenVault::open, with the folder store),
// side by side with the outside tools on the same file:
//   age -d -i key vault.tar.age | tar -x -C <folder under /dev/shm>
// The ratio open / tools is reported on the tools' line, from openings and
// tool runs taken in turn. The peak memory of one opening is measured in a
// freshly started process (VmHWM reset through /proc/self/clear_refs just
// before), against the plain size of the vault.
//
// The data folder is made under $QUEN_BENCH_DIR (default: the temp folder).
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/audit/audit.h"
#include "core/base/work_pool.h"
#include "core/codes/codes.h"
#include "core/open_vault/open_vault.h"
#include "core/records/render.h"
#include "core/setup/vault_folder.h"
#include "core/vault/folder_store.h"
#include "core/vault/runners.h"
#include "core/vault/transaction.h"

namespace {

using quen::bench::median;

namespace fs = std::filesystem;
using namespace quen;

constexpr std::size_t kRecords = 10000;

fs::path make_dir(const fs::path& under, const char* name) {
  std::string templ = (under / name).string() + "-XXXXXX";
  char* made = ::mkdtemp(templ.data());
  if (made == nullptr) std::abort();
  return made;
}

std::string make_id(std::size_t n) {
  static const char* alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::string id = "01J";
  for (int i = 0; i < 23; ++i) {
    id += alphabet[n % 32];
    n /= 32;
  }
  return id;
}

const char* kAreas[] = {"myself",  "people",         "projects",    "infrastructure", "accounts",   "documents",
                        "finances", "administration", "obligations", "procedures",     "wishes",     "legacy"};

// Words of 2 to 9 letters from a fixed syllable list, drawn with a skew so
// that some words are common and most are rare, as in real notes.
class Words {
 public:
  explicit Words(std::uint32_t seed) : rng_(seed) {
    static const char* syllables[] = {"ka", "ro", "mi", "ten", "sa", "lo", "ver", "an", "ді", "на", "gar", "den",
                                      "bank", "pro", "ment", "čo", "ša", "li", "vo", "re"};
    for (int i = 0; i < 12000; ++i) {
      std::string w;
      int parts = 1 + static_cast<int>(rng_() % 3);
      for (int p = 0; p < parts; ++p) w += syllables[rng_() % 20];
      lexicon_.push_back(std::move(w));
    }
  }
  std::string text(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
      if (i > 0) {
        unsigned r = rng_() % 16;
        s += r == 0 ? ".\n\n" : r == 1 ? ", " : " ";
      }
      s += word();
    }
    return s;
  }
  std::string word() {
    double u = std::uniform_real_distribution<double>(0, 1)(rng_);
    return lexicon_[static_cast<std::size_t>(u * u * u * static_cast<double>(lexicon_.size()))];
  }
  std::mt19937& rng() { return rng_; }

 private:
  std::mt19937 rng_;
  std::vector<std::string> lexicon_;
};

int run(const std::string& command) { return std::system(command.c_str()); }

struct Fixture {
  fs::path data;
  fs::path scratch;
  fs::path identity;
  codes::CodeKey daily = codes::new_code();
  codes::CodeKey paper = codes::new_code();
  std::shared_ptr<base::SystemClock> clock = std::make_shared<base::SystemClock>();
  std::size_t plain_size = 0;
  std::size_t problems = 0;

  Fixture() {
    const char* base = std::getenv("QUEN_BENCH_DIR");
    const fs::path root = base ? fs::path(base) : fs::temp_directory_path();
    scratch = make_dir(root, "quen-bench-open");
    data = scratch / "data";
    identity = scratch / "key.txt";
    {
      auto text = codes::code_text(daily);
      std::ofstream(identity, std::ios::binary).write(reinterpret_cast<const char*>(text.data()),
                                                      static_cast<std::streamsize>(text.size()));
    }
    if (!setup::create_vault_folder(data, daily, paper)) std::abort();

    save_records();
    quen::open_vault::OpenVault open = open_vault();
    if (open.status().records != kRecords) std::abort();
    for (const auto& [path, bytes] : open.vault.loaded->files) plain_size += bytes.size();
    for (const auto& entry : open.index.entries()) {
      problems += entry.record.problems.size();
      if (std::getenv("QUEN_BENCH_SHOW") && !entry.record.problems.empty()) {
        std::fprintf(stderr, "%s: %s\n", entry.record.source.c_str(), entry.record.problems[0].c_str());
      }
    }
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }

  // Every record in one transaction, saved through the folder store.
  void save_records() const {
    auto open = open_vault();
    const records::SchemaSet& schemas = open.schemas;
    Words words(2026);
    auto saved = vault::transact(
        *open.vault.store, open.vault.loaded_state(), [&](vault::Transaction& tx) -> base::Result<vault::Nothing> {
          for (std::size_t i = 0; i < kRecords; ++i) {
            const std::string id = make_id(i * 7919 + 17);
            const std::string area = kAreas[i % 12];
            records::FrontMatter meta = records::FrontMatter::object();
            meta["schema_version"] = 1;
            meta["id"] = id;
            meta["type"] = "note";
            meta["statement"] = "fact";
            meta["area"] = area;
            meta["title"] = words.text(3);
            meta["created"] = "2025-01-02";
            meta["last_verified"] = nullptr;
            meta["review_interval"] = "P1Y";
            meta["valid_from"] = i % 3 == 0 ? "unknown" : "2024-0" + std::to_string(1 + i % 9);
            meta["valid_until"] = nullptr;
            meta["superseded_by"] = nullptr;
            meta["do_not_touch"] = false;
            const std::string tag = words.word();
            std::string other = words.word();
            if (other == tag) other += "s";
            meta["tags"] = records::FrontMatter::array({tag, other});
            const std::string text =
                records::render_record(schemas, meta, words.text(80 + static_cast<int>(words.rng()() % 200)));
            if (auto st = vault::stage_write(tx, "records/" + area + "/" + id + ".md", base::secure_copy(text)); !st) {
              return base::fail(st.error());
            }
          }
          if (auto st = audit::append_audit_entry(tx, *clock, "import"); !st) return base::fail(st.error());
          return vault::Nothing{};
        });
    if (!saved) std::abort();
  }

  quen::open_vault::OpenVault open_vault() const {
    auto store = vault::FolderStore::open(data, codes::CodeKey(daily.bytes()));
    if (!store) std::abort();
    auto open = quen::open_vault::OpenVault::open(std::move(*store), clock);
    if (!open || !open->vault.is_loaded()) std::abort();
    return std::move(*open);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_OpenVault(benchmark::State& state) {
  Fixture& f = fixture();
  // Argument 0: the default work pool; 1: one worker (the serial path).
  quen::base::ScopedSharedWorkers pool(static_cast<std::size_t>(state.range(0)));
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    quen::open_vault::OpenVault open = f.open_vault();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(open);
    state.PauseTiming();
    {
      quen::open_vault::OpenVault gone = std::move(open);  // the drop (wiping) is not counted
    }
    state.ResumeTiming();
  }
  state.counters["open_ms"] = total / static_cast<double>(state.iterations()) * 1e3;
  state.counters["records"] = static_cast<double>(kRecords);
  state.counters["record_problems"] = static_cast<double>(f.problems);
  state.counters["plain_MiB"] = static_cast<double>(f.plain_size) / (1 << 20);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.plain_size));
}

// Decrypt and unpack only (the folder store's load with its attachment list).
void BM_LoadOnly(benchmark::State& state) {
  Fixture& f = fixture();
  auto store = vault::FolderStore::open(f.data, codes::CodeKey(f.daily.bytes()));
  if (!store) std::abort();
  for (auto _ : state) {
    auto loaded = vault::load_vault_contents(**store);
    if (!loaded || !*loaded) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded);
  }
}

// The other parts of an opening, one by one.
void BM_BuildSchemas(benchmark::State& state) {
  for (auto _ : state) {
    records::SchemaSet schemas = records::build_schema_set();
    benchmark::DoNotOptimize(schemas);
  }
}

void BM_IndexOnly(benchmark::State& state) {
  Fixture& f = fixture();
  // Argument 0: the default work pool; 1: one worker (the serial path).
  quen::base::ScopedSharedWorkers pool(static_cast<std::size_t>(state.range(0)));
  quen::open_vault::OpenVault open = f.open_vault();
  for (auto _ : state) {
    index::Index built = index::rebuild_index(open.vault.loaded->files, open.schemas);
    benchmark::DoNotOptimize(built);
    state.PauseTiming();
    { index::Index gone = std::move(built); }  // the drop (wiping) is not counted
    state.ResumeTiming();
  }
}

// The tools on the same file, each run next to one opening, so that both
// meet the same machine load: the ratio is of the two medians.
void BM_OpenWithTools(benchmark::State& state) {
  Fixture& f = fixture();
  // Argument 0: the default work pool; 1: one worker (the serial path).
  quen::base::ScopedSharedWorkers pool(static_cast<std::size_t>(state.range(0)));
  std::vector<double> tools_s;
  std::vector<double> open_s;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path out = make_dir("/dev/shm", "quen-bench-open-x");
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    int rc = run("age -d -i '" + f.identity.string() + "' '" + (f.data / "vault.tar.age").string() + "' | tar -x -C '" +
                 out.string() + "'");
    tools_s.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    state.PauseTiming();
    if (rc != 0) state.SkipWithError("tools failed");
    fs::remove_all(out);
    {
      auto o0 = std::chrono::steady_clock::now();
      quen::open_vault::OpenVault open = f.open_vault();
      open_s.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - o0).count());
      benchmark::DoNotOptimize(open);
    }
    state.ResumeTiming();
  }
  const double tools = median(tools_s);
  state.counters["tools_ms"] = tools * 1e3;
  state.counters["open_ms"] = median(open_s) * 1e3;
  if (tools > 0) state.counters["open_x_tools"] = median(open_s) / tools;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.plain_size));
}

using bench::status_kib;

// One opening in a freshly started process (this program again, run with
// --open-peak-child): the growth of its peak resident size over the opening
// (VmHWM reset through /proc/self/clear_refs just before), what it still
// holds after, and the time of that first, cold opening. A new process meets
// the heap as an unlock in a new program does, whatever the benchmarks
// before it left in this one. The daily code goes to the child through a
// pipe, never on its command line. Argument: the work pool's size in the
// child (0 the default, 1 one worker).
constexpr const char* kPeakChild = "--open-peak-child";

// Reads `size` bytes from a pipe; false when it closes or fails first.
bool read_all(int fd, void* into, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, static_cast<char*>(into) + got, size - got);  // not a file: a pipe
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

int open_peak_child(const char* data, int workers) {
  std::uint8_t key[codes::kX25519KeySize];
  if (!read_all(0, key, sizeof key)) return 2;
  codes::CodeKey daily{std::span<const std::uint8_t, codes::kX25519KeySize>(key)};
  base::wipe(key, sizeof key);
  quen::base::ScopedSharedWorkers pool(static_cast<std::size_t>(workers));
  auto store = vault::FolderStore::open(data, std::move(daily));
  if (!store) return 3;
  auto clock = std::make_shared<base::SystemClock>();
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  long numbers[3] = {-1, -1, -1};
  const long before = status_kib("VmHWM:");
  const long rss_before = status_kib("VmRSS:");
  const auto t0 = std::chrono::steady_clock::now();
  auto open = quen::open_vault::OpenVault::open(std::move(*store), clock);
  const auto took = std::chrono::steady_clock::now() - t0;
  if (!open || open->status().records != kRecords) return 4;
  numbers[0] = status_kib("VmHWM:") - before;
  numbers[1] = status_kib("VmRSS:") - rss_before;
  numbers[2] = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
  benchmark::DoNotOptimize(open);
  if (::write(1, numbers, sizeof numbers) != sizeof numbers) return 5;  // not a file: the pipe to the parent
  return 0;
}

void BM_OpenPeakMemory(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string workers = std::to_string(state.range(0));
  std::vector<double> growth_kib;
  std::vector<double> held_kib;
  std::vector<double> cold_ms;
  for (auto _ : state) {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) std::abort();
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
      const std::string data = f.data.string();
      ::execl("/proc/self/exe", "bench_open_vault", kPeakChild, data.c_str(), workers.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    const auto key = f.daily.bytes();
    const bool sent = ::write(to_child[1], key.data(), key.size()) ==  // not a file: the pipe to the child
                      static_cast<ssize_t>(key.size());
    ::close(to_child[1]);
    long numbers[3] = {-1, -1, -1};
    const bool got = read_all(from_child[0], numbers, sizeof numbers);
    ::close(from_child[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!sent || !got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("child open failed");
      break;
    }
    growth_kib.push_back(static_cast<double>(numbers[0]));
    held_kib.push_back(static_cast<double>(numbers[1]));
    cold_ms.push_back(static_cast<double>(numbers[2]) / 1e3);
  }
  if (growth_kib.empty()) return;
  const double growth = median(growth_kib);
  state.counters["cold_open_ms"] = median(cold_ms);
  state.counters["peak_growth_MiB"] = growth / 1024.0;
  state.counters["held_MiB"] = median(held_kib) / 1024.0;
  state.counters["plain_MiB"] = static_cast<double>(f.plain_size) / (1 << 20);
  state.counters["peak_x_plain"] = growth * 1024.0 / static_cast<double>(f.plain_size);
  state.counters["peak_x_plain_max"] =
      *std::max_element(growth_kib.begin(), growth_kib.end()) * 1024.0 / static_cast<double>(f.plain_size);
}

BENCHMARK(BM_OpenVault)->Arg(0)->Arg(1)->ArgName("workers")->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_BuildSchemas)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_IndexOnly)->Arg(0)->Arg(1)->ArgName("workers")->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_OpenWithTools)->Arg(0)->Arg(1)->ArgName("workers")->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_OpenPeakMemory)->Arg(0)->Arg(1)->ArgName("workers")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kPeakChild) == 0) return open_peak_child(argv[2], std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
