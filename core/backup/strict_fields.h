#pragma once
// Reading the two JSON formats of the backups: every listed field required,
// keys not listed ignored, and an array of the field values in the listed
// order accepted in place of the object. Repeated keys are refused earlier,
// by the strict JSON reader.
#include <cstddef>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quen::backup::detail {

using Json = nlohmann::ordered_json;

// The values of the named fields in the listed order, or a text saying what
// is wrong.
inline std::optional<std::vector<const Json*>> field_values(const Json& value,
                                                            std::initializer_list<std::string_view> names,
                                                            std::string& why) {
  std::vector<const Json*> out;
  if (value.is_array()) {
    if (value.size() != names.size()) {
      why = "an array of " + std::to_string(value.size()) + " values where " + std::to_string(names.size()) +
            " are expected";
      return std::nullopt;
    }
    for (const Json& v : value) out.push_back(&v);
    return out;
  }
  if (!value.is_object()) {
    why = "an object or an array is expected";
    return std::nullopt;
  }
  for (std::string_view name : names) {
    auto it = value.find(std::string(name));
    if (it == value.end()) {
      why = "\"" + std::string(name) + "\" is missing";
      return std::nullopt;
    }
    out.push_back(&*it);
  }
  return out;
}

inline bool text_field(const Json& value, std::string_view name, std::string& out, std::string& why) {
  if (!value.is_string()) {
    why = "\"" + std::string(name) + "\" is not a text";
    return false;
  }
  out = value.get<std::string>();
  return true;
}

inline bool array_field(const Json& value, std::string_view name, std::string& why) {
  if (!value.is_array()) {
    why = "\"" + std::string(name) + "\" is not a list";
    return false;
  }
  return true;
}

// The pretty text form of both files: two spaces per level, ": " after a
// key, no final line feed. Texts that are not UTF-8 are written with the
// replacement character (every text is made valid before, so this is a guard).
inline std::string pretty_text(const Json& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace quen::backup::detail
