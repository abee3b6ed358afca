// Reading and checking record files: the per-record work of opening a vault
// (SHA-256, UTF-8 check, front-matter split and load, schema check), over
// 10,000 generated records of all twelve types, as written and in a shape
// that needs the YAML event parser; and rendering them.
#include <benchmark/benchmark.h>

#include "core/base/secure_bytes.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/records/record.h"
#include "core/records/render.h"
#include "core/records/schema.h"

namespace {

using namespace quen::records;

// One row gives a record its area, used both as the path folder and as the "area" field, and the
// fields peculiar to its type, which corpus() merges into the set that all records share.
struct TypeSample {
  const char* area;
  const char* json;  // type, statement and own fields
};

// corpus() picks a row with i % 12, a literal that must equal the number of rows here: with fewer
// rows the index would run past the end, and a thirteenth row would never be used.
const TypeSample kTypes[] = {
    {"myself", R"({"type":"note","statement":"fact"})"},
    {"projects", R"({"type":"decision","statement":"decision","decided":"2024-05","reversible":true})"},
    {"wishes", R"({"type":"wish","statement":"decision","stated":"2025-02-03","applies_when":["death"],"action":"notify"})"},
    {"people", R"({"type":"person","statement":"fact","relationship":"sister"})"},
    {"projects", R"({"type":"project","statement":"fact","status":"active"})"},
    {"accounts", R"({"type":"account","statement":"fact","provider":"Bank","credential_location":"password manager","recovery_method":"paper codes","mfa":["totp"]})"},
    {"infrastructure", R"({"type":"infrastructure","statement":"fact","kind":"domain","provider":"Registrar","identifier":"example.org","expires":"2027-01-01"})"},
    {"documents", R"({"type":"document","statement":"fact","kind":"identity","physical_location":"drawer","issued":"2019","expires":"2031-04-30"})"},
    {"obligations", R"({"type":"obligation","statement":"fact","due":"2026-04-30","recurrence":"P1Y","lead_time":"P1M","last_done":null,"consequence":"a fine"})"},
    {"procedures", R"({"type":"procedure","statement":"fact","kind":"routine","estimated_minutes":15,"destructive":false})"},
    {"myself", R"({"type":"about-me","statement":"fact","section":"comforts"})"},
    {"legacy", R"({"type":"event","statement":"historical","date":"1998","end_date":null})"},
};

// Gives 26 characters: a fixed leading "0" and 25 drawn from 32 symbols. As 32 divides the
// generator's 2^64 values evenly, the remainder favours no symbol.
std::string make_id(std::mt19937_64& rng) {
  static const char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::string id = "0";
  for (int i = 1; i < 26; ++i) id.push_back(alphabet[rng() % 32]);
  return id;
}

struct File {
  std::string path;
  std::string bytes;
};

// Built on the first call and shared afterwards. Callers fetch it before their timed loop, so
// generating the records is not measured, and the const reference keeps one benchmark from
// changing the input of another.
const std::vector<File>& corpus() {
  static const std::vector<File> files = [] {
    const SchemaSet schemas = build_schema_set();
    // The fixed seed gives the same ids, and so the same files, in every run, which keeps timings
    // comparable.
    std::mt19937_64 rng(42);
    std::vector<File> out;
    out.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
      const TypeSample& t = kTypes[static_cast<std::size_t>(i) % 12];
      FrontMatter meta = FrontMatter::parse(R"({"schema_version":1})");
      std::string id = make_id(rng);
      meta["id"] = id;
      const FrontMatter own = FrontMatter::parse(t.json);
      // The type's own fields go in before the shared ones below, so a key present in both would
      // end up with the shared value.
      for (auto it = own.begin(); it != own.end(); ++it) meta[it.key()] = it.value();
      meta["area"] = t.area;
      meta["title"] = "Record number " + std::to_string(i) + ": details";
      meta["created"] = "2025-01-02";
      // Since 3 divides 12, this follows the type: rows 0, 3, 6 and 9 of kTypes (note, person,
      // infrastructure, procedure) always get null, the other eight always the date.
      meta["last_verified"] = (i % 3 == 0) ? FieldValue(nullptr) : FieldValue("2025-06-01");
      meta["review_interval"] = "P1Y";
      meta["valid_from"] = "2020";
      meta["valid_until"] = nullptr;
      meta["superseded_by"] = nullptr;
      meta["do_not_touch"] = false;
      // The second tag cycles through tag0 to tag16; record 20, for example, gets "home" and
      // "tag3".
      meta["tags"] = FieldValue::array({"home", "tag" + std::to_string(i % 17)});
      std::string body = "\n# Notes\n\n";
      for (int p = 0; p < 6; ++p) body += "A line of Markdown text about this record, with *some* emphasis.\n";
      std::string path = std::string("records/") + t.area + "/" + id + ".md";
      out.push_back({path, render_record(schemas, meta, body)});
    }
    return out;
  }();
  return files;
}

// The span only views the string, which must outlive it and stay unchanged meanwhile.
std::span<const std::uint8_t> bytes_of(const std::string& s) { return quen::base::as_bytes(s); }

// Reads every file once per iteration, as an opening does; every record must be sound.
void parse_all(benchmark::State& state, const SchemaSet& schemas, const std::vector<File>& files, std::size_t bytes) {
  for (auto _ : state) {
    std::size_t problems = 0;
    for (const File& f : files) {
      auto r = parse_record(schemas, f.path, bytes_of(f.bytes));
      problems += r->problems.size();
      benchmark::DoNotOptimize(r);
    }
    // Checked once per pass over all files, so that a timing of records with schema problems is
    // not reported as a good result.
    if (problems != 0) state.SkipWithError("generated records must be sound");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(files.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void BM_ParseAndCheck10k(benchmark::State& state) {
  const SchemaSet schemas = build_schema_set();
  const auto& files = corpus();
  std::size_t bytes = 0;
  for (const File& f : files) bytes += f.bytes.size();
  parse_all(state, schemas, files, bytes);
}
BENCHMARK(BM_ParseAndCheck10k)->Unit(benchmark::kMillisecond);

// The same records with a comment line opening each front matter: a shape the
// direct reader leaves to the YAML event parser, which then reads every file.
void BM_ParseAndCheckThroughEvents10k(benchmark::State& state) {
  const SchemaSet schemas = build_schema_set();
  // A copy, because the loop below edits the bytes and the shared corpus must stay as written for
  // the other benchmarks.
  std::vector<File> files = corpus();
  std::size_t bytes = 0;
  for (File& f : files) {
    // Adds 18 bytes per file, 180,000 in all. Sizes are summed after the insertion, so the byte
    // rate covers the text really parsed.
    f.bytes.insert(4, "# written by hand\n");  // just after the opening "---\n"
    bytes += f.bytes.size();
  }
  parse_all(state, schemas, files, bytes);
}
BENCHMARK(BM_ParseAndCheckThroughEvents10k)->Unit(benchmark::kMillisecond);

void BM_Render10k(benchmark::State& state) {
  const SchemaSet schemas = build_schema_set();
  // Parsing happens here, ahead of the timed loop, so only rendering from the parsed meta and body
  // is measured.
  std::vector<Record> records;
  for (const File& f : corpus()) records.push_back(*parse_record(schemas, f.path, bytes_of(f.bytes)));
  for (auto _ : state) {
    for (const Record& r : records) benchmark::DoNotOptimize(render_record(schemas, r.meta, r.body));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(records.size()));
}
BENCHMARK(BM_Render10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
