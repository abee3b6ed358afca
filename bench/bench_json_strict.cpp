// The strict JSON reader over one wide object (as an imported settings or
// run file may hold): each new key is appended, so the time grows with the
// number of keys, not with its square.
#include <benchmark/benchmark.h>

#include <string>

#include "core/base/json_strict.h"

namespace {

std::string wide_object(int keys) {
  std::string text = "{";
  for (int i = 0; i < keys; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return text + "}";
}

void BM_WideObject(benchmark::State& state) {
  const std::string text = wide_object(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto parsed = quen::base::parse_json_strict(text);
    if (!parsed) state.SkipWithError("the object did not parse");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WideObject)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
