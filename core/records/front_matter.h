#pragma once
// A record's front matter: the text between its fences, loaded as one value
// (field_value.h) under the system's strict YAML rules (yaml_loader.h).
#include <string>
#include <string_view>

#include "core/base/expected.h"
#include "core/records/field_value.h"

namespace quen::records {

// Loads the text between the front-matter fences as one value under the
// system's strict YAML rules; an empty or comment-only text gives null.
base::Expected<FieldValue, std::string> load_front_matter(std::string_view text);

}  // namespace quen::records
