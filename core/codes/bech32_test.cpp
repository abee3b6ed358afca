#include "core/codes/bech32.h"

#include <gtest/gtest.h>

#include "core/codes/testing_tools.h"

namespace quen::codes {
namespace {

using base::SecureBytes;
using base::ErrorKind;
using testing::bytes;
using testing::fixed_random;
using testing::key_of;
using testing::kSizes;
using testing::LowWorkFactor;
using testing::range_bytes;
using testing::span_of;
using testing::text_of;
namespace fs = std::filesystem;

TEST(Bech32, AcceptsValidChecksumsAndRefusesBrokenTexts) {
  // Valid checksums of BIP 173 whose data are whole bytes.
  for (std::string_view good : {"A12UEL5L", "a12uel5l", "abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw",
                                "split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w"}) {
    EXPECT_TRUE(bech32_decode(good)) << good;
  }
  for (std::string_view bad : {
           "pzry9x0s0muk",   // no separator
           "1pzry9x0s0muk",  // empty human-readable part
           "x1b4n0q5v",      // invalid data character
           "li1dgmt3",       // checksum too short
           "A1G7SGD8",       // checksum made with the upper-case part
           "10a06t8",        // empty human-readable part
           "1qzzfhee",       // empty human-readable part
           "a12UEL5L",       // mixed case
           "a12uel5m",       // wrong checksum
           "a\x7f" "12uel5l",  // character out of range
       }) {
    EXPECT_FALSE(bech32_decode(bad)) << bad;
  }
  auto round = bech32_encode("age", std::vector<std::uint8_t>(32, 0xa5));
  auto back = bech32_decode(base::as_text(round));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->hrp, "age");
  EXPECT_EQ(std::vector<std::uint8_t>(back->data.begin(), back->data.end()), std::vector<std::uint8_t>(32, 0xa5));
}

}  // namespace
}  // namespace quen::codes
