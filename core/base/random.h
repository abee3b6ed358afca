#pragma once
// The secure random source, injectable so that code built on random bytes
// (ids, file names, password words, keys) can be tested with fixed draws.
#include <cstdint>
#include <functional>
#include <span>

namespace quen::base {

// Fills the span with random bytes. Must not fail; may be called from any thread.
using RandomSource = std::function<void(std::span<std::uint8_t>)>;

// The system's secure random source (OpenSSL RAND_bytes).
void system_random(std::span<std::uint8_t> out);
const RandomSource& system_random_source();

}  // namespace quen::base
