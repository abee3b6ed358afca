// Invalid bytes and multi-byte characters anywhere in long ASCII runs: the
// offset found must not depend on where the run's eight-byte steps fall.
#include <cstdint>
#include <string>
#include <vector>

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

// The textbook rule, by decoded value: a lead byte gives the length, every
// further byte is 10xxxxxx, and the value is neither overlong, a surrogate
// nor above U+10FFFF.
bool valid_by_value(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || s.size() - i < len) return false;
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    const char32_t min = len == 1 ? 0 : len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Every lead byte against every second byte, with third and fourth bytes at
// the edges of the continuation range: the range table must agree with the
// rule by value.
TEST(Utf8Runs, AgreesWithTheRuleByValue) {
  const unsigned char edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  for (int b0 = 0x80; b0 <= 0xFF; ++b0) {
    for (int b1 = 0; b1 <= 0xFF; ++b1) {
      for (unsigned char b2 : edges) {
        for (unsigned char b3 : edges) {
          const std::string s{static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2),
                              static_cast<char>(b3)};
          for (std::size_t n = 2; n <= 4; ++n) {
            const std::string t = s.substr(0, n);
            ASSERT_EQ(is_valid_utf8(t), valid_by_value(t)) << b0 << " " << b1 << " " << int{b2} << " " << int{b3};
          }
        }
      }
    }
  }
}

// Whole blocks of sixteen bytes are checked at once, each against the one
// before: a sequence (good or bad) must be judged the same wherever it falls,
// across a block boundary, at a text's very end, or after a block of ASCII.
TEST(Utf8Runs, SequencesAcrossBlockBoundaries) {
  const unsigned char thirds[] = {0x41, 0x80, 0xBF, 0xC0};
  for (std::size_t before : {13u, 14u, 15u, 16u, 30u}) {
    for (std::size_t after : {0u, 1u, 17u}) {
      for (int b0 = 0x80; b0 <= 0xFF; ++b0) {
        for (int b1 = 0; b1 <= 0xFF; b1 += (b1 >= 0x78 && b1 <= 0xC8) ? 1 : 7) {
          for (unsigned char b2 : thirds) {
            for (unsigned char b3 : thirds) {
              std::string t(before, 'a');
              t += {static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3)};
              t.append(after, 'b');
              ASSERT_EQ(is_valid_utf8(t), valid_by_value(t)) << before << " " << b0 << " " << b1 << " " << int{b2}
                                                             << " " << int{b3} << " " << after;
            }
          }
        }
      }
    }
  }
}

// Random texts from pieces of all kinds, mostly valid: the answer and the
// offset of the first fault agree with the rule by value.
TEST(Utf8Runs, RandomTextsOfMixedPieces) {
  const std::vector<std::string> pieces = {
      "a", "hello world ", "\n", "\xC3\xA9", "\xD0\xB4", "\xE2\x82\xAC", "\xED\x9F\xBF", "\xEE\x80\x80",
      "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF", "\xC2\x80"};
  const std::vector<std::string> faults = {"\xC3", "\x80", "\xE2\x82", "\xF0\x9F\x98", "\xC0\xAF",
                                           "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "\xF5\x80\x80\x80"};
  std::uint32_t seed = 20261226;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
  for (int n = 0; n < 40000; ++n) {
    std::string t;
    const std::uint32_t count = next() % 40;
    for (std::uint32_t k = 0; k < count; ++k) {
      t += next() % 64 == 0 ? faults[next() % faults.size()] : pieces[next() % pieces.size()];
    }
    ASSERT_EQ(is_valid_utf8(t), valid_by_value(t)) << ::testing::PrintToString(t);
    if (!valid_by_value(t)) {
      // The offset is where the valid prefix stops.
      const std::size_t at = *first_invalid_utf8(t);
      EXPECT_TRUE(valid_by_value(t.substr(0, at))) << ::testing::PrintToString(t);
      EXPECT_FALSE(valid_by_value(t.substr(0, at + 4).substr(at))) << ::testing::PrintToString(t);
    }
  }
}

}  // namespace
}  // namespace quen::base
