// `add_picture` then `picture` of a 20 MiB JPEG through the command layer
// (the real dispatcher, a worker task, the header and body checks, the
// session frame, the body copy handed to the core, the answer copy) beside
// attach_picture then read_picture called directly, between the calls, on
// the same session's open vault and record, with the same answer writer
// (so both write to the same data folder). One round trip of each
// kind is taken next to one of the other, the two taking turns at going
// first, so both meet the same machine load; the ratio is of the two medians.
// The target: the command path costs at most 1.2 times the direct one.
// Both are dominated by encrypting and flushing 20 MiB to disk, so on a busy
// machine the ratio of one run swings; the add and read medians of each path
// and the cost of one 20 MiB secure copy are reported beside it.
//
// Each round trip stores a new 20 MiB attachment file, so the data folder
// grows by 40 MiB an iteration; it is made under $QUEN_BENCH_DIR
// (default: the temp folder) and removed at the end.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/result_shapes.h"
#include "app/commands/testing/picture_vault.h"
#include "core/editing/editing.h"
#include "core/editing/pictures.h"
#include "core/open_vault/open_vault.h"

namespace {

using quen::bench::median;

namespace fs = std::filesystem;
using namespace quen;

constexpr std::size_t kPicture = editing::kMaxPictureBytes;

struct Fixture {
  fs::path scratch;
  std::unique_ptr<commands::testing::PictureVault> commanded;
  editing::SavedRecord record;
  std::string sha;

  base::SecureBytes picture = commands::testing::jpeg_of(kPicture);
  // Seconds of each add and each read back, by path.
  std::vector<double> commanded_add, commanded_read, direct_add, direct_read;

  Fixture() {
    const char* base = std::getenv("QUEN_BENCH_DIR");
    std::string templ = ((base ? fs::path(base) : fs::temp_directory_path()) / "quen-bench-pictures-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    scratch = templ;
    fs::create_directories(scratch / "data");
    commands::testing::HarnessOptions options;
    options.data = scratch / "data";
    commanded = std::make_unique<commands::testing::PictureVault>(options);
    record = commanded->note("Scans");
    if (record.id.empty()) std::abort();
    sha = record.sha256;
  }
  ~Fixture() {
    commanded.reset();
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }

  // The session's open vault, lent to the core directly between calls.
  open_vault::OpenVault& vault() { return commanded->harness.state().current_session->vault; }

  bool through_commands() {
    const auto t0 = std::chrono::steady_clock::now();
    commands::Answer added = commanded->add_picture(record.id, sha, base::SecureBytes(picture));
    if (added.form != commands::Answer::Form::json) return false;
    const commands::Json answer = commands::Json::parse(added.view());
    sha = answer["sha256"];
    const auto t1 = std::chrono::steady_clock::now();
    bool ok;
    {
      commands::Answer back = commanded->harness.call(
          "picture", {{"id", record.id}, {"file", answer["file"].get<std::string>()}});
      ok = back.form == commands::Answer::Form::bytes && back.content.size() == kPicture;
    }
    const auto t2 = std::chrono::steady_clock::now();
    commanded_add.push_back(seconds(t0, t1));
    commanded_read.push_back(seconds(t1, t2));
    return ok;
  }

  bool directly() {
    const auto t0 = std::chrono::steady_clock::now();
    auto added = editing::attach_picture(vault().borrow(), record.id, sha, base::SecureBytes(picture));
    if (!added) return false;
    const std::string written = commands::added_picture_json(*added);
    benchmark::DoNotOptimize(written);
    sha = added->sha256;
    const auto t1 = std::chrono::steady_clock::now();
    bool ok;
    {
      auto back = editing::read_picture(vault().borrow(), record.id, added->file);
      ok = back && *back && (*back)->bytes.size() == kPicture;
    }
    const auto t2 = std::chrono::steady_clock::now();
    direct_add.push_back(seconds(t0, t1));
    direct_read.push_back(seconds(t1, t2));
    return ok;
  }

  static double seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
  }
};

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
  state.counters["commands_add_ms"] = median(f.commanded_add) * 1e3;
  state.counters["commands_read_ms"] = median(f.commanded_read) * 1e3;
  state.counters["direct_add_ms"] = median(f.direct_add) * 1e3;
  state.counters["direct_read_ms"] = median(f.direct_read) * 1e3;
  // The floor of what the command layer adds: it makes two more 20 MiB
  // copies (the body handed to the core, the answer), each wiped on release.
  std::vector<double> copies;
  for (int i = 0; i < 10; ++i) {
    const auto c0 = std::chrono::steady_clock::now();
    {
      base::SecureBytes copy(f.picture);
      benchmark::DoNotOptimize(copy.data());
    }
    copies.push_back(Fixture::seconds(c0, std::chrono::steady_clock::now()));
  }
  state.counters["one_copy_ms"] = median(copies) * 1e3;
  state.counters["picture_MiB"] = static_cast<double>(kPicture) / (1024 * 1024);
}

}  // namespace

BENCHMARK(BM_PictureRoundTripBesideTheCore)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
