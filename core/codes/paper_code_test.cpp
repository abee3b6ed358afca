/*
 * Checks the grouping of paper codes for four keys made from fixed seeds, by size and by joining
 * the groups again.
 */
#include "core/codes/paper_code.h"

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

TEST(Codes, PaperGroupsArePrefixNineSixesAndAFourAndJoinBack) {
  for (std::uint8_t seed : {0, 7, 99, 250}) {
    CodeKey key = new_code(fixed_random(seed));
    auto groups = paper_code_groups(key);
    ASSERT_EQ(groups.size(), 11u);
    EXPECT_EQ(text_of(groups[0]), "AGE-SECRET-KEY-1");
    std::string joined;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (i >= 1 && i <= 9) {
        EXPECT_EQ(groups[i].size(), 6u);
      }
      joined += text_of(groups[i]);
    }
    EXPECT_EQ(groups[10].size(), 4u);
    // The sizes alone would miss swapped or altered characters; the joined groups must equal the
    // code text, 16 + 9 * 6 + 4 = 74 characters.
    EXPECT_EQ(joined, text_of(code_text(key)));
  }
}

}  // namespace
}  // namespace quen::codes
