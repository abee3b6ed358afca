#pragma once
// Bech32 (BIP 173), the text form of age keys: any length (no limit of 90),
// strict case and padding rules.
//
// Thread-safe (no shared state).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/secure_bytes.h"

namespace quen::codes {

// Encodes data (8-bit bytes) under the human-readable part `hrp` (which must
// be lower case) as a lower-case Bech32 text. Returns the text in secure
// memory because it may carry a secret key.
base::SecureBytes bech32_encode(std::string_view hrp, std::span<const std::uint8_t> data);

struct Bech32Decoded {
  std::string hrp;         // lower case
  base::SecureBytes data;  // 8-bit bytes
};
// Decodes a Bech32 text (all upper or all lower case, valid checksum, no
// length limit of 90, padding bits zero). None for anything else.
std::optional<Bech32Decoded> bech32_decode(std::string_view text);

}  // namespace quen::codes
