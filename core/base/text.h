#pragma once
// White space and trimming. "Trimmed" means Unicode White_Space removed at
// both ends; the ASCII class is space, tab, line feed, vertical tab, form
// feed and carriage return.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quen::base {

// Bytes [from, from + 8) of `text` as a big-endian number, zero bytes past
// its end: comparing such keys orders texts as their bytes do up to those
// eight bytes (a text that ends there sorts before any longer one that does
// not hold a zero byte next). A sort key that settles most comparisons
// without touching the texts.
inline std::uint64_t big_endian_key(std::string_view text, std::size_t from = 0) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::size_t at = from + i;
    key = key << 8 | (at < text.size() ? static_cast<unsigned char>(text[at]) : 0u);
  }
  return key;
}

bool is_white_space(char32_t cp);
bool is_ascii_space(char c);

// Both take and give valid UTF-8 (trim_white_space) or any bytes (trim_ascii).
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);
std::string_view trim_ascii(std::string_view text);

}  // namespace quen::base
