#include "core/base/utf8_lossy.h"

#include <gtest/gtest.h>

namespace quen::base {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xC3", r},                                  // truncated two-byte sequence
      {"\xE2\x82", r},                              // truncated three-byte sequence: one subpart
      {"\xE2\x82" "x", r + "x"},
      {"\xC0\xAF", r + r},                          // overlong lead byte, then a lone continuation
      {"\xED\xA0\x80", r + r + r},                  // surrogate: E0-ED rule refuses the second byte
      {"\xF4\x90\x80\x80", r + r + r + r},          // above U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},     // U+1F600 stays
      {"\xF0\x9F\x98", r},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << ::testing::PrintToString(c.in);
}

}  // namespace
}  // namespace quen::base
