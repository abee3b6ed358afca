/*
 * Turns any bytes into valid UTF-8 in one forward walk: sequence_length judges the bytes at the
 * current position, and the sign of its answer tells utf8_lossy whether to copy them or to write
 * one U+FFFD in their place.
 */
#include "core/base/utf8_lossy.h"

#include <cstdint>

namespace quen::base {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at bytes[pos], or of the maximal subpart
// to replace (negated) when it is ill-formed.
int sequence_length(std::string_view bytes, std::size_t pos) {
  auto at = [&](std::size_t i) -> int {
    // The -1 past the end lies below both ranges, so a sequence cut short fails like one with a
    // wrong byte.
    return pos + i < bytes.size() ? static_cast<std::uint8_t>(bytes[pos + i]) : -1;
  };
  int b0 = at(0);
  if (b0 < 0x80) return 1;
  int need = 0;
  int lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i <= need; ++i) {
    int b = at(static_cast<std::size_t>(i));
    int l = i == 1 ? lo : 0x80;
    int h = i == 1 ? hi : 0xBF;
    // Bytes 0 to i - 1 fitted, so those i bytes are replaced and the failing byte is judged afresh
    // as a possible start: E2 82 78 gives -2, one U+FFFD, and then the x is kept.
    if (b < l || b > h) return -i;
  }
  return need + 1;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    int n = sequence_length(bytes, pos);
    if (n > 0) {
      out.append(bytes.substr(pos, static_cast<std::size_t>(n)));
      pos += static_cast<std::size_t>(n);
    } else {
      out.append(kReplacement);
      pos += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

}  // namespace quen::base
