// Reads arbitrary bytes as a record file, and for every record whose front
// matter loads, writes it back and reads the result again: the values, the
// problems and the bytes of a second rendering must all stay the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "core/records/record.h"
#include "core/records/render.h"
#include "core/records/schema.h"

namespace {

using namespace quen::records;

[[noreturn]] void fault(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s\n--- rendered ---\n%s\n--- end ---\n", what, text.c_str());
  std::abort();
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

bool same_entries(const FrontMatter& a, const FrontMatter& b) {
  if (a.size() != b.size()) return false;
  for (auto it = a.begin(); it != a.end(); ++it) {
    auto other = b.find(it.key());
    if (other == b.end() || *other != it.value()) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const SchemaSet schemas = build_schema_set();
  if (size == 0) return 0;
  // The first byte picks the path: a record under records/ (its checks need
  // the id and area to match) or a history copy (no path checks).
  const bool history = (data[0] & 1) != 0;
  const std::string path = history ? "history/01ARZ3NDEKTSV4RRFFQ69G5FAV/20260131T120000Z.md"
                                   : "records/people/01ARZ3NDEKTSV4RRFFQ69G5FAV.md";
  std::span<const std::uint8_t> file(data + 1, size - 1);
  auto first = parse_record(schemas, path, file);
  if (!first) fault("a record path gave no record", "");
  if (first->sha256.size() != 64) fault("hash is not 64 hex digits", first->sha256);
  bool readable = !first->meta.empty() || first->problems.empty() ||
                  (first->problems[0].rfind("YAML error: ", 0) != 0 && first->problems[0] != "not valid UTF-8" &&
                   first->problems[0].rfind("no YAML front matter", 0) != 0 &&
                   first->problems[0] != "front matter is not a set of 'key: value' lines");
  if (!readable) return 0;

  std::string text = render_record(schemas, first->meta, first->body);
  auto second = parse_record(schemas, path, bytes_of(text));
  if (!second) fault("rendered record gave no record", text);

  FrontMatter expected = first->meta;
  expected.erase("compartment");
  if (!same_entries(second->meta, expected)) fault("values changed on the way back", text);
  std::vector<std::string> problems = first->problems;
  if (first->meta.contains("compartment")) {
    problems = check_front_matter(schemas, expected);
    if (!history) {
      // The path problems do not depend on compartment: keep those of the first read.
      for (std::size_t i = check_front_matter(schemas, first->meta).size(); i < first->problems.size(); ++i) {
        problems.push_back(first->problems[i]);
      }
    }
  }
  if (second->problems != problems) fault("problems changed on the way back", text);
  std::string want_body(first->body);
  if (!want_body.empty() && want_body.front() != '\n') want_body.insert(want_body.begin(), '\n');
  if (second->body != want_body) fault("body changed on the way back", text);
  if (render_record(schemas, second->meta, second->body) != text) fault("second rendering differs", text);
  return 0;
}
