#pragma once
// Writing record files in the one canonical layout: a fence, the common keys
// in a fixed order, the record type's own fields in schema order, any other
// keys in stored order (each on one line in YAML flow style), a closing fence
// and the body. Strings are quoted so that they read back as the same
// strings, never as a null, boolean or number.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/front_matter.h"
#include "core/records/time_rules.h"

namespace quen::records {

class SchemaSet;

// The keys written first, in this order. "compartment" is never written.
inline constexpr std::array<std::string_view, 20> FRONT_MATTER_KEY_ORDER = {
    "schema_version", "id",           "type",         "statement",         "area",
    "title",          "created",      "last_verified", "review_interval",  "valid_from",
    "valid_until",    "superseded_by", "supersedes",  "do_not_touch",      "do_not_touch_note",
    "important",      "language",     "tags",         "links",             "files",
};

// The tag written before an integer that the reader cannot give back as the
// same number (above 9223372036854775807 or -9223372036854775808): reading
// the rendered text then reports a YAML error naming this tag, so such a
// value is refused, never silently turned into text.
inline constexpr std::string_view kUnwritableIntegerTag = "!number-too-large";

// The whole file text of a record; never fails. The caller stores its bytes.
std::string render_record(const SchemaSet& schemas, const FrontMatter& meta, std::string_view body);

// Appends the value in YAML flow style.
void write_flow_value(std::string& out, const FieldValue& value);

// Appends a key or string as a plain, single-quoted or double-quoted scalar.
void write_scalar(std::string& out, std::string_view text);

// Whether the text would read as YAML syntax if written plain.
bool has_yaml_indicator(std::string_view text);

// The text with the first column-0 "last_verified:" line of its front matter
// rewritten to "last_verified: YYYY-MM-DD", every other byte kept. None when
// the text has no front matter (a leading byte order mark counts as none) or
// the front matter has no such line.
std::optional<std::string> set_last_verified(std::string_view text, Day day);

}  // namespace quen::records
