#include "core/base/random.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <sodium.h>

#include "core/base/sodium_init.h"

namespace quen::base {

void ensure_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) {
      std::fputs("libsodium could not start\n", stderr);
      std::abort();
    }
  });
}

void system_random(std::span<std::uint8_t> out) {
  ensure_sodium();
  randombytes_buf(out.data(), out.size());
}

const RandomSource& system_random_source() {
  static const RandomSource source = system_random;
  return source;
}

}  // namespace quen::base
