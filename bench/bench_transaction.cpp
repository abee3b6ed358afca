// The cost of the transaction machinery on top of the vault's verified save:
// committing a one-record change (with its audit entry) on a vault of 10,000
// records, against the plain save of the same content. Both write the whole
// vault file through the real disk (write beside, read back, previous copy,
// replace, folder flush); the difference is what staging, merging, applying
// and the audit entry add.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/audit/audit.h"
#include "core/codes/codes.h"
#include "core/vault/folder_store.h"
#include "core/vault/runners.h"
#include "core/formats/tar.h"

namespace {

using namespace quen;

constexpr int kRecords = 10000;

using bench::record_id;

std::string record_text(const std::string& id, int version) {
  return bench::note_text(id, "A line of the note's body, version " + std::to_string(version) + ", line");
}

// A data folder whose vault file holds 10,000 records, loaded.
struct BenchVault {
  std::filesystem::path folder;
  std::unique_ptr<vault::FolderStore> store;
  vault::LoadedVault loaded;
  base::SystemClock clock;

  BenchVault() {
    std::string templ = (std::filesystem::temp_directory_path() / "quen-bench-txn-XXXXXX").string();
    folder = ::mkdtemp(templ.data());
    codes::CodeKey key = codes::new_code();
    const std::string recipients = codes::code_recipient(key).text() + "\n";

    std::vector<std::pair<std::string, std::string>> files = {{"VAULT.md", "# Vault\n"},
                                                              {"app/recipients.txt", recipients}};
    for (int n = 0; n < kRecords; ++n) {
      const std::string id = record_id(n);
      files.emplace_back("records/myself/" + id + ".md", record_text(id, 0));
    }
    std::sort(files.begin(), files.end());
    std::vector<formats::TarItem> items;
    for (const auto& [path, text] : files) items.push_back({path, base::as_bytes(text)});
    auto plain = formats::tar_of_entries(items);
    std::vector<std::uint8_t> ciphertext;
    (void)codes::encrypt_to_recipients(*codes::parse_recipients(base::as_bytes(recipients)), *plain, ciphertext);
    std::ofstream(folder / "vault.tar.age", std::ios::binary)
        .write(reinterpret_cast<const char*>(ciphertext.data()), static_cast<std::streamsize>(ciphertext.size()));

    store = std::move(*vault::FolderStore::open(folder, std::move(key)));
    auto stored = store->load();
    loaded.revision = (*stored)->revision;
    loaded.files = std::move((*stored)->files);
  }
  ~BenchVault() {
    store.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

BenchVault& bench_vault();

// One record rewritten with its audit entry, committed: the change a record edit makes.
base::Result<vault::TransactionOutcome<vault::Nothing>> commit_one_change(BenchVault& v, const std::string& id,
                                                                           const std::string& path, int version) {
  return vault::transact(*v.store, &v.loaded, [&](vault::Transaction& tx) -> base::Result<vault::Nothing> {
    if (auto st = vault::stage_write(tx, path, base::secure_copy(record_text(id, version))); !st) {
      return base::fail(st.error());
    }
    if (auto st = audit::append_audit_entry(tx, v.clock, "update", {id, path, std::nullopt, std::nullopt, std::nullopt});
        !st) {
      return base::fail(st.error());
    }
    return vault::Nothing{};
  });
}

BenchVault& bench_vault() {
  static BenchVault v;
  return v;
}

void BM_PlainSave(benchmark::State& state) {
  BenchVault& v = bench_vault();
  for (auto _ : state) {
    const std::vector<vault::SaveItem> items = vault::merged_file_list(v.loaded.files, {});
    auto saved = v.store->save(items, v.loaded.revision, false);
    if (!saved) state.SkipWithError("save failed");
    v.loaded.revision = *saved;
  }
  state.counters["files"] = static_cast<double>(v.loaded.files.size());
}

void BM_CommitOneRecordChange(benchmark::State& state) {
  BenchVault& v = bench_vault();
  int version = 0;
  const std::string id = record_id(kRecords / 2);
  const std::string path = "records/myself/" + id + ".md";
  for (auto _ : state) {
    ++version;
    auto outcome = commit_one_change(v, id, path, version);
    if (!outcome) state.SkipWithError("commit failed");
  }
  state.counters["files"] = static_cast<double>(v.loaded.files.size());
}

// The two side by side in each iteration, so that both meet the same load
// of the machine and the disk: the counters give each one's mean time and
// the commit's time over the save's.
void BM_CommitAgainstSaveInterleaved(benchmark::State& state) {
  BenchVault& v = bench_vault();
  const std::string id = record_id(kRecords / 3);
  const std::string path = "records/myself/" + id + ".md";
  double save_seconds = 0, commit_seconds = 0;
  int version = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    {
      const std::vector<vault::SaveItem> items = vault::merged_file_list(v.loaded.files, {});
      auto saved = v.store->save(items, v.loaded.revision, false);
      if (!saved) state.SkipWithError("save failed");
      v.loaded.revision = *saved;
    }
    auto t1 = std::chrono::steady_clock::now();
    ++version;
    auto outcome = commit_one_change(v, id, path, version);
    if (!outcome) state.SkipWithError("commit failed");
    auto t2 = std::chrono::steady_clock::now();
    save_seconds += std::chrono::duration<double>(t1 - t0).count();
    commit_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["save_ms"] = save_seconds / n * 1000;
  state.counters["commit_ms"] = commit_seconds / n * 1000;
  state.counters["commit_over_save"] = commit_seconds / save_seconds;
}

// What the machinery does besides the save itself, for the same change:
// staging with the audit entry, the merged list in path order, the changed
// paths. (Applying moves one buffer into the map.)
void BM_MachineryWithoutSave(benchmark::State& state) {
  BenchVault& v = bench_vault();
  const std::string id = record_id(kRecords / 2);
  const std::string path = "records/myself/" + id + ".md";
  for (auto _ : state) {
    vault::Transaction tx(v.loaded.files, v.loaded.attachments);
    (void)vault::stage_write(tx, path, base::secure_copy(record_text(id, 1)));
    (void)audit::append_audit_entry(tx, v.clock, "update", {id, path, std::nullopt, std::nullopt, std::nullopt});
    auto items = vault::merged_file_list(v.loaded.files, tx.staged);
    std::inplace_merge(items.begin(), items.end() - 2, items.end(),
                       [](const vault::SaveItem& a, const vault::SaveItem& b) { return a.path < b.path; });
    auto changed = vault::staged_paths(tx.staged);
    benchmark::DoNotOptimize(items.data());
    benchmark::DoNotOptimize(changed.data());
  }
}

// Interleaved repetitions so that both see the same state of the disk.
BENCHMARK(BM_PlainSave)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3);
BENCHMARK(BM_CommitOneRecordChange)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3);
BENCHMARK(BM_CommitAgainstSaveInterleaved)->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(3);
BENCHMARK(BM_MachineryWithoutSave)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
