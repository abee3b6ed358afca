#pragma once
// What an untagged plain YAML scalar means in a front matter: null, a
// boolean, an integer, a float or a string. The rules are the system's own
// (a small fixed set of null and boolean words, integers in base 2, 8, 10 and
// 16 with underscores, decimal floats without .inf or .nan forms); numbers
// that do not fit stay strings holding their text as written.
#include <string_view>

#include "core/records/front_matter.h"

namespace quen::records {

// The value of a plain scalar with the given text.
FieldValue resolve_plain_scalar(std::string_view text);

}  // namespace quen::records
