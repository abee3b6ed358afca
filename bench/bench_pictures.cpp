// `add_picture` then `picture` of a 20 MiB JPEG through the command layer
// (the real dispatcher, a worker task, the header and body checks, the
// session frame, the body copy handed to the core, the answer copy) beside
// attach_picture then read_picture called directly on an open vault of
// another data folder, with the same answer writer. One round trip of each
// kind is taken next to one of the other, the two taking turns at going
// first, so both meet the same machine load; the ratio is of the two medians.
// The target: the command path costs at most 1.2 times the direct one.
//
// Each round trip stores a new 20 MiB attachment file, so the two data
// folders grow by 20 MiB an iteration; they are made under $QUEN_BENCH_DIR
// (default: the temp folder) and removed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/result_shapes.h"
#include "app/commands/testing/vault_fixture.h"
#include "core/codes/codes.h"
#include "core/editing/editing.h"
#include "core/editing/pictures.h"
#include "core/open_vault/open_vault.h"
#include "core/setup/vault_folder.h"
#include "core/vault/folder_store.h"

namespace {

namespace fs = std::filesystem;
using namespace quen;

constexpr std::size_t kPicture = editing::kMaxPictureBytes;

struct Fixture {
  fs::path scratch;
  std::unique_ptr<commands::testing::VaultFixture> commanded;
  editing::SavedRecord commanded_record;
  std::string commanded_sha;

  codes::CodeKey daily = codes::new_code();
  codes::CodeKey paper = codes::new_code();
  std::optional<open_vault::OpenVault> direct;
  editing::SavedRecord direct_record;
  std::string direct_sha;

  base::SecureBytes picture = commands::testing::jpeg_of(kPicture);

  Fixture() {
    const char* base = std::getenv("QUEN_BENCH_DIR");
    std::string templ = ((base ? fs::path(base) : fs::temp_directory_path()) / "quen-bench-pictures-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    scratch = templ;
    fs::create_directories(scratch / "commanded");
    commands::testing::HarnessOptions options;
    options.data = scratch / "commanded";
    commanded = std::make_unique<commands::testing::VaultFixture>(options);
    if (!commanded->made || commanded->unlock() != "json: null") std::abort();
    commanded_record = commanded->create_note("Scans");
    if (commanded_record.id.empty()) std::abort();
    commanded_sha = commanded_record.sha256;

    const fs::path folder = scratch / "direct";
    if (!setup::create_vault_folder(folder, daily, paper)) std::abort();
    auto store = vault::FolderStore::open(folder, codes::CodeKey(daily.bytes()));
    if (!store) std::abort();
    auto opened = open_vault::OpenVault::open(std::move(*store), std::make_shared<base::SystemClock>());
    if (!opened || !opened->vault.is_loaded()) std::abort();
    direct.emplace(std::move(*opened));
    auto saved = editing::create_record(direct->borrow(), commands::testing::note_meta("Scans"), "Some words.\n");
    if (!saved) std::abort();
    direct_record = *saved;
    direct_sha = direct_record.sha256;
  }
  ~Fixture() {
    direct.reset();
    commanded.reset();
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }

  // One add and read back through the commands; false when either failed.
  bool through_commands() {
    commands::Answer added = commanded->add_picture(commanded_record.id, commanded_sha, base::SecureBytes(picture));
    if (added.form != commands::Answer::Form::json) return false;
    const commands::Json answer = commands::Json::parse(added.view());
    commanded_sha = answer["sha256"];
    commands::Answer back = commanded->harness.call(
        "picture", {{"id", commanded_record.id}, {"file", answer["file"].get<std::string>()}});
    return back.form == commands::Answer::Form::bytes && back.content.size() == kPicture;
  }

  bool directly() {
    auto added = editing::attach_picture(direct->borrow(), direct_record.id, direct_sha, base::SecureBytes(picture));
    if (!added) return false;
    const std::string written = commands::added_picture_json(*added);
    benchmark::DoNotOptimize(written);
    direct_sha = added->sha256;
    auto back = editing::read_picture(direct->borrow(), direct_record.id, added->file);
    return back && *back && (*back)->bytes.size() == kPicture;
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_PictureRoundTripBesideTheCore(benchmark::State& state) {
  Fixture f;
  std::vector<double> command_s;
  std::vector<double> direct_s;
  auto direct_once = [&] {
    auto d0 = std::chrono::steady_clock::now();
    const bool ok = f.directly();
    direct_s.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - d0).count());
    if (!ok) state.SkipWithError("the direct round trip failed");
  };
  bool direct_first = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (direct_first) direct_once();
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    const bool ok = f.through_commands();
    command_s.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    state.PauseTiming();
    if (!ok) state.SkipWithError("the command round trip failed");
    if (!direct_first) direct_once();
    direct_first = !direct_first;
    state.ResumeTiming();
  }
  const double direct = median(direct_s);
  state.counters["commands_ms"] = median(command_s) * 1e3;
  state.counters["direct_ms"] = direct * 1e3;
  if (direct > 0) state.counters["commands_x_direct"] = median(command_s) / direct;
  state.counters["picture_MiB"] = static_cast<double>(kPicture) / (1024 * 1024);
}

}  // namespace

BENCHMARK(BM_PictureRoundTripBesideTheCore)->Unit(benchmark::kMillisecond)->Iterations(12);

BENCHMARK_MAIN();
