#include "core/base/secure_bytes.h"

#include <openssl/crypto.h>

namespace quen::base {

void wipe(void* p, std::size_t n) noexcept {
  if (p != nullptr && n != 0) OPENSSL_cleanse(p, n);
}

void wipe_string(std::string& s) noexcept {
  // Wipe the full capacity, including the small-string buffer.
  s.resize(s.capacity());
  wipe(s.data(), s.size());
  s.clear();
}

}  // namespace quen::base
