// parse_steps on bodies of repeated unclosed "<!--": time must grow linearly.
#include <benchmark/benchmark.h>

#include "core/procedures/steps.h"

static void BM_ParseStepsUnclosedComments(benchmark::State& state) {
  // The opening text takes 31 bytes and each marker 4, so the body may pass the requested size by
  // up to 3 bytes: for 65,536 it ends at 65,539. The byte rate therefore uses body.size().
  std::string body = "## Steps\n1. Turn off the water\n";
  while (body.size() < static_cast<std::size_t>(state.range(0))) body += "<!--";
  for (auto _ : state) benchmark::DoNotOptimize(quen::procedures::parse_steps(body));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
// Each size is four times the one before, so linear parsing shows about four times the time and a
// steady byte rate.
BENCHMARK(BM_ParseStepsUnclosedComments)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Here every comment is closed and the number of list items grows instead.
static void BM_ParseStepsManyItems(benchmark::State& state) {
  std::string body = "## Steps\n";
  for (int i = 1; body.size() < static_cast<std::size_t>(state.range(0)); ++i)
    body += std::to_string(i) + ". Step <!-- note --> number " + std::to_string(i) + "\n   with details\n";
  for (auto _ : state) benchmark::DoNotOptimize(quen::procedures::parse_steps(body));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_ParseStepsManyItems)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
