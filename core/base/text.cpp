/*
 * Trims white space from a text, either by the Unicode property or by six ASCII characters. The
 * Unicode trims decode one UTF-8 code point at a time, forwards from the start or backwards from
 * the end, and stop at the first that is not white space; they expect valid UTF-8. Results are
 * views into the caller's text, which must outlive them.
 */
#include "core/base/text.h"

#include <cstddef>

namespace quen::base {

bool is_white_space(char32_t c) {
  // The Unicode White_Space property (PropList.txt).
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

namespace {
// Decodes the code point that ends at byte offset `end` (exclusive) of a valid text.
char32_t code_point_before(std::string_view s, std::size_t end, std::size_t& start) {
  // Walks back over continuation bytes (10xxxxxx) to the lead byte; end must be above 0.
  start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  auto c = static_cast<unsigned char>(s[start]);
  std::size_t len = end - start;
  if (len == 1) return c;
  char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (std::size_t k = start + 1; k < end; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
  return cp;
}
char32_t code_point_at(std::string_view s, std::size_t pos, std::size_t& len) {
  auto c = static_cast<unsigned char>(s[pos]);
  if (c < 0x80) {
    len = 1;
    return c;
  }
  len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
  // The mask drops the length bits of the lead byte: C2 A0 gives 2, then 2 << 6 | 0x20 = 0xA0, the
  // no-break space.
  char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < len && pos + k < s.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[pos + k]) & 0x3F);
  return cp;
}
}  // namespace

std::string_view trim_white_space_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t start;
    if (!is_white_space(code_point_before(s, end, start))) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t len;
    if (!is_white_space(code_point_at(s, begin, len))) break;
    begin += len;
  }
  return trim_white_space_end(s.substr(begin));
}

// Working on single bytes is enough here, as UTF-8 has no byte below 0x80 inside a multi-byte
// character.
std::string_view trim_ascii(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && is_ascii_space(s[b])) ++b;
  while (e > b && is_ascii_space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace quen::base
