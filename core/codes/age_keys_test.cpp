/*
 * Checks that the secret and recipient texts of one fixed 32-byte secret parse back, and that a
 * change of case, a lost character or the wrong kind of text is refused.
 */
#include "core/codes/age_keys.h"

#include <gtest/gtest.h>

#include <cctype>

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

TEST(Keys, RecipientAndSecretTextsAreStrict) {
  std::vector<std::uint8_t> secret(32, 7);
  auto text = x25519_secret_text(std::span<const std::uint8_t, 32>(secret.data(), 32));
  std::string t(base::as_text(text));
  EXPECT_EQ(t.size(), 74u);
  EXPECT_EQ(t.substr(0, 16), "AGE-SECRET-KEY-1");
  ASSERT_TRUE(parse_x25519_secret_text(t));
  std::string lower = t;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Only the case changed, so this is still valid Bech32 and the refusal comes from the parser's
  // own rule.
  EXPECT_FALSE(parse_x25519_secret_text(lower));

  auto r = x25519_recipient_of(std::span<const std::uint8_t, 32>(secret.data(), 32));
  std::string rt = r.text();
  EXPECT_EQ(rt.substr(0, 4), "age1");
  // Comparing the optional with a value also fails when it is empty.
  EXPECT_EQ(parse_x25519_recipient(rt), r);
  std::string upper = rt;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(parse_x25519_recipient(upper));
  // Even if the checksum matched, 51 groups of five bits give 255 bits, too few for 32 bytes.
  EXPECT_FALSE(parse_x25519_recipient(rt.substr(0, rt.size() - 1)));
  EXPECT_FALSE(parse_x25519_recipient(t));  // a secret key is no recipient
}

}  // namespace
}  // namespace quen::codes
