// Compiling the built-in schemas, and checking front matters against them
// (done for every record when a vault opens).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/records/schema.h"

namespace {

using quen::records::FrontMatter;

// Starts from a full set of common fields and lays type_fields over it: a key in both takes the
// new value, others are added. The obligation sample thus replaces type and area and adds due,
// while keeping the common title and links.
FrontMatter typical(const char* type_fields) {
  FrontMatter m = FrontMatter::parse(R"({"schema_version": 1, "id": "01JABCDEFGHJKMNPQRSTVWXYZ0", "type": "note",
      "statement": "fact", "area": "myself", "title": "Typical record title", "created": "2025-03-14",
      "last_verified": "2025-06-01", "review_interval": "P1Y", "valid_from": "2019-05", "valid_until": null,
      "superseded_by": null, "do_not_touch": false, "tags": ["family", "paper"],
      "links": [{"id": "7ZZZZZZZZZZZZZZZZZZZZZZZZZ", "rel": "see-also"}]})");
  FrontMatter own = FrontMatter::parse(type_fields);
  for (auto it = own.begin(); it != own.end(); ++it) m[it.key()] = *it;
  return m;
}

// The position in this list is the benchmark argument of BM_CheckFrontMatter, so a change of order
// or length must be matched in its DenseRange and in the legend above it. The event sample sets no
// area and keeps "myself".
std::vector<FrontMatter> samples() {
  return {
      typical(R"({"type": "note"})"),
      typical(R"({"type": "obligation", "area": "obligations", "due": "2026-09-24", "recurrence": "P1Y",
                  "lead_time": "P1M", "last_done": "2025-09-20", "consequence": "a late fee", "procedure": null})"),
      typical(R"({"type": "account", "area": "accounts", "provider": "Bank", "credential_location": "notebook",
                  "recovery_method": "branch visit", "mfa": ["totp", "sms"]})"),
      typical(R"({"type": "person", "area": "people", "relationship": "sister"})"),
      typical(R"({"type": "event", "statement": "historical", "date": "1998", "end_date": null})"),
  };
}

void BM_BuildSchemaSet(benchmark::State& state) {
  for (auto _ : state) {
    // The set is also destroyed at the end of each pass, so its release is part of the measured
    // time.
    auto set = quen::records::build_schema_set();
    benchmark::DoNotOptimize(set);
  }
}
BENCHMARK(BM_BuildSchemaSet)->Unit(benchmark::kMillisecond);

void BM_CheckFrontMatter(benchmark::State& state) {
  const auto set = quen::records::build_schema_set();
  const auto all = samples();
  // Refers into the local list, which outlives the loop, so no copying is timed.
  const FrontMatter& meta = all[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) {
    auto problems = quen::records::check_front_matter(set, meta);
    benchmark::DoNotOptimize(problems);
  }
}
// 0 note, 1 obligation, 2 account, 3 person, 4 event.
BENCHMARK(BM_CheckFrontMatter)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_CheckFrontMatterWithProblems(benchmark::State& state) {
  const auto set = quen::records::build_schema_set();
  // February 30 is no calendar date, "monthly" is not in the P1Y form used by the other samples,
  // the title is empty, and zeta is a key that no other sample has. The area stays "myself", as it
  // is not overridden.
  FrontMatter meta = typical(R"({"type": "obligation", "due": "2025-02-30", "recurrence": "monthly",
                                 "title": "", "zeta": 1})");
  for (auto _ : state) {
    auto problems = quen::records::check_front_matter(set, meta);
    benchmark::DoNotOptimize(problems);
  }
}
BENCHMARK(BM_CheckFrontMatterWithProblems)->Unit(benchmark::kMicrosecond);

// One iteration checks 10,000 records, as when a large vault opens.
void BM_CheckTenThousandRecords(benchmark::State& state) {
  const auto set = quen::records::build_schema_set();
  const auto all = samples();
  for (auto _ : state) {
    std::size_t problems = 0;
    // With five samples, each is checked 2,000 times per iteration, so the time shown is for an
    // even mix of types; divide it by 10,000 for the mean cost of one record.
    for (int i = 0; i < 10000; ++i) problems += quen::records::check_front_matter(set, all[i % all.size()]).size();
    benchmark::DoNotOptimize(problems);
  }
}
BENCHMARK(BM_CheckTenThousandRecords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
