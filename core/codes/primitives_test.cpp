/*
 * Compares each primitive with fixed expected values from the RFCs or from another implementation,
 * then checks how it refuses bad input. Known answers matter because a round trip alone would also
 * pass if both directions shared the same mistake. Where a refusal must wipe the output, the
 * buffer is first filled with 0xaa, so zeros found afterwards must have been written by the call.
 * Expected values are lower-case hex, compared as text.
 */
#include "core/codes/primitives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/sha256.h"
#include "core/codes/testing_tools.h"

namespace quen::codes {
namespace {

// Takes two digits at a time, so "0b1f" gives 0x0b, 0x1f; an odd last digit is dropped silently.
// std::stoi throws if a pair does not start with a hex digit. Writing the bound as `i + 1 < size`
// keeps an empty string from wrapping below zero.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

using testing::range_bytes;

TEST(Hkdf, MatchesTheSha256VectorsOfRfc5869) {
  struct Case {
    std::vector<std::uint8_t> ikm, salt, info;
    std::string okm;
  };
  // range_bytes includes both ends: 0x00 to 0x0c is the 13-byte salt of the first vector. The
  // outputs are 42, 82 and 42 bytes, so expansion has to run over two or three 32-byte blocks and
  // cut the last one short. The third case has neither salt nor info, which makes hkdf_sha256
  // leave both parameters out.
  const Case cases[] = {
      {std::vector<std::uint8_t>(22, 0x0b), range_bytes(0x00, 0x0c), range_bytes(0xf0, 0xf9),
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {range_bytes(0x00, 0x4f), range_bytes(0x60, 0xaf), range_bytes(0xb0, 0xff),
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c"
       "59045a99cac7827271cb41c65e590e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {std::vector<std::uint8_t>(22, 0x0b), {}, {},
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const auto& c : cases) {
    // The output size is also the length requested from HKDF: 84 hex digits ask for 42 bytes.
    std::vector<std::uint8_t> out(c.okm.size() / 2);
    hkdf_sha256(c.ikm, c.salt, c.info, out);
    EXPECT_EQ(base::to_hex(out), c.okm);
  }
}

TEST(Aead, SealsTheRfc8439VectorAndRefusesAnyChangedByte) {
  // RFC 8439 section 2.8.2 without its associated data: checked by opening
  // what we seal and by the tag moving with every flipped byte.
  auto key = from_hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
  auto nonce = from_hex("070000004041424344454647");
  // This is the first 90 bytes of the RFC's 114-byte text. ChaCha20 is a stream cipher, so the
  // leading ciphertext still equals the published one, but the tag does not and cannot be compared
  // with it.
  std::string text = "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future";
  std::vector<std::uint8_t> plain(text.begin(), text.end());
  std::vector<std::uint8_t> sealed(plain.size() + kAeadTagSize);
  std::span<const std::uint8_t, 32> k(key.data(), 32);
  std::span<const std::uint8_t, 12> n(nonce.data(), 12);
  ASSERT_TRUE(aead_seal(k, n, plain, sealed.data()));
  // The keystream part of the vector (RFC 8439 2.8.2 ciphertext, first bytes).
  EXPECT_EQ(base::to_hex(std::span<const std::uint8_t>(sealed).first(16)), "d31a8d34648e60db7b86afbc53ef7ec2");
  std::vector<std::uint8_t> back(plain.size(), 0xaa);
  ASSERT_TRUE(aead_open(k, n, sealed, back.data()));
  EXPECT_EQ(back, plain);
  // First and last byte of the ciphertext, then first and last byte of the tag: 0, 89, 90 and 105
  // of the 106 sealed bytes.
  for (std::size_t at : {std::size_t{0}, plain.size() - 1, plain.size(), sealed.size() - 1}) {
    auto bad = sealed;
    bad[at] ^= 0x01;
    std::vector<std::uint8_t> out(plain.size(), 0xaa);
    EXPECT_FALSE(aead_open(k, n, bad, out.data())) << at;
    // No unverified plaintext is left behind.
    EXPECT_EQ(out, std::vector<std::uint8_t>(plain.size(), 0)) << at;
  }
  // Sealing in place gives the same bytes.
  auto in_place = plain;
  // Makes room for the tag behind the plaintext, and must come before data() is taken because it
  // may reallocate. The span passed below covers only the plaintext, or the 16 spare bytes would
  // be encrypted too.
  in_place.resize(sealed.size());
  ASSERT_TRUE(aead_seal(k, n, std::span<const std::uint8_t>(in_place.data(), plain.size()), in_place.data()));
  EXPECT_EQ(in_place, sealed);
}

TEST(X25519, MatchesRfc7748AndRefusesLowOrderPoints) {
  auto alice = from_hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  auto bob_public = from_hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
  std::uint8_t pub[32];
  ASSERT_TRUE(x25519_public(std::span<const std::uint8_t, 32>(alice.data(), 32), pub));
  EXPECT_EQ(base::to_hex(pub), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  std::uint8_t shared[32];
  ASSERT_TRUE(x25519_shared(std::span<const std::uint8_t, 32>(alice.data(), 32),
                            std::span<const std::uint8_t, 32>(bob_public.data(), 32), shared));
  EXPECT_EQ(base::to_hex(shared), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
  // Points of small order give the all-zero secret: refused, output zeroed.
  for (std::string_view low : {"0000000000000000000000000000000000000000000000000000000000000000",
                               "0100000000000000000000000000000000000000000000000000000000000000",
                               "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"}) {
    // X25519 clamps the secret to a multiple of 8, so a point whose order divides 8 yields zero
    // whatever the secret is.
    auto point = from_hex(low);
    std::uint8_t out[32];
    std::fill(std::begin(out), std::end(out), 0xaa);
    EXPECT_FALSE(x25519_shared(std::span<const std::uint8_t, 32>(alice.data(), 32),
                               std::span<const std::uint8_t, 32>(point.data(), 32), out))
        << low;
    EXPECT_EQ(base::to_hex(out), std::string(64, '0'));
  }
}

TEST(Hmac, MatchesRfc4231) {
  std::vector<std::uint8_t> key(20, 0x0b);
  std::string data = "Hi There";
  std::uint8_t out[32];
  hmac_sha256(key, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), out);
  EXPECT_EQ(base::to_hex(out), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  // An empty key and message (the HMAC of nothing under nothing).
  hmac_sha256({}, {}, out);
  // An empty span may hold a null pointer, which EVP_MAC_init would take as no key given;
  // hmac_sha256 passes a non-null pointer with length 0 instead.
  EXPECT_EQ(base::to_hex(out), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

TEST(Scrypt, MatchesIndependentValuesAndRefusesWhatItCannotCompute) {
  // r = 8, p = 1 as age uses them; the values are those of Python's
  // hashlib.scrypt for the same inputs.
  auto bytes = [](std::string_view s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  std::uint8_t out[64];
  // N is 1024, a table of 1 MiB. The RFC's own vector for this password and salt uses p = 16, so
  // its value does not apply here.
  ASSERT_TRUE(scrypt(bytes("password"), bytes("NaCl"), 10, out));
  EXPECT_EQ(base::to_hex(out),
            "27b418c674c769d12501fbb1f53bac32df6514c0f28d043872b148b348961a79"
            "057a6861cc3553246aa0ddb63bc074450b924022547a799538d603396835dd62");
  ASSERT_TRUE(scrypt({}, {}, 4, out));
  EXPECT_EQ(base::to_hex(out),
            "e2b1883717d879f495cb7d86aa1eb8697e724978e8fc819881b007fbba2cf86b"
            "fb90a4f560643a55df2464cfc75ddd4fa6e88c3a669a3bfd1078e647adfb56ae");
  // 0 and 63 lie just outside the accepted range of 1 to 62 and are refused before libcrypto is
  // called.
  EXPECT_FALSE(scrypt(bytes("password"), bytes("NaCl"), 0, out));
  EXPECT_FALSE(scrypt(bytes("password"), bytes("NaCl"), 63, out));
}

// libcrypto's allocation functions were taken in time, and a derivation
// whose table is large enough to be advised onto huge pages (32 MiB at
// log2 N 15) still gives hashlib.scrypt's value.
TEST(Scrypt, LargeTablesAreAdvisedAndStillRight) {
  // Holds only if the static initializer in primitives.cpp ran before libcrypto's first
  // allocation; anything that uses libcrypto earlier during start-up would break it.
  EXPECT_TRUE(large_crypto_blocks_advised());
  const std::string_view password = "password", salt = "NaCl";
  std::uint8_t out[32];
  // 128 * 8 * 2^15 bytes is exactly 32 MiB, the smallest size that gets the advice; log2 N 14
  // would need only 16 MiB and miss that path. The derived value shows that the memory still
  // works, not that huge pages were granted.
  ASSERT_TRUE(scrypt(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()),
                     std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size()), 15,
                     out));
  EXPECT_EQ(base::to_hex(out), "3fa85118fffe9732da7f4c63ef61f5c6458144d036401f8829dd4e5b2c50c51f");
}

}  // namespace
}  // namespace quen::codes
