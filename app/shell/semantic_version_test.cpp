/*
 * Checks the parser with three accepted texts, compared as whole versions, and a list of texts it
 * must reject.
 */
#include <gtest/gtest.h>

#include "app/shell/semantic_version.h"

namespace quen::shell {
namespace {

TEST(SemanticVersion, ParsesStrictly) {
  EXPECT_EQ(parse_semantic_version("0.1.3"), (SemanticVersion{0, 1, 3, "", ""}));
  EXPECT_EQ(parse_semantic_version("10.20.30-rc.1+build.5"), (SemanticVersion{10, 20, 30, "rc.1", "build.5"}));
  EXPECT_EQ(parse_semantic_version("1.0.0-x-y.0+001"), (SemanticVersion{1, 0, 0, "x-y.0", "001"}));
  // The last text is 2 to the power of 64, one more than the major number can hold.
  for (const char* bad : {"", "0.1", "0.1.3.4", "01.1.3", "0.01.3", "0.1.3-", "0.1.3+", "0.1.3-rc..1", "0.1.3-01",
                          "v0.1.3", "0.1.3 ", "0.1.x", "-1.0.0", "0.1.3-r_c", "18446744073709551616.0.0"})
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
}

}  // namespace
}  // namespace quen::shell
