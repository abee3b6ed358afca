/*
 * Pins the encoder to known texts for zero to four bytes, so that each possible remainder occurs,
 * and checks that accepted texts encode back to themselves while near misses are refused.
 */
#include "core/codes/base64.h"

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

TEST(Base64, EncodesUnpaddedAndRefusesNonCanonicalText) {
  EXPECT_EQ(base64_encode(bytes("")), "");
  EXPECT_EQ(base64_encode(bytes("f")), "Zg");
  EXPECT_EQ(base64_encode(bytes("fo")), "Zm8");
  EXPECT_EQ(base64_encode(bytes("foo")), "Zm9v");
  EXPECT_EQ(base64_encode(bytes("foob")), "Zm9vYg");
  for (std::string_view good : {"", "Zg", "Zm8", "Zm9v", "Zm9vYg", "+/+/"}) {
    auto d = base64_decode_canonical(good);
    ASSERT_TRUE(d) << good;
    EXPECT_EQ(base64_encode(*d), good);
  }
  // Padding, stray bits, URL-safe letters, white space, impossible lengths.
  for (std::string_view bad : {"Zg==", "Zh", "Zm9", "Zm-v", "Zm_v", "Zm9 v", "Z", "Zm9vY", "Zm9v\n"}) {
    // "Zh" and "Zm9" differ from the good "Zg" and "Zm8" only in the unused low bits; "Z" and
    // "Zm9vY" are one letter past a multiple of four.
    EXPECT_FALSE(base64_decode_canonical(bad)) << bad;
  }
}

}  // namespace
}  // namespace quen::codes
