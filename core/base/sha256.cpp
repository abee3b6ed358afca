#include "core/base/sha256.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace quen::base {
namespace {

[[noreturn]] void digest_failed() {
  // libcrypto fails a digest only when it cannot allocate or is broken.
  std::fputs("SHA-256 could not be computed\n", stderr);
  std::abort();
}

// The method, fetched once and kept for the process: an implicit fetch on
// every call costs about a quarter of hashing a record-sized input.
const EVP_MD* method() {
  static EVP_MD* const md = [] {
    EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (fetched == nullptr) digest_failed();
    return fetched;
  }();
  return md;
}

// One context per thread for the one-shot digests, so that each call
// neither allocates nor frees one.
struct ThreadContext {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~ThreadContext() { EVP_MD_CTX_free(ctx); }
};

}  // namespace

Digest sha256(std::span<const std::uint8_t> bytes) {
  thread_local ThreadContext context;
  Digest d;
  unsigned int n = 0;
  if (context.ctx == nullptr || EVP_DigestInit_ex2(context.ctx, method(), nullptr) != 1 ||
      EVP_DigestUpdate(context.ctx, bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.ctx, d.data(), &n) != 1) {
    digest_failed();
  }
  return d;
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

struct Sha256::Context {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  if (context_->ctx == nullptr || EVP_DigestInit_ex2(context_->ctx, method(), nullptr) != 1) digest_failed();
}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
  if (EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size()) != 1) digest_failed();
}
void Sha256::update(std::string_view bytes) {
  if (EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size()) != 1) digest_failed();
}
Digest Sha256::finish() {
  Digest d;
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(context_->ctx, d.data(), &n) != 1) digest_failed();
  if (EVP_DigestInit_ex2(context_->ctx, method(), nullptr) != 1) digest_failed();
  return d;
}

}  // namespace quen::base
