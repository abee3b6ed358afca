// Checks arbitrary front matters against the built-in schemas. The input is
// loaded as YAML; when it is a map, its entries are laid over a valid note so
// that the fuzzer mostly explores the values of known fields. Checks that the
// check never fails, that its messages are sorted, unique and non-empty, and
// that it finds problems exactly when the validator's verdict is "invalid".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/records/front_matter.h"
#include "core/records/schema.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quen::records::SchemaSet schemas = quen::records::build_schema_set();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto loaded = quen::records::load_front_matter(text);
  if (!loaded || !loaded->is_object()) return 0;
  quen::records::FrontMatter meta = quen::records::FrontMatter::parse(
      R"({"schema_version": 1, "id": "01JABCDEFGHJKMNPQRSTVWXYZ0", "type": "note", "statement": "fact",
          "area": "myself", "title": "A record", "created": "2025-03-14", "last_verified": null,
          "review_interval": "P1Y", "valid_from": "unknown", "valid_until": null, "superseded_by": null,
          "do_not_touch": false})");
  for (auto it = loaded->begin(); it != loaded->end(); ++it) meta[it.key()] = *it;

  for (const auto* m : {&meta, &*loaded}) {
    const auto problems = quen::records::check_front_matter(schemas, *m);
    for (std::size_t i = 0; i < problems.size(); ++i) {
      if (problems[i].empty()) std::abort();
      if (i > 0 && !(problems[i - 1] < problems[i])) std::abort();
    }
    const bool valid = schemas.validator().is_valid(*m);
    if (valid != schemas.validator().validate(*m).empty()) std::abort();
    if (valid != problems.empty()) std::abort();
  }
  return 0;
}
