#pragma once
// White space and trimming. "Trimmed" means Unicode White_Space removed at
// both ends; the ASCII class is space, tab, line feed, vertical tab, form
// feed and carriage return.
#include <string_view>

namespace quen::base {

bool is_white_space(char32_t cp);
bool is_ascii_space(char c);

// Both take and give valid UTF-8 (trim_white_space) or any bytes (trim_ascii).
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);
std::string_view trim_ascii(std::string_view text);

}  // namespace quen::base
