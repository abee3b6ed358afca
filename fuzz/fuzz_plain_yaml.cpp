// Reads arbitrary bytes both through the direct reader of plain front matter
// and through the event parser: whenever the direct reader takes a text, the
// event parser must read the very same value from it (same kinds, same
// numbers, same texts, same key order).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/test_support.h"
#include "core/records/front_matter.h"
#include "core/records/yaml_loader.h"

namespace {

using quen::records::FieldValue;

bool same(const FieldValue& a, const FieldValue& b) {
  return quen::test_support::same_value(a, b, [](const FieldValue& v) { return quen::records::json_text(v); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto plain = quen::records::load_plain_yaml_lines(text);
  if (!plain) return 0;
  auto events = quen::records::load_yaml_events(text);
  if (!events || !same(*plain, *events)) {
    std::fprintf(stderr, "direct: %s\nevents: %s\n", quen::records::json_text(*plain).c_str(),
                 events ? quen::records::json_text(*events).c_str() : events.error().c_str());
    std::abort();
  }
  return 0;
}
