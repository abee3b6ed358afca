#pragma once
// The front-matter value model (what the YAML loader builds and a front
// matter holds): a FieldValue is the JSON value model with map
// keys kept in insertion order (nlohmann ordered_json: null, boolean,
// unsigned 64-bit for integers >= 0, signed 64-bit for negative ones, finite
// float, string, list, ordered map). A FrontMatter is a FieldValue holding a map.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/base/expected.h"

namespace quen::records {

using FieldValue = nlohmann::ordered_json;
using FrontMatter = nlohmann::ordered_json;

// The compact JSON text of a value (no white space, keys in order, floats in
// the shortest round-trip form written as this system writes them).
std::string json_text(const FieldValue& value);

// The value of `key` in a front matter, or null when it has none (or is no
// map). Member names are compared as views: the map's own find would make a
// key text each time.
inline const FieldValue* value_of(const FrontMatter& meta, std::string_view key) {
  if (!meta.is_object()) return nullptr;
  for (const auto& [name, value] : meta.get_ref<const FrontMatter::object_t&>())
    if (name == key) return &value;
  return nullptr;
}

// The one display text of a value; none for an absent value (nullptr) or null.
std::optional<std::string> field_text(const FieldValue* value);

}  // namespace quen::records
