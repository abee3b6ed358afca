#include "core/base/sha256.h"

#include "core/base/sha256_ni.h"
#include "core/base/sodium_init.h"

namespace quen::base {

Digest sha256(std::span<const std::uint8_t> bytes) {
  if (auto fast = detail::sha256_with_cpu_extensions(bytes)) return *fast;
  Sha256 h;
  h.update(bytes);
  return h.finish();
}
Digest sha256(std::string_view bytes) {
  return sha256(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}
std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}
std::string sha256_hex(std::span<const std::uint8_t> bytes) { return to_hex(sha256(bytes)); }
std::string sha256_hex(std::string_view bytes) { return to_hex(sha256(bytes)); }

Sha256::Sha256() {
  ensure_sodium();
  crypto_hash_sha256_init(&state_);
}
void Sha256::update(std::span<const std::uint8_t> bytes) {
  crypto_hash_sha256_update(&state_, bytes.data(), bytes.size());
}
void Sha256::update(std::string_view bytes) {
  crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}
Digest Sha256::finish() {
  Digest d;
  crypto_hash_sha256_final(&state_, d.data());
  return d;
}

}  // namespace quen::base
