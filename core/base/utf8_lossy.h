#pragma once
// Lossy UTF-8 decoding: any bytes as valid UTF-8 text, each invalid sequence
// (a maximal subpart of an ill-formed sequence, as Unicode recommends)
// replaced by U+FFFD.
#include <string>
#include <string_view>

namespace quen::base {

std::string utf8_lossy(std::string_view bytes);

}  // namespace quen::base
