// Invalid bytes and multi-byte characters anywhere in long ASCII runs: the
// offset found must not depend on where the run's eight-byte steps fall.
#include <string>

#include <gtest/gtest.h>

#include "core/base/utf8.h"

namespace quen::base {
namespace {

TEST(Utf8Runs, OffsetsInsideLongAsciiRuns) {
  for (std::size_t length = 0; length < 40; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      std::string text(length, 'a');
      EXPECT_TRUE(is_valid_utf8(text));
      std::string bad = text;
      bad.insert(at, "\xFF");
      EXPECT_EQ(first_invalid_utf8(bad), at) << length << " " << at;
      std::string cut = text;
      cut.insert(at, "\xE2\x82");  // a three-byte character cut short
      EXPECT_EQ(first_invalid_utf8(cut), at) << length << " " << at;
      std::string good = text;
      good.insert(at, "\xE2\x82\xAC");
      EXPECT_TRUE(is_valid_utf8(good)) << length << " " << at;
    }
  }
}

}  // namespace
}  // namespace quen::base
