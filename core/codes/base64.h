#pragma once
// Canonical unpadded standard base64, the encoding of age stanza arguments,
// bodies and the header MAC. Decoding refuses anything but the one canonical
// text of its bytes. Thread-safe.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quen::codes {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> base64_decode_canonical(std::string_view text);
// Whether c is one of the 64 letters of standard base64.
bool is_base64_char(char c);

}  // namespace quen::codes
