// `unlock` of a data folder of 10,000 records through the command layer (the
// real dispatcher, a worker task, the argument reading, open_session) beside
// the same opening done directly (FolderStore::open, then OpenVault::open).
// Each opening of one kind is taken next to one of the other, so both meet
// the same machine load; the ratio unlock / direct is of the two medians.
// The lock that follows each opening (the drop and its wiping) is not timed.
//
// The data folder is made under $QUEN_BENCH_DIR (default: the temp folder).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/testing/command_harness.h"
#include "bench/bench_support.h"
#include "core/audit/audit.h"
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

struct Fixture {
  fs::path scratch;
  fs::path data;
  codes::CodeKey daily = codes::new_code();
  codes::CodeKey paper = codes::new_code();
  std::shared_ptr<const base::Clock> clock = std::make_shared<base::SystemClock>();
  std::unique_ptr<commands::testing::CommandHarness> harness;

  Fixture() {
    const char* base = std::getenv("QUEN_BENCH_DIR");
    std::string templ = ((base ? fs::path(base) : fs::temp_directory_path()) / "quen-bench-session-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    scratch = templ;
    data = scratch / "data";
    if (!setup::create_vault_folder(data, daily, paper)) std::abort();
    commands::testing::HarnessOptions options;
    options.data = data;
    harness = std::make_unique<commands::testing::CommandHarness>(options);
    add_records();
  }
  ~Fixture() {
    harness.reset();
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }

  void add_records() {
    auto open = open_directly();
    auto saved = vault::transact(
        *open.vault.store, open.vault.loaded_state(), [&](vault::Transaction& tx) -> base::Result<vault::Nothing> {
          for (int i = 0; i < kRecords; ++i) {
            const std::string id = bench::record_id(i);
            const std::string text = bench::note_text(id, "Words of note " + std::to_string(i % 997) + " about things");
            if (auto st = vault::stage_write(tx, "records/myself/" + id + ".md", base::secure_copy(text)); !st) {
              return base::fail(st.error());
            }
          }
          if (auto st = audit::append_audit_entry(tx, *clock, "import"); !st) return base::fail(st.error());
          return vault::Nothing{};
        });
    if (!saved) std::abort();
  }

  open_vault::OpenVault open_directly() const {
    auto store = vault::FolderStore::open(data, codes::CodeKey(daily.bytes()));
    if (!store) std::abort();
    auto open = open_vault::OpenVault::open(std::move(*store), clock);
    if (!open || !open->vault.is_loaded()) std::abort();
    return std::move(*open);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_UnlockBesideDirectOpening(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string code(base::as_text(codes::code_text(f.daily)));
  std::vector<double> unlock_s;
  std::vector<double> direct_s;
  auto direct_once = [&] {
    auto d0 = std::chrono::steady_clock::now();
    open_vault::OpenVault open = f.open_directly();
    direct_s.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - d0).count());
    benchmark::DoNotOptimize(open);
  };
  bool direct_first = false;
  for (auto _ : state) {
    // The two kinds take turns at going first, so neither always meets the
    // memory the other has just given back.
    state.PauseTiming();
    if (direct_first) direct_once();
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    commands::Answer answer = f.harness->call("unlock", {{"code", code}});
    unlock_s.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    state.PauseTiming();
    if (answer.view() != "null") state.SkipWithError("unlock failed");
    if (f.harness->state().current_session->vault.status().records != static_cast<std::size_t>(kRecords)) {
      state.SkipWithError("not every record was indexed");
    }
    f.harness->lock();
    if (!direct_first) direct_once();
    direct_first = !direct_first;
    state.ResumeTiming();
  }
  const double direct = median(direct_s);
  state.counters["unlock_ms"] = median(unlock_s) * 1e3;
  state.counters["direct_ms"] = direct * 1e3;
  if (direct > 0) state.counters["unlock_x_direct"] = median(unlock_s) / direct;
  state.counters["records"] = kRecords;
}

}  // namespace

BENCHMARK(BM_UnlockBesideDirectOpening)->Unit(benchmark::kMillisecond)->Iterations(30);

BENCHMARK_MAIN();
