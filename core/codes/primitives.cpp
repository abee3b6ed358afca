#include "core/codes/primitives.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/base/memory_advice.h"

namespace quen::codes {
namespace {

// libcrypto's blocks come from malloc as before; the large ones (scrypt's
// table: 256 MiB at log2 N 18) are advised onto huge pages before they are
// first written, so filling them takes far fewer page faults. The functions
// must be set before libcrypto allocates anything, hence at static start-up.
constexpr std::size_t kAdvisedBlock = std::size_t{32} << 20;
void* crypto_malloc(std::size_t size, const char*, int) {
  void* block = std::malloc(size);
  if (block != nullptr && size >= kAdvisedBlock) base::advise_huge_pages(block, size);
  return block;
}
void* crypto_realloc(void* block, std::size_t size, const char*, int) { return std::realloc(block, size); }
void crypto_free(void* block, const char*, int) { std::free(block); }
const bool g_crypto_blocks_advised = CRYPTO_set_mem_functions(crypto_malloc, crypto_realloc, crypto_free) == 1;

[[noreturn]] void libcrypto_failed(const char* what) {
  // Only allocation failures or a broken library get here; the derived keys
  // would be wrong, so nothing may carry on.
  std::fprintf(stderr, "libcrypto could not compute %s\n", what);
  std::abort();
}

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyContextFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct KdfContextFree {
  void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
};
struct MacContextFree {
  void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};

// Algorithms fetched once per process: fetching is the slow part of a call,
// and a fetched algorithm may be shared by every thread.
// (EVP_chacha20_poly1305() itself would be looked up again at every init.)
const EVP_CIPHER* chacha20_poly1305() {
  static const EVP_CIPHER* cipher = [] {
    EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
    if (c == nullptr) libcrypto_failed("ChaCha20-Poly1305");
    return c;
  }();
  return cipher;
}
EVP_KDF* kdf(const char* name) {
  EVP_KDF* k = EVP_KDF_fetch(nullptr, name, nullptr);
  if (k == nullptr) libcrypto_failed(name);
  return k;
}
EVP_KDF* hkdf_algorithm() {
  static EVP_KDF* k = kdf(OSSL_KDF_NAME_HKDF);
  return k;
}
EVP_KDF* scrypt_algorithm() {
  static EVP_KDF* k = kdf(OSSL_KDF_NAME_SCRYPT);
  return k;
}
EVP_MAC* hmac_algorithm() {
  static EVP_MAC* m = [] {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    if (mac == nullptr) libcrypto_failed("HMAC");
    return mac;
  }();
  return m;
}

void* as_param(std::span<const std::uint8_t> bytes) {
  // OSSL_PARAM takes non-const pointers for input parameters; they are only read.
  static std::uint8_t none = 0;
  return bytes.empty() ? &none : const_cast<std::uint8_t*>(bytes.data());
}

char kSha256Name[] = "SHA256";

}  // namespace

bool aead_seal(std::span<const std::uint8_t, kAeadKeySize> key, std::span<const std::uint8_t, kAeadNonceSize> nonce,
               std::span<const std::uint8_t> plain, std::uint8_t* out) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx || EVP_EncryptInit_ex2(ctx.get(), chacha20_poly1305(), key.data(), nonce.data(), nullptr) != 1)
    return false;
  // EVP lengths are ints; payload chunks and stanza bodies are far below that.
  if (!plain.empty() &&
      EVP_EncryptUpdate(ctx.get(), out, &len, plain.data(), static_cast<int>(plain.size())) != 1)
    return false;
  if (EVP_EncryptFinal_ex(ctx.get(), out + plain.size(), &len) != 1) return false;
  return EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kAeadTagSize),
                             out + plain.size()) == 1;
}

bool aead_open(std::span<const std::uint8_t, kAeadKeySize> key, std::span<const std::uint8_t, kAeadNonceSize> nonce,
               std::span<const std::uint8_t> sealed, std::uint8_t* out) {
  if (sealed.size() < kAeadTagSize) return false;
  const std::size_t n = sealed.size() - kAeadTagSize;
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  bool ok = ctx && EVP_DecryptInit_ex2(ctx.get(), chacha20_poly1305(), key.data(), nonce.data(), nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kAeadTagSize),
                                const_cast<std::uint8_t*>(sealed.data() + n)) == 1 &&
            (n == 0 || EVP_DecryptUpdate(ctx.get(), out, &len, sealed.data(), static_cast<int>(n)) == 1) &&
            EVP_DecryptFinal_ex(ctx.get(), out + n, &len) == 1;
  // libcrypto decrypts before it checks the tag: a failed chunk is wiped here.
  if (!ok && n > 0) OPENSSL_cleanse(out, n);
  return ok;
}

bool x25519_public(std::span<const std::uint8_t, kX25519Size> secret, std::span<std::uint8_t, kX25519Size> out) {
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, secret.data(), secret.size()));
  std::size_t len = out.size();
  return key && EVP_PKEY_get_raw_public_key(key.get(), out.data(), &len) == 1 && len == out.size();
}

bool x25519_shared(std::span<const std::uint8_t, kX25519Size> secret, std::span<const std::uint8_t, kX25519Size> peer,
                   std::span<std::uint8_t, kX25519Size> out) {
  std::unique_ptr<EVP_PKEY, PkeyFree> ours(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, secret.data(), secret.size()));
  std::unique_ptr<EVP_PKEY, PkeyFree> theirs(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer.data(), peer.size()));
  if (!ours || !theirs) return false;
  std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, ours.get(), nullptr));
  std::size_t len = out.size();
  bool ok = ctx && EVP_PKEY_derive_init(ctx.get()) == 1 && EVP_PKEY_derive_set_peer(ctx.get(), theirs.get()) == 1 &&
            EVP_PKEY_derive(ctx.get(), out.data(), &len) == 1 && len == out.size();
  // An all-zero result comes from a low-order public key; age refuses it.
  static constexpr std::uint8_t zeros[kX25519Size] = {};
  if (ok && CRYPTO_memcmp(out.data(), zeros, kX25519Size) == 0) ok = false;
  if (!ok) OPENSSL_cleanse(out.data(), out.size());
  return ok;
}

void hkdf_sha256(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt,
                 std::span<const std::uint8_t> info, std::span<std::uint8_t> out) {
  if (out.size() > 255 * 32) std::abort();  // beyond what HKDF can give
  if (out.empty()) return;
  std::unique_ptr<EVP_KDF_CTX, KdfContextFree> ctx(EVP_KDF_CTX_new(hkdf_algorithm()));
  if (!ctx) libcrypto_failed("HKDF");
  OSSL_PARAM params[5];
  int n = 0;
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, kSha256Name, 0);
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, as_param(ikm), ikm.size());
  // An absent salt is a string of zeros, which is what an empty salt means.
  if (!salt.empty()) params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, as_param(salt), salt.size());
  if (!info.empty()) params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, as_param(info), info.size());
  params[n] = OSSL_PARAM_construct_end();
  if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) libcrypto_failed("HKDF");
}

void hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message,
                 std::span<std::uint8_t, 32> out) {
  std::unique_ptr<EVP_MAC_CTX, MacContextFree> ctx(EVP_MAC_CTX_new(hmac_algorithm()));
  if (!ctx) libcrypto_failed("HMAC");
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, kSha256Name, 0),
                         OSSL_PARAM_construct_end()};
  std::size_t len = 0;
  if (EVP_MAC_init(ctx.get(), static_cast<const unsigned char*>(as_param(key)), key.size(), params) != 1 ||
      EVP_MAC_update(ctx.get(), message.data(), message.size()) != 1 ||
      EVP_MAC_final(ctx.get(), out.data(), &len, out.size()) != 1 || len != out.size())
    libcrypto_failed("HMAC");
}

bool scrypt(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt, int log_n,
            std::span<std::uint8_t> out) {
  if (log_n < 1 || log_n > 62) return false;
  std::uint64_t n = std::uint64_t{1} << log_n;
  std::uint32_t r = 8, p = 1;
  // libcrypto's own count of what it allocates: 128 * r * (N + 2) for V and
  // 128 * r * p for B.
  std::uint64_t max_memory = std::uint64_t{128} * r * (n + 2) + std::uint64_t{128} * r * p;
  std::unique_ptr<EVP_KDF_CTX, KdfContextFree> ctx(EVP_KDF_CTX_new(scrypt_algorithm()));
  if (!ctx) return false;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, as_param(password), password.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, as_param(salt), salt.size()),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &n),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &r),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &p),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_MAXMEM, &max_memory),
      OSSL_PARAM_construct_end()};
  return EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) == 1;
}

bool large_crypto_blocks_advised() {
  CRYPTO_malloc_fn m = nullptr;
  CRYPTO_realloc_fn r = nullptr;
  CRYPTO_free_fn f = nullptr;
  CRYPTO_get_mem_functions(&m, &r, &f);
  return g_crypto_blocks_advised && m == crypto_malloc;
}

bool same_in_constant_time(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace quen::codes
