#pragma once
// Strict JSON reading: one JSON text (white space only around it) into an
// ordered value, refusing any object that names a key twice. The error is a
// short English text (the JSON reader's own, or "duplicate key "<key>"").
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/base/expected.h"

namespace quen::base {

Expected<nlohmann::ordered_json, std::string> parse_json_strict(std::string_view text);

}  // namespace quen::base
