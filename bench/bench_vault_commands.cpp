// `records` of all 10,000 records and `search` of three words through the
// command layer (the real dispatcher, a worker task, the argument reading,
// the session frame, the answer in secure memory) beside the same core call
// made directly on the session's open vault with the same writer; each side
// is timed until its answer has been written and dropped. Each call
// of one kind is taken next to one of the other, so both meet the same
// machine load; the ratio is of the two medians, and also of the two
// fastest tenths' edges (less moved by a loaded machine's scheduling).
// After them, a run of calls of one kind back to back and then the same of
// the other kind (block_command_x_direct): taken in turns, a command meets a
// worker thread that sat idle while the direct call ran on the hot calling
// thread, and runs slower for it; back to back, each meets a thread that has
// just worked. Also the round trip of one `vault` call through the worker
// pool. cpu_command_x_direct is the same ratio of the process's CPU time
// per call (all threads): the work the command layer adds, whatever the
// machine's load.
//
// The data folder is made under $QUEN_BENCH_DIR (default: the temp folder).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/result_shapes.h"
#include "app/commands/testing/command_harness.h"
#include "app/commands/testing/fixture_vault.h"
#include "bench/bench_support.h"
#include "core/audit/audit.h"
#include "core/codes/codes.h"
#include "core/query/reading.h"
#include "core/setup/vault_folder.h"
#include "core/vault/folder_store.h"
#include "core/vault/runners.h"
#include "core/vault/transaction.h"

namespace {

using quen::bench::median;
using quen::bench::tenth;
using quen::bench::seconds_since;

namespace fs = std::filesystem;
using namespace quen;

constexpr int kRecords = 10000;
constexpr const char* kThreeWords = "note about things";

struct Fixture {
  fs::path scratch;
  fs::path data;
  codes::CodeKey daily = codes::new_code();
  codes::CodeKey paper = codes::new_code();
  std::unique_ptr<commands::testing::CommandHarness> harness;

  Fixture() {
    const char* base = std::getenv("QUEN_BENCH_DIR");
    std::string templ =
        ((base ? fs::path(base) : fs::temp_directory_path()) / "quen-bench-vault-commands-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    scratch = templ;
    data = scratch / "data";
    if (!setup::create_vault_folder(data, daily, paper)) std::abort();
    add_records();
    commands::testing::HarnessOptions options;
    options.data = data;
    harness = std::make_unique<commands::testing::CommandHarness>(options);
    if (harness->call("unlock", {{"code", commands::testing::typed_code(daily)}}).view() != "null") std::abort();
    if (harness->state().current_session->vault.status().records != static_cast<std::size_t>(kRecords)) std::abort();
  }
  ~Fixture() {
    harness.reset();
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }

  void add_records() {
    auto store = vault::FolderStore::open(data, codes::CodeKey(daily.bytes()));
    if (!store) std::abort();
    auto loaded = vault::open_vault(std::move(*store));
    if (!loaded) std::abort();
    base::SystemClock clock;
    auto saved = vault::transact(
        *loaded->store, loaded->loaded_state(), [&](vault::Transaction& tx) -> base::Result<vault::Nothing> {
          for (int i = 0; i < kRecords; ++i) {
            const std::string id = bench::record_id(i);
            const std::string text = bench::note_text(id, "Words of note " + std::to_string(i % 997) + " about things");
            if (auto st = vault::stage_write(tx, "records/myself/" + id + ".md", base::secure_copy(text)); !st) {
              return base::fail(st.error());
            }
          }
          if (auto st = audit::append_audit_entry(tx, clock, "import"); !st) return base::fail(st.error());
          return vault::Nothing{};
        });
    if (!saved) std::abort();
  }

  // The session's open vault (no call is under way while the benchmark uses it).
  const open_vault::OpenVault& open() const { return harness->state().current_session->vault; }
};

double process_cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Times `command` through the harness beside `direct` (which answers the same
// JSON text), the two taking turns at going first.
template <class Direct>
void beside(benchmark::State& state, std::string_view command, const commands::Json& args, Direct&& direct) {
  Fixture& f = fixture();
  std::vector<double> through, core, through_cpu, core_cpu;
  std::size_t bytes = 0;
  bool direct_first = false;
  // Each side is timed until its answer is written and dropped again.
  auto direct_once = [&] {
    const double cpu0 = process_cpu_seconds();
    auto t0 = std::chrono::steady_clock::now();
    {
      auto json = direct(f.open());
      bytes = json.size();
      benchmark::DoNotOptimize(json);
    }
    core.push_back(seconds_since(t0));
    core_cpu.push_back(process_cpu_seconds() - cpu0);
  };
  auto command_once = [&] {
    const double cpu0 = process_cpu_seconds();
    auto t0 = std::chrono::steady_clock::now();
    {
      commands::Answer answer = f.harness->call(command, args);
      if (answer.form != commands::Answer::Form::json) state.SkipWithError("the command failed");
      if (answer.content.size() != bytes) state.SkipWithError("the two answers differ");
    }
    through.push_back(seconds_since(t0));
    through_cpu.push_back(process_cpu_seconds() - cpu0);
  };
  direct_once();  // the size of the answer to compare with
  core.clear();
  for (auto _ : state) {
    if (direct_first) direct_once();
    command_once();
    if (!direct_first) direct_once();
    direct_first = !direct_first;
  }
  const double direct_median = median(core);
  const double median_through = median(through);
  const double tenth_through = tenth(through);
  const double tenth_core = tenth(core);
  if (median(core_cpu) > 0) state.counters["cpu_command_x_direct"] = median(through_cpu) / median(core_cpu);
  // The same number of each, in two blocks.
  const std::size_t turns = through.size();
  through.clear();
  core.clear();
  for (std::size_t i = 0; i < turns; ++i) command_once();
  for (std::size_t i = 0; i < turns; ++i) direct_once();
  if (median(core) > 0) state.counters["block_command_x_direct"] = median(through) / median(core);
  state.counters["command_ms"] = median_through * 1e3;
  state.counters["direct_ms"] = direct_median * 1e3;
  if (direct_median > 0) state.counters["command_x_direct"] = median_through / direct_median;
  if (tenth_core > 0) state.counters["p10_command_x_direct"] = tenth_through / tenth_core;
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void BM_RecordsBesideTheCore(benchmark::State& state) {
  beside(state, "records", commands::Json::object(), [](const open_vault::OpenVault& open) {
    return query::listed_records_json(open.borrow(), std::nullopt, std::nullopt, std::nullopt, false);
  });
}

void BM_SearchBesideTheCore(benchmark::State& state) {
  beside(state, "search", {{"text", kThreeWords}, {"includeHistory", false}}, [](const open_vault::OpenVault& open) {
    return query::searched_records_json(open.borrow(), kThreeWords, std::nullopt, false, 100);
  });
}

void BM_VaultRoundTrip(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<double> round;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    commands::Answer answer = f.harness->call("vault");
    round.push_back(seconds_since(t0));
    if (answer.form != commands::Answer::Form::json) state.SkipWithError("vault failed");
  }
  state.counters["round_trip_us"] = median(round) * 1e6;
  state.counters["p10_round_trip_us"] = tenth(round) * 1e6;
}

}  // namespace

BENCHMARK(BM_RecordsBesideTheCore)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_SearchBesideTheCore)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_VaultRoundTrip)->Unit(benchmark::kMicrosecond)->Iterations(2000);

BENCHMARK_MAIN();
