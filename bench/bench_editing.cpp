// One record update on a vault of 10,000 records, against the plain save of
// the same vault. The update does everything the command does below the
// command layer: load and hash the record, render and read it back, stage the
// history copy, the new file and the audit entry, the verified save, and the
// index refresh; the plain save only writes the same content through the
// store (write beside, read back, previous copy, replace, folder flush).
// The target: the update costs at most 1.2 times the plain save.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/codes/codes.h"
#include "core/editing/editing.h"
#include "core/index/refresh.h"
#include "core/records/schema.h"
#include "core/vault/folder_store.h"
#include "core/formats/tar.h"
#include "core/vault/vault.h"

namespace {

using namespace quen;

constexpr int kRecords = 10000;

using bench::record_id;

std::string record_text(const std::string& id) { return bench::note_text(id, "A line of the note's body, number"); }

// A data folder whose vault file holds 10,000 records, opened with its index.
struct BenchVault {
  std::filesystem::path folder;
  std::unique_ptr<vault::Vault> opened;
  index::Index index;
  records::SchemaSet schemas = records::build_schema_set();
  base::SystemClock clock;

  BenchVault() {
    std::string templ = (std::filesystem::temp_directory_path() / "quen-bench-edit-XXXXXX").string();
    folder = ::mkdtemp(templ.data());
    codes::CodeKey key = codes::new_code();
    const std::string recipients = codes::code_recipient(key).text() + "\n";
    std::vector<std::pair<std::string, std::string>> files = {{"VAULT.md", "# Vault\n"},
                                                              {"app/recipients.txt", recipients}};
    for (int n = 0; n < kRecords; ++n) {
      const std::string id = record_id(n);
      files.emplace_back("records/myself/" + id + ".md", record_text(id));
    }
    std::sort(files.begin(), files.end());
    std::vector<formats::TarItem> items;
    for (const auto& [path, text] : files) items.push_back({path, base::as_bytes(text)});
    auto plain = formats::tar_of_entries(items);
    std::vector<std::uint8_t> ciphertext;
    (void)codes::encrypt_to_recipients(*codes::parse_recipients(base::as_bytes(recipients)), *plain, ciphertext);
    std::ofstream(folder / "vault.tar.age", std::ios::binary)
        .write(reinterpret_cast<const char*>(ciphertext.data()), static_cast<std::streamsize>(ciphertext.size()));

    auto store = vault::FolderStore::open(folder, std::move(key));
    opened = std::make_unique<vault::Vault>(std::move(*vault::open_vault(std::move(*store))));
    index = index::rebuild_index(opened->loaded_state(), schemas);
  }
  ~BenchVault() {
    opened.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

BenchVault& bench_vault() {
  static BenchVault v;
  return v;
}

void BM_PlainSave(benchmark::State& state) {
  BenchVault& v = bench_vault();
  vault::LoadedVault& loaded = *v.opened->loaded;
  for (auto _ : state) {
    const std::vector<vault::SaveItem> items = vault::merged_file_list(loaded.files, {});
    auto saved = v.opened->store->save(items, loaded.revision, false);
    if (!saved) {
      state.SkipWithError("save failed");
      break;
    }
    loaded.revision = *saved;
  }
  state.counters["files"] = static_cast<double>(loaded.files.size());
}

void BM_UpdateRecord(benchmark::State& state) {
  BenchVault& v = bench_vault();
  const std::string id = record_id(kRecords / 2);
  index::MutableBorrowedVault parts{*v.opened, v.index, v.schemas, v.clock};
  std::string sha = index::files_for_id(v.index, id).front()->record.sha256;
  const records::FrontMatter base_meta = index::files_for_id(v.index, id).front()->record.meta;
  int version = 0;
  for (auto _ : state) {
    records::FrontMatter meta = base_meta;
    meta["title"] = "Note " + id + " version " + std::to_string(++version);
    auto saved = editing::update_record(parts, id, sha, std::move(meta), "The body, changed.\n");
    if (!saved) {
      state.SkipWithError("update failed");
      break;
    }
    sha = saved->sha256;
  }
  state.counters["files"] = static_cast<double>(v.opened->loaded->files.size());
}

// Interleaved repetitions so that both see the same state of the disk.
BENCHMARK(BM_PlainSave)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3);
BENCHMARK(BM_UpdateRecord)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
