#pragma once
// SHA-256 of a whole buffer with the x86 SHA extensions, for the one-shot
// sha256() of sha256.h (several times faster than the portable code on the
// large vault and archive files). Callers use sha256(); this is its engine.
#include <cstdint>
#include <optional>
#include <span>

#include "core/base/sha256.h"

namespace quen::base::detail {

// The digest, or none when this processor has no SHA extensions.
std::optional<Digest> sha256_with_cpu_extensions(std::span<const std::uint8_t> bytes);

}  // namespace quen::base::detail
