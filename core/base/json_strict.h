#pragma once
// Strict JSON reading: one JSON text (white space only around it, no byte
// order mark) into an ordered value, refusing any object that names a key
// twice, at any depth. The error is a short English text: the JSON reader's
// own (without the library's "[json.exception...]" tag), or the repeated key.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/base/expected.h"

namespace quen::base {

struct JsonError {
  std::string text;                          // what to show
  std::optional<std::string> duplicate_key;  // set when a key was given twice
};

Expected<nlohmann::ordered_json, JsonError> read_json_strict(std::string_view text);

// The same with the error as its text ("duplicate key "<key>"" for a repeat).
Expected<nlohmann::ordered_json, std::string> parse_json_strict(std::string_view text);

}  // namespace quen::base
