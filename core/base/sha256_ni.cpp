/*
 * Hashes a whole buffer in one call with the x86 SHA instructions, or returns none when the build
 * target or the processor lacks them. Full 64-byte blocks are compressed straight from the input;
 * the rest is padded in a local buffer and goes through the same compress, with the state array
 * carrying the result from one call to the next. The CPUID test has to come first, since these
 * instructions are illegal on a processor without them.
 */
#include "core/base/sha256_ni.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define QUEN_SHA_NI 1
#endif

namespace quen::base::detail {

#ifdef QUEN_SHA_NI
namespace {

// _mm_load_si128 needs an address that is a multiple of 16, hence the alignment; group g reads the
// four constants from 4 * g.
alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Runs the compression function over `blocks` 64-byte blocks.
__attribute__((target("sha,sse4.1,ssse3"))) void compress(std::uint32_t state[8], const std::uint8_t* data,
                                                            std::size_t blocks) {
  // SHA-256 words are big-endian, so the bytes within each 32-bit lane are reversed: 61 62 63 80
  // loads as 0x61626380.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  // sha256rnds2 wants the eight words split as ABEF and CDGH, not in array order. The letters here
  // run from the highest lane to the lowest.
  tmp = _mm_shuffle_epi32(tmp, 0xB1);              // CDAB
  state1 = _mm_shuffle_epi32(state1, 0x1B);        // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);     // CDGH

  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abef = state0;
    const __m128i cdgh = state1;
    __m128i w[4];
    for (int g = 0; g < 16; ++g) {
      // w is a ring of the last four groups of message words: w[g & 3] holds group g - 4 until
      // group g overwrites it.
      __m128i& cur = w[g & 3];
      if (g < 4) {
        cur = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byte_swap);
      } else {
        // W[g] from W[g-4] (cur), W[g-3], W[g-2] and W[g-1].
        __m128i x = _mm_sha256msg1_epu32(cur, w[(g + 1) & 3]);
        // Adds the words seven places back: for W[16..19] the shift by 4 bytes picks W[9..12] out
        // of W[8..11] and W[12..15]. msg2 must come last, as W[18] and W[19] depend on the
        // finished W[16] and W[17].
        x = _mm_add_epi32(x, _mm_alignr_epi8(w[(g + 3) & 3], w[(g + 2) & 3], 4));
        cur = _mm_sha256msg2_epu32(x, w[(g + 3) & 3]);
      }
      __m128i msg = _mm_add_epi32(cur, _mm_load_si128(reinterpret_cast<const __m128i*>(&kRound[4 * g])));
      // Does two rounds with the low two lanes of msg. The old ABEF is the CDGH of two rounds
      // later, so the two variables swap roles and only one is written each time.
      state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
      msg = _mm_shuffle_epi32(msg, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
    }
    state0 = _mm_add_epi32(state0, abef);
    state1 = _mm_add_epi32(state1, cdgh);
  }

  tmp = _mm_shuffle_epi32(state0, 0x1B);           // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);        // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);     // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);        // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}

// Read from CPUID directly: leaf 7 EBX bit 29 is SHA, leaf 1 ECX bits 19
// and 9 are SSE4.1 and SSSE3 (works with both GCC and clang).
bool cpu_has_sha() {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool sse = (c & (1u << 19)) != 0 && (c & (1u << 9)) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return sse && (b & (1u << 29)) != 0;
  }();
  return has;
}

}  // namespace
#endif

std::optional<Digest> sha256_with_cpu_extensions(std::span<const std::uint8_t> bytes) {
#ifdef QUEN_SHA_NI
  if (!cpu_has_sha()) return std::nullopt;
  std::uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  const std::size_t full = bytes.size() / 64;
  if (full > 0) compress(state, bytes.data(), full);
  // The tail, the 0x80 marker and the bit length, in one or two blocks.
  std::uint8_t last[128] = {};
  const std::size_t rest = bytes.size() - full * 64;
  if (rest > 0) std::memcpy(last, bytes.data() + full * 64, rest);
  last[rest] = 0x80;
  // The marker and the length need 9 bytes: a rest of 55 fits one block, a rest of 56 needs 65 and
  // takes two.
  const std::size_t tail_blocks = rest + 1 + 8 <= 64 ? 1 : 2;
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  // The length is big-endian and ends the last block: three input bytes give 24 in last[63].
  for (int i = 0; i < 8; ++i) last[tail_blocks * 64 - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  compress(state, last, tail_blocks);
  Digest out;
  for (int i = 0; i < 8; ++i) {
    out[4 * i] = static_cast<std::uint8_t>(state[i] >> 24);
    out[4 * i + 1] = static_cast<std::uint8_t>(state[i] >> 16);
    out[4 * i + 2] = static_cast<std::uint8_t>(state[i] >> 8);
    out[4 * i + 3] = static_cast<std::uint8_t>(state[i]);
  }
  return out;
#else
  (void)bytes;
  return std::nullopt;
#endif
}

}  // namespace quen::base::detail
