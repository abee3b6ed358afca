// Exchange archives of a vault of 10,000 records and 200 pictures, side by
// side with the outside tools doing the same work on the same content:
//   export:  export_vault_archive (stream, flush, read back, digest, checksum
//            file, audit entry) beside
//            tar -c | age -e > f && sync f && age -d f > /dev/null && sha256sum f
//   (and the archive alone, without the audit entry's save of the vault file)
//   check:   check_archives beside sha256sum f && age -d f | tar -t > /dev/null
// Each run of ours is followed by one of the tools; the ratios are of the
// medians of the runs taken in turn. The peak memory of one export
// (VmHWM reset through /proc/self/clear_refs just before) is reported beside
// the plain size of the file map and of the largest picture.
//
// The data folder is made under $QUEN_BENCH_DIR (default: the temp folder).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/audit/audit.h"
#include "core/codes/codes.h"
#include "core/open_vault/open_vault.h"
#include "core/exchange/check.h"
#include "core/exchange/export.h"
#include "core/setup/vault_folder.h"
#include "core/vault/folder_store.h"
#include "core/vault/runners.h"
#include "core/vault/transaction.h"

namespace {

using quen::bench::median;
using quen::bench::seconds_since;

namespace fs = std::filesystem;
using namespace quen;

constexpr int kRecords = 10000;
constexpr int kPictures = 200;
constexpr std::size_t kPictureSize = 300 * 1024;

int run(const std::string& command) { return std::system(command.c_str()); }
std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

struct Fixture {
  fs::path scratch, data, tree, identity;
  codes::CodeKey daily = codes::new_code();
  codes::CodeKey paper = codes::new_code();
  std::shared_ptr<base::FixedClock> clock;
  std::optional<open_vault::OpenVault> open;
  std::size_t plain_size = 0;
  int day = 0;

  Fixture() {
    const char* base = std::getenv("QUEN_BENCH_DIR");
    const fs::path root = base ? fs::path(base) : fs::temp_directory_path();
    std::string templ = (root / "quen-bench-exchange-XXXXXX").string();
    scratch = ::mkdtemp(templ.data());
    data = scratch / "data";
    tree = scratch / "tree";
    identity = scratch / "key.txt";
    auto text = codes::code_text(daily);
    std::ofstream(identity, std::ios::binary).write(reinterpret_cast<const char*>(text.data()),
                                                    static_cast<std::streamsize>(text.size()));
    clock = std::make_shared<base::FixedClock>(base::WallTime{std::chrono::sys_days{std::chrono::year{2026} / 1 / 1}});
    if (!setup::create_vault_folder(data, daily, paper)) std::abort();
    auto store = vault::FolderStore::open(data, codes::CodeKey(daily.bytes()));
    if (!store) std::abort();
    auto opened = open_vault::OpenVault::open(std::move(*store), clock);
    if (!opened || !opened->vault.is_loaded()) std::abort();
    open.emplace(std::move(*opened));
    std::mt19937_64 rng(2026);
    auto saved = vault::transact(*open->vault.store, open->vault.loaded_state(),
                                 [&](vault::Transaction& tx) -> base::Result<vault::Nothing> {
                                   for (int i = 0; i < kRecords; ++i) {
                                     const std::string id = bench::record_id(i);
                                     if (auto st = vault::stage_write(tx, "records/myself/" + id + ".md",
                                                                      base::secure_copy(bench::note_text(id, "A line of the note")));
                                         !st)
                                       return base::fail(st.error());
                                   }
                                   for (int i = 0; i < kPictures; ++i) {
                                     base::SecureBytes picture(kPictureSize);
                                     for (auto& b : picture) b = static_cast<std::uint8_t>(rng());
                                     const std::string id = bench::record_id(i);
                                     if (auto st = vault::stage_attachment(tx, id, id + ".jpg", std::move(picture)); !st)
                                       return base::fail(st.error());
                                   }
                                   if (auto st = audit::append_audit_entry(tx, *clock, "import"); !st)
                                     return base::fail(st.error());
                                   return vault::Nothing{};
                                 });
    if (!saved) std::abort();
    for (const auto& [path, bytes] : open->vault.loaded->files) plain_size += bytes.size();
    // The same content as plain files, for the tools.
    for (const auto& [path, bytes] : open->vault.loaded->files) {
      if (path == "app/recipients.txt" || path == "app/attachments.json") continue;
      fs::create_directories((tree / path).parent_path());
      std::ofstream(tree / path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (const auto* a : vault::list_attachment_files(open->vault)) {
      auto plain = open->vault.store->read_attachment(*a);
      if (!plain) std::abort();
      fs::create_directories((tree / a->entry.view()).parent_path());
      std::ofstream(tree / a->entry.view(), std::ios::binary)
          .write(reinterpret_cast<const char*>(plain->data()), static_cast<std::streamsize>(plain->size()));
    }
  }
  ~Fixture() {
    open.reset();
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }
  // Each export goes to a fresh folder (one archive per day and folder).
  fs::path next_folder() { return scratch / ("out-" + std::to_string(day++)); }
  index::MutableBorrowedVault parts() { return open->borrow(); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

fs::path g_archive;

// The tools' export: tar -c | age -e > f && sync f && age -d f && sha256sum f.
double tools_export(Fixture& f) {
  const std::string recipient = codes::code_recipient(f.daily).text();
  const fs::path out = f.scratch / "tools.tar.age";
  auto t0 = std::chrono::steady_clock::now();
  if (run("cd " + q(f.tree) + " && tar --format=ustar -cf - * | age -r " + recipient + " -o " + q(out) +
          " && sync " + q(out) + " && age -d -i " + q(f.identity) + " " + q(out) + " > /dev/null && sha256sum " +
          q(out) + " > /dev/null") != 0)
    std::abort();
  const double took = seconds_since(t0);
  fs::remove(out);
  return took;
}

// The tools' check: sha256sum f && age -d f | tar -t.
double tools_check(Fixture& f) {
  auto t0 = std::chrono::steady_clock::now();
  if (run("sha256sum " + q(g_archive) + " > /dev/null && age -d -i " + q(f.identity) + " " + q(g_archive) +
          " | tar -tf - > /dev/null") != 0)
    std::abort();
  return seconds_since(t0);
}

// Ours and the tools' times (medians of the runs taken in turn) and their ratio.
void report(benchmark::State& state, const char* name, const std::vector<double>& ours,
            const std::vector<double>& tools) {
  state.counters[std::string(name) + "_ms"] = median(ours) * 1e3;
  state.counters["tools_ms"] = median(tools) * 1e3;
  if (median(tools) > 0) state.counters[std::string(name) + "_over_tools"] = median(ours) / median(tools);
}

// The archive alone, without the audit entry's save of the vault file: the
// stream into a file, its flush, the read-back digests and the file digest,
// the work the tools' line does.
void BM_ExportArchiveOnly(benchmark::State& state) {
  Fixture& f = fixture();
  vault::RealFileSystem fs;
  auto recipients = exchange::read_recipient_list(f.open->vault.loaded->files);
  if (!recipients) std::abort();
  const fs::path out = f.scratch / "only.tar.age";
  std::vector<double> ours, tools;
  long peak = 0, before = 0;
  for (auto _ : state) {
    ::malloc_trim(0);  // freed memory back first, so the peak counts what this call holds
    std::ofstream("/proc/self/clear_refs") << "5";
    before = bench::status_kib("VmRSS:");
    auto t0 = std::chrono::steady_clock::now();
    {
      auto writer = fs.open_writer(out);
      if (!writer) std::abort();
      auto written = exchange::encrypt_vault_archive(*recipients, **writer, f.open->vault);
      if (!written || !(*writer)->sync()) std::abort();
      writer->reset();
      auto back = exchange::read_back_archive(fs, out, f.daily, "only");
      if (!back || back->members != *written || !back->file_digest) std::abort();
    }
    ours.push_back(seconds_since(t0));
    peak = std::max(peak, bench::status_kib("VmHWM:"));
    state.PauseTiming();
    tools.push_back(tools_export(f));
    state.ResumeTiming();
  }
  report(state, "archive_only", ours, tools);
  state.counters["peak_over_rss_MiB"] = static_cast<double>(peak - before) / 1024.0;
}
BENCHMARK(BM_ExportArchiveOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Export(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<double> ours, tools;
  long peak = 0, before = 0;
  for (auto _ : state) {
    const fs::path out = f.next_folder();
    ::malloc_trim(0);  // freed memory back first, so the peak counts what this call holds
    std::ofstream("/proc/self/clear_refs") << "5";
    before = bench::status_kib("VmRSS:");
    auto t0 = std::chrono::steady_clock::now();
    auto exported = exchange::export_vault_archive(f.parts(), out);
    ours.push_back(seconds_since(t0));
    peak = std::max(peak, bench::status_kib("VmHWM:"));
    if (!exported) std::abort();
    g_archive = out / exported->files[0];
    state.PauseTiming();
    tools.push_back(tools_export(f));
    state.ResumeTiming();
  }
  report(state, "export", ours, tools);
  state.counters["peak_over_rss_MiB"] = static_cast<double>(peak - before) / 1024.0;
  state.counters["file_map_MiB"] = static_cast<double>(f.plain_size) / (1024.0 * 1024.0);
  state.counters["picture_MiB"] = static_cast<double>(kPictureSize) / (1024.0 * 1024.0);
  state.counters["archive_MiB"] = static_cast<double>(fs::file_size(g_archive)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Check(benchmark::State& state) {
  Fixture& f = fixture();
  auto found = exchange::find_archives(g_archive.parent_path());
  if (!found) std::abort();
  std::vector<double> ours, tools;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto checked = exchange::check_archives(*found, f.paper);
    ours.push_back(seconds_since(t0));
    if (!checked || (*checked)[0].records != kRecords) std::abort();
    state.PauseTiming();
    tools.push_back(tools_check(f));
    state.ResumeTiming();
  }
  report(state, "check", ours, tools);
}
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
