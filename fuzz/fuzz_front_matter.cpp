// Loads arbitrary bytes as a front matter and writes what loads as JSON text.
// Checks that whatever the loader accepts is a value of the front-matter
// model, that its JSON text is JSON the JSON library reads back to the same
// text, and that the display text can be made.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/records/front_matter.h"

namespace {

void check_model(const quen::records::FieldValue& value) {
  if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= 0) std::abort();
  if (value.is_number_float() && !std::isfinite(value.get<double>())) std::abort();
  if (value.is_binary() || value.is_discarded()) std::abort();
  if (value.is_structured()) {
    for (const auto& item : value) check_model(item);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto loaded = quen::records::load_front_matter(text);
  if (!loaded) {
    if (loaded.error().empty()) std::abort();
    return 0;
  }
  check_model(*loaded);
  const std::string json = quen::records::json_text(*loaded);
  // Our text is valid JSON and reads back to a value with the same text.
  auto reparsed = quen::records::FieldValue::parse(json, nullptr, /*allow_exceptions=*/false);
  if (reparsed.is_discarded()) std::abort();
  if (quen::records::json_text(reparsed) != json) std::abort();
  (void)quen::records::field_text(&*loaded);
  return 0;
}
