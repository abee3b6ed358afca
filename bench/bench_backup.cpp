// Making a backup of a vault of 10,000 records with 200 pictures
// (OpenVault::make_backup: copies, manifest, restore test, the verified save
// that records it), first into an empty place and then again into the same
// place (no attachment copy written), each side by side with the outside
// tools doing the same work:
//   cp of the set's files and of every attachment file, sync;
//   sha256sum of every copy;
//   age -d | tar -t of the vault copy and age -d of each picture copy;
//   tar -c | age -e of the vault's files and age -d of the result.
// For the second backup the tools hash the data folder's attachment files
// and the copies instead of copying them. Ratios are of the medians of
// runs taken in turn. The peak memory of one first backup is measured in a
// child process against the vault's plain size and the pictures' size. And
// restoring a set beside sha256sum, cp and sync of its files (named, and
// the plain sync of the whole machine).
//
// Everything is made under $QUEN_BENCH_DIR (default: the temp folder).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/audit/audit.h"
#include "core/backup/restore.h"
#include "core/codes/codes.h"
#include "core/open_vault/open_vault.h"
#include "core/setup/vault_folder.h"
#include "core/vault/folder_store.h"
#include "core/vault/runners.h"
#include "core/vault/transaction.h"

namespace {

using quen::bench::median;

namespace fs = std::filesystem;
using namespace quen;

constexpr int kRecords = 10000;
constexpr int kPictures = 200;
constexpr std::size_t kPictureSize = 100 * 1024;

fs::path make_dir(const fs::path& under, const char* name) {
  std::string templ = (under / name).string() + "-XXXXXX";
  char* made = ::mkdtemp(templ.data());
  if (made == nullptr) std::abort();
  return made;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

int run(const std::string& command) { return std::system(("set -e; " + command).c_str()); }

double seconds_of(const std::chrono::steady_clock::time_point& t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Fixture {
  fs::path scratch, data, identity, plain;
  codes::CodeKey daily = codes::new_code();
  codes::CodeKey paper = codes::new_code();
  std::shared_ptr<base::SystemClock> clock = std::make_shared<base::SystemClock>();
  std::optional<open_vault::OpenVault> open;
  std::size_t plain_size = 0;
  int places = 0;

  Fixture() {
    const char* base = std::getenv("QUEN_BENCH_DIR");
    scratch = make_dir(base ? fs::path(base) : fs::temp_directory_path(), "quen-bench-backup");
    data = scratch / "data";
    identity = scratch / "key.txt";
    plain = scratch / "plain";
    {
      auto text = codes::code_text(daily);
      std::ofstream(identity, std::ios::binary)
          .write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size()));
    }
    if (!setup::create_vault_folder(data, daily, paper)) std::abort();
    auto store = vault::FolderStore::open(data, codes::CodeKey(daily.bytes()));
    if (!store) std::abort();
    auto opened = open_vault::OpenVault::open(std::move(*store), clock);
    if (!opened) std::abort();
    open.emplace(std::move(*opened));
    std::mt19937 rng(2026);
    auto saved = vault::transact(
        *open->vault.store, open->vault.loaded_state(), [&](vault::Transaction& tx) -> base::Result<vault::Nothing> {
          for (int i = 0; i < kRecords; ++i) {
            const std::string id = bench::record_id(i);
            const std::string text = bench::note_text(id, "A line of the note about the garden and the house");
            if (auto st = vault::stage_write(tx, "records/myself/" + id + ".md", base::secure_copy(text)); !st) {
              return base::fail(st.error());
            }
          }
          for (int i = 0; i < kPictures; ++i) {
            base::SecureBytes picture(kPictureSize);
            for (auto& b : picture) b = static_cast<std::uint8_t>(rng());
            picture[0] = 0xFF, picture[1] = 0xD8, picture[2] = 0xFF;
            const std::string id = bench::record_id(100000 + i);
            if (auto st = vault::stage_attachment(tx, id, id + ".jpg", std::move(picture)); !st) {
              return base::fail(st.error());
            }
          }
          if (auto st = audit::append_audit_entry(tx, *clock, "import"); !st) return base::fail(st.error());
          return vault::Nothing{};
        });
    if (!saved) std::abort();
    for (const auto& [path, bytes] : open->vault.loaded->files) plain_size += bytes.size();
    fs::create_directories(plain);
    if (run("age -d -i " + quoted(identity) + " " + quoted(data / "vault.tar.age") + " | tar -x -C " +
            quoted(plain)) != 0) {
      std::abort();
    }
  }
  ~Fixture() {
    open.reset();
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }

  fs::path new_place() { return scratch / ("place-" + std::to_string(++places)); }

  // The tools doing the work of one backup into `place`; `second`: the
  // attachment copies are there already and are only hashed.
  std::string tools_script(const fs::path& place, bool second) const {
    const fs::path set = place / "set";
    const fs::path files = place / "files";
    const std::string key = quoted(identity);
    std::string recipients;
    for (const auto* code : {&daily, &paper}) recipients += " -r " + codes::code_recipient(*code).text();
    std::string s = "mkdir -p " + quoted(set) + " " + quoted(files) + "; cp " + quoted(data / "vault.tar.age") + " " +
                    quoted(data / "READ-ME-FIRST.txt") + " " + quoted(set) + "; ";
    if (second) {
      s += "sha256sum " + quoted(data / "files") + "/*.tar.age >/dev/null; ";
    } else {
      s += "cp " + quoted(data / "files") + "/*.tar.age " + quoted(files) + "; ";
    }
    s += "sync; sha256sum " + quoted(set) + "/* " + quoted(files) + "/* >/dev/null; ";
    s += "age -d -i " + key + " " + quoted(set / "vault.tar.age") + " | tar -t >/dev/null; ";
    s += "for f in " + quoted(files) + "/*; do age -d -i " + key + " \"$f\" >/dev/null; done; ";
    s += "tar -c -C " + quoted(plain) + " . | age -e" + recipients + " > " + quoted(place / "saved.age") + "; ";
    s += "age -d -i " + key + " " + quoted(place / "saved.age") + " >/dev/null";
    return s;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void report(benchmark::State& state, const std::vector<double>& ours, const std::vector<double>& tools) {
  state.counters["backup_ms"] = median(ours) * 1e3;
  state.counters["tools_ms"] = median(tools) * 1e3;
  if (median(tools) > 0) state.counters["backup_x_tools"] = median(ours) / median(tools);
  state.counters["plain_MiB"] = static_cast<double>(fixture().plain_size) / (1 << 20);
  state.counters["pictures_MiB"] = static_cast<double>(kPictures * kPictureSize) / (1 << 20);
}

void BM_FirstBackupWithTools(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<double> ours, tools;
  for (auto _ : state) {
    const fs::path place = f.new_place();
    auto t0 = std::chrono::steady_clock::now();
    auto made = f.open->make_backup(place);
    ours.push_back(seconds_of(t0));
    if (!made || !made->passed) state.SkipWithError("backup failed");
    state.PauseTiming();
    const fs::path by_tools = f.new_place();
    auto t1 = std::chrono::steady_clock::now();
    if (run(f.tools_script(by_tools, false)) != 0) state.SkipWithError("tools failed");
    tools.push_back(seconds_of(t1));
    fs::remove_all(place);
    fs::remove_all(by_tools);
    state.ResumeTiming();
  }
  report(state, ours, tools);
}

void BM_SecondBackupWithTools(benchmark::State& state) {
  Fixture& f = fixture();
  const fs::path place = f.new_place();
  if (!f.open->make_backup(place)) std::abort();
  const fs::path by_tools = f.new_place();
  if (run(f.tools_script(by_tools, false)) != 0) std::abort();
  std::vector<double> ours, tools;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto made = f.open->make_backup(place);
    ours.push_back(seconds_of(t0));
    if (!made || !made->passed) state.SkipWithError("backup failed");
    state.PauseTiming();
    fs::remove_all(by_tools / "set");
    auto t1 = std::chrono::steady_clock::now();
    if (run(f.tools_script(by_tools, true)) != 0) state.SkipWithError("tools failed");
    tools.push_back(seconds_of(t1));
    state.ResumeTiming();
  }
  report(state, ours, tools);
}

// Restoring the set of a first backup into a new folder, beside the tools
// doing the same: sha256sum of the set's files and copies, cp of them, then
// sync of each copy and of both folders, the durable work the restore does
// (tools_ms). Also beside plain sync in place of the named one
// (tools_sync_all_ms): it flushes the whole machine's unwritten data at once,
// so it depends on what else runs, and it is one flush, not one per file.
void BM_RestoreWithTools(benchmark::State& state) {
  Fixture& f = fixture();
  const fs::path place = f.new_place();
  auto made = f.open->make_backup(place);
  if (!made || !made->passed) std::abort();
  const fs::path set = fs::path(made->folder) / made->name;
  const fs::path copies = fs::path(made->folder) / "files";
  vault::RealFileSystem real;
  auto tools_script = [&](const fs::path& by_tools, bool sync_all) {
    std::string s = "sha256sum " + quoted(set) + "/* " + quoted(copies) + "/* >/dev/null; mkdir -p " +
                    quoted(by_tools / "files") + "; cp " + quoted(copies) + "/* " + quoted(by_tools / "files") +
                    "; cp " + quoted(set / "vault.tar.age") + " " + quoted(set / "READ-ME-FIRST.txt") + " " +
                    quoted(by_tools) + "; sync";
    if (!sync_all) {
      s += " " + quoted(by_tools / "files") + "/* " + quoted(by_tools / "vault.tar.age") + " " +
           quoted(by_tools / "READ-ME-FIRST.txt") + " " + quoted(by_tools / "files") + " " + quoted(by_tools);
    }
    return s;
  };
  std::vector<double> ours, tools, tools_sync_all;
  for (auto _ : state) {
    const fs::path target = f.new_place();
    auto t0 = std::chrono::steady_clock::now();
    if (!backup::restore_backup_set(real, set, target)) state.SkipWithError("restore failed");
    ours.push_back(seconds_of(t0));
    state.PauseTiming();
    for (bool sync_all : {false, true}) {
      const fs::path by_tools = f.new_place();
      auto t1 = std::chrono::steady_clock::now();
      if (run(tools_script(by_tools, sync_all)) != 0) state.SkipWithError("tools failed");
      (sync_all ? tools_sync_all : tools).push_back(seconds_of(t1));
      fs::remove_all(by_tools);
    }
    fs::remove_all(target);
    state.ResumeTiming();
  }
  state.counters["restore_ms"] = median(ours) * 1e3;
  state.counters["tools_ms"] = median(tools) * 1e3;
  state.counters["tools_sync_all_ms"] = median(tools_sync_all) * 1e3;
  if (median(tools) > 0) state.counters["restore_x_tools"] = median(ours) / median(tools);
  if (median(tools_sync_all) > 0) state.counters["restore_x_sync_all"] = median(ours) / median(tools_sync_all);
}

// One first backup in a child: the growth of its peak resident size.
void BM_BackupPeakMemory(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    const fs::path place = f.new_place();
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      ::malloc_trim(0);
      { std::ofstream("/proc/self/clear_refs") << "5"; }
      long growth = -1;
      const long before = bench::status_kib("VmHWM:");
      if (f.open->make_backup(place)) growth = bench::status_kib("VmHWM:") - before;
      if (::write(fds[1], &growth, sizeof growth) != sizeof growth) ::_exit(2);  // not a file: the pipe
      ::_exit(0);
    }
    ::close(fds[1]);
    long growth = -1;
    if (::read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;  // not a file: the pipe
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (growth < 0) state.SkipWithError("child backup failed");
    state.counters["peak_growth_MiB"] = static_cast<double>(growth) / 1024.0;
    state.counters["vault_file_MiB"] = static_cast<double>(fs::file_size(f.data / "vault.tar.age")) / (1 << 20);
    state.counters["plain_MiB"] = static_cast<double>(f.plain_size) / (1 << 20);
    std::error_code ec;
    fs::remove_all(place, ec);
  }
}

BENCHMARK(BM_FirstBackupWithTools)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SecondBackupWithTools)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RestoreWithTools)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BackupPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
