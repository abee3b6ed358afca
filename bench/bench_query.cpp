// The reading queries on a vault of 10,000 records and 50,000 audit lines,
// each with the JSON its command sends, next to the work of opening that
// vault (reading and checking every record file and building the index):
// each query should take well under a tenth of an opening.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/audit/audit.h"
#include "core/codes/codes.h"
#include "core/open_vault/open_vault.h"
#include "core/index/index.h"
#include "core/query/attention.h"
#include "core/query/json_out.h"
#include "core/query/reading.h"
#include "core/records/schema.h"
#include "core/records/timestamp.h"
#include "core/base/clock.h"
#include "core/vault/file_map.h"
#include "core/vault/folder_store.h"
#include "core/vault/path.h"
#include "core/vault/runners.h"
#include "core/formats/tar.h"
#include "platform/files.h"

namespace {

using namespace quen;

// The ids drawn for the audit log are taken modulo this count, so each entry names a record that
// exists, and BM_OpenVault compares the opened vault's record count with it.
constexpr int kRecords = 10000;
constexpr int kAuditLines = 50000;

using bench::record_id;

// Zero-pads to two digits: 7 gives "07" and 12 gives "12". Only the last two digits are kept, so
// 103 would give "03"; a negative number would not give digits.
std::string two(int v) {
  char text[3] = {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10), 0};
  return text;
}

// A day text spread over 2024..2027 by n.
std::string day_of(int n) {
  // The year changes with each n, the month with every fourth and the day with every 48th: n = 100
  // gives 2024-02-03. Days stop at 28 so that the date exists in every month. The pattern repeats
  // after 4 * 12 * 28 = 1344 values.
  return std::to_string(2024 + n % 4) + "-" + two(1 + n / 4 % 12) + "-" + two(1 + n / 48 % 28);
}

// Four kinds of record in turn: notes, obligations, documents and events,
// every tenth one replaced, every seventh marked "do not touch".
std::string record_text(int n, std::string& area) {
  const std::string id = record_id(n);
  std::string type, extra, statement = "fact", valid_from = day_of(n * 7);
  // Each case also sets area, from which the caller builds the file's path. The odd factors given
  // to day_of keep n's remainder by 4 tied to one year: all obligations fall due in 2025,
  // documents expire in 2026 and events are dated 2027, on both sides of the fixed clock's day in
  // March 2026.
  switch (n % 4) {
    case 0:
      type = "note", area = "myself";
      break;
    case 1:
      type = "obligation", area = "obligations";
      extra = "due: " + day_of(n * 13) + "\nrecurrence: P1Y\nlead_time: P2M\nconsequence: A late fee\n";
      break;
    case 2:
      type = "document", area = "documents";
      extra = "kind: identity\nphysical_location: The drawer\nexpires: " + day_of(n * 11) + "\n";
      break;
    default:
      type = "event", area = "myself", statement = "historical";
      extra = "date: " + day_of(n * 5) + "\n";
      break;
  }
  // A number ending in 9 points to the record just before it, which exists and is not itself
  // replaced, so no chain is longer than one step. The extra fields are empty or end in a line
  // break, which keeps the closing dashes on a line of their own.
  std::string text = "---\nschema_version: 1\nid: " + id + "\ntype: " + type + "\nstatement: " + statement +
                     "\narea: " + area + "\ntitle: Record " + std::to_string(n) +
                     "\ncreated: 2024-01-02\nlast_verified: " + day_of(n * 3) +
                     "\nreview_interval: P1Y\nvalid_from: " + valid_from + "\nvalid_until: null\nsuperseded_by: " +
                     (n % 10 == 9 ? record_id(n - 1) : std::string("null")) +
                     "\ndo_not_touch: " + (n % 7 == 0 ? "true\ndo_not_touch_note: Ask first" : "false") + "\n" + extra + "---\n";
  for (int i = 0; i < 8; ++i) text += "A line of the body of record " + std::to_string(n) + ", part " + std::to_string(i) + ".\n";
  return text;
}

// Must stay where it was built: loaded is a reference into this object's own vault, and a copy's
// reference would still point into the first one. The member order matters too, since vault has to
// exist before loaded is bound to it.
struct BenchVault {
  static vault::Vault loaded_vault() {
    vault::Vault v;
    // Fills the optional before the loaded member dereferences it; dereferencing an empty one
    // would be undefined.
    v.loaded.emplace();
    return v;
  }

  records::SchemaSet schemas = records::build_schema_set();
  // A fixed time keeps the day-dependent queries and the audit window the same from run to run.
  base::FixedClock clock{*records::parse_rfc3339("2026-03-10T12:00:00Z")};
  vault::Vault vault = loaded_vault();  // no store: the queries read files in memory only
  vault::LoadedVault& loaded = *vault.loaded;
  index::Index index;
  std::string changed_id;  // a record with a few audit entries

  BenchVault() {
    for (int n = 0; n < kRecords; ++n) {
      std::string area;
      // Has to come before the path is made, because this call fills area.
      std::string text = record_text(n, area);
      loaded.files.put(*vault::vault_path("records/" + area + "/" + record_id(n) + ".md"), base::secure_copy(text));
    }
    // 50,000 changes over the last 500 days, about 1,400 of them in the
    // default 14-day window.
    std::mt19937 random(7);
    std::string log, last_line;
    const records::Timestamp now = clock.now();
    const auto span = std::chrono::seconds(500LL * 86400);
    for (int i = 0; i < kAuditLines; ++i) {
      // 500 days are 43,200,000 seconds, so entries stand 864 seconds apart: the first exactly 500
      // days back, the last 864 seconds before now. Fourteen days hold 1,209,600 / 864 = 1400
      // steps. Multiplying before dividing keeps the spacing exact.
      const records::Timestamp ts = now - span + span * i / kAuditLines;
      const std::string id = record_id(static_cast<int>(random() % kRecords));
      audit::Entry e{records::format_rfc3339_seconds(ts),
                     "owner",
                     "update",
                     id,
                     "records/myself/" + id + ".md",
                     std::string(64, 'b'),
                     std::string(64, 'c'),
                     "history/" + id + "/" + records::format_compact(ts) + ".md",
                     audit::chain_value(last_line)};
      // Replaced only after the entry has taken its chain value from the previous line. The line
      // is chained without the line break that the log adds.
      last_line = audit::entry_line(e);
      log += last_line + "\n";
    }
    // A new generator with the same seed repeats the first draw of the loop above, so this is the
    // record of the oldest entry and has at least one change to list.
    changed_id = record_id(static_cast<int>(std::mt19937(7)() % kRecords));
    loaded.files.put(*vault::vault_path(audit::kLogPath), base::secure_copy(log));
    index = index::rebuild_index(loaded.files, schemas);
    std::size_t problems = 0;
    for (const auto& e : index.entries()) problems += e.record.problems.size();
    // Problems are reported with one example but do not stop the run, so look at stderr before
    // relying on the times.
    if (problems != 0) {
      std::fprintf(stderr, "bench records have %zu problems\n", problems);
      for (const auto& e : index.entries())
        if (!e.record.problems.empty()) {
          std::fprintf(stderr, "%s: %s\n", e.record.source.c_str(), e.record.problems[0].c_str());
          break;
        }
    }
  }

  index::BorrowedVault borrowed() const { return {vault, index, schemas, clock}; }
};

// Built on the first call and then shared. The benchmarks call it before their timing loop, so
// building the vault is not counted.
BenchVault& bench_vault() {
  static BenchVault v;
  return v;
}

void BM_OpenWork_ParseCheckIndex(benchmark::State& state) {
  BenchVault& v = bench_vault();
  for (auto _ : state) {
    // Works on files already in memory, without decrypting or unpacking. Dropping the built index
    // at the end of each pass is part of the measured time.
    index::Index built = index::rebuild_index(v.loaded.files, v.schemas);
    benchmark::DoNotOptimize(built.entries().data());
  }
}
BENCHMARK(BM_OpenWork_ParseCheckIndex)->Unit(benchmark::kMillisecond)->MinTime(3);

// The same files as a real data folder, opened as a session opens it
// (decrypt, unpack, parse, check, index): the yardstick of the queries.
struct DataFolder {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "quen-bench-query-open";
  codes::CodeKey key = codes::new_code();

  explicit DataFolder(const BenchVault& v) {
    // Clears what an earlier run may have left, since the name is fixed and an abort skips the
    // destructor.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string marker = "# Quenmarrow vault\n";
    // The marker file is added here because the in-memory vault holds only the records and the
    // audit log.
    std::vector<formats::TarItem> items{{"VAULT.md", base::as_bytes(marker)}};
    for (const auto& [path, bytes] : v.loaded.files) items.push_back({path, bytes});
    auto tar = formats::tar_of_entries(items);
    const codes::Recipient recipients[] = {codes::code_recipient(key)};
    std::vector<std::uint8_t> encrypted;
    // The order of the tests matters: the tar is dereferenced only once it is known to exist, and
    // the file is written only after encryption succeeded.
    if (!tar || !codes::encrypt_to_recipients(recipients, *tar, encrypted) ||
        !platform::write_file_durably(folder / "vault.tar.age", encrypted))
      std::abort();
  }
  ~DataFolder() { std::filesystem::remove_all(folder); }
};

void BM_OpenVault(benchmark::State& state) {
  // Static because the library may call this function several times while it settles the number of
  // iterations; the folder is encrypted and written once.
  static DataFolder data(bench_vault());
  auto clock = std::make_shared<base::SystemClock>();
  for (auto _ : state) {
    // The store is moved into the opened vault, so each pass needs a new one, and its opening is
    // timed as well.
    auto store = vault::FolderStore::open(data.folder, codes::CodeKey(data.key.bytes()));
    if (!store) std::abort();
    auto opened = quen::open_vault::OpenVault::open(std::move(*store), clock);
    // Stops the program rather than report the time of a failed or partial opening.
    if (!opened || opened->status().records != static_cast<std::size_t>(kRecords)) std::abort();
  }
}
BENCHMARK(BM_OpenVault)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_Records(benchmark::State& state) {
  BenchVault& v = bench_vault();
  for (auto _ : state) {
    base::SecureBytes j =
        query::to_json_bytes(query::list_records(v.borrowed(), std::nullopt, std::nullopt, std::nullopt, false));
    benchmark::DoNotOptimize(j.data());
  }
}
BENCHMARK(BM_Records)->Unit(benchmark::kMillisecond);

// The query alone, without its JSON.
void BM_Records_NoJson(benchmark::State& state) {
  // The gap between this time and that of BM_Records is the cost of making the JSON.
  BenchVault& v = bench_vault();
  for (auto _ : state) {
    auto views = query::list_records(v.borrowed(), std::nullopt, std::nullopt, std::nullopt, false);
    benchmark::DoNotOptimize(views.data());
  }
}
BENCHMARK(BM_Records_NoJson)->Unit(benchmark::kMillisecond);

void BM_Attention(benchmark::State& state) {
  BenchVault& v = bench_vault();
  for (auto _ : state) {
    base::SecureBytes j = query::to_json_bytes(query::list_attention(v.borrowed(), std::nullopt));
    benchmark::DoNotOptimize(j.data());
  }
}
BENCHMARK(BM_Attention)->Unit(benchmark::kMillisecond);

void BM_Timeline(benchmark::State& state) {
  BenchVault& v = bench_vault();
  for (auto _ : state) {
    // Takes the index and the day directly, not the borrowed vault; the day comes from the fixed
    // clock.
    base::SecureBytes j = query::to_json_bytes(query::build_timeline(v.index, v.clock.today()));
    benchmark::DoNotOptimize(j.data());
  }
}
BENCHMARK(BM_Timeline)->Unit(benchmark::kMillisecond);

void BM_Timeline_NoJson(benchmark::State& state) {
  BenchVault& v = bench_vault();
  for (auto _ : state) {
    auto timeline = query::build_timeline(v.index, v.clock.today());
    benchmark::DoNotOptimize(timeline.entries.data());
  }
}
BENCHMARK(BM_Timeline_NoJson)->Unit(benchmark::kMillisecond);

void BM_Recent(benchmark::State& state) {
  BenchVault& v = bench_vault();
  std::size_t listed = 0;
  for (auto _ : state) {
    auto recent = query::list_recent_changes(v.borrowed(), std::nullopt);
    listed = recent->size();
    std::string j = query::to_json_text(*recent);
    benchmark::DoNotOptimize(j.data());
  }
  // Shows how much the query returned, so that a fast time over an almost empty list can be told
  // apart.
  state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_Recent)->Unit(benchmark::kMillisecond);

void BM_Changes(benchmark::State& state) {
  BenchVault& v = bench_vault();
  std::size_t listed = 0;
  for (auto _ : state) {
    auto changes = query::list_record_changes(v.borrowed(), v.changed_id);
    listed = changes->size();
    std::string j = query::to_json_text(*changes);
    benchmark::DoNotOptimize(j.data());
  }
  // Expect a handful: 50,000 entries over 10,000 records average five each.
  state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_Changes)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state) {
  BenchVault& v = bench_vault();
  for (auto _ : state) {
    // Both words stand in the body of every generated record, so this is a broad search, not a
    // rare hit.
    base::SecureBytes j =
        query::to_json_bytes(query::search_records(v.borrowed(), "record body", std::nullopt, false, 100));
    benchmark::DoNotOptimize(j.data());
  }
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
