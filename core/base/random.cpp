#include "core/base/random.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace quen::base {

void system_random(std::span<std::uint8_t> out) {
  // RAND_bytes takes an int length: fill large spans in steps.
  while (!out.empty()) {
    std::size_t n = std::min<std::size_t>(out.size(), INT_MAX);
    if (RAND_bytes(out.data(), static_cast<int>(n)) != 1) {
      // Without a working random source no key or name may be made.
      std::fputs("the system random source failed\n", stderr);
      std::abort();
    }
    out = out.subspan(n);
  }
}

const RandomSource& system_random_source() {
  static const RandomSource source = system_random;
  return source;
}

}  // namespace quen::base
