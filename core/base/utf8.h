#pragma once
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quen::base {

bool is_valid_utf8(std::string_view text);
// Byte offset of the first invalid sequence, or none when the text is valid.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

// Decodes the scalar value starting at text[pos] of a valid UTF-8 text and
// advances pos past it.
char32_t next_code_point(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t cp);

// Number of Unicode scalar values of a valid UTF-8 text.
std::size_t count_code_points(std::string_view text);
// Number of UTF-16 code units the valid UTF-8 text would take.
std::size_t utf16_length(std::string_view text);

}  // namespace quen::base
