/*
 * Checks that a code made from a predictable random source has the expected key and texts, that
 * spacing and case variants of its text read back to the same key, and that damaged texts give the
 * invalid-code error. Normalisation is also tested alone, as its result is hidden once parsing
 * fails.
 */
#include "core/codes/code_key.h"

#include <gtest/gtest.h>

#include "core/codes/paper_code.h"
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

TEST(Codes, NewCodeUsesTheRandomSourceAndHasTheStandardTexts) {
  CodeKey key = new_code(fixed_random(0));
  EXPECT_TRUE(std::equal(key.bytes().begin(), key.bytes().end(), std::vector<std::uint8_t>{
      0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
      31}.begin()));
  std::string text = text_of(code_text(key));
  // The prefix with its separator takes 16 characters, the 32 key bytes take 52 and the checksum
  // 6.
  ASSERT_EQ(text.size(), 74u);
  EXPECT_EQ(text.substr(0, 16), "AGE-SECRET-KEY-1");
  for (char c : text) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') << text;
  auto back = parse_code(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, key);
  EXPECT_FALSE(new_code(fixed_random(1)) == key);
  // The same 58 characters follow "age1" here, which gives 62.
  EXPECT_EQ(code_recipient(key).text().size(), 62u);
}

TEST(Codes, TypedFormsOfOneCodeReadAsTheSameKey) {
  CodeKey key = new_code(fixed_random(40));
  std::string text = text_of(code_text(key));
  std::string lower = text;
  // The cast matters because tolower is undefined for negative char values.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto groups = paper_code_groups(key);
  // Joins the printed groups as a person might type them, with a chosen separator between them.
  auto joined = [&](std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (i) out += sep;
      out += text_of(groups[i]);
    }
    return out;
  };
  const std::string typed[] = {
      text,
      lower,
      joined(" "),
      joined("\t"),
      joined("\n"),
      joined("\r\n"),
      joined("\xC2\xA0"),      // no-break space
      joined("\xE3\x80\x80"),  // ideographic space
      "  " + lower + "\n",
      joined(" \xE2\x80\xAF "),  // narrow no-break space among ASCII spaces
  };
  for (const auto& t : typed) {
    auto parsed = parse_code(t);
    ASSERT_TRUE(parsed) << t;
    EXPECT_EQ(*parsed, key) << t;
  }
  std::string one_changed = text;
  // Picks a letter that differs from the present one, so the text surely changes, and stays within
  // the Bech32 alphabet, so the checksum has to catch it.
  one_changed[30] = one_changed[30] == 'Q' ? 'P' : 'Q';
  const std::string not_codes[] = {
      "",
      " \n\t",
      joined("-"),  // extra hyphens between the groups
      text.substr(0, 73),
      text + "Q",
      one_changed,
      code_recipient(key).text(),
      "AGE-SECRET-KEY-" + text.substr(16),
      text.substr(0, 40) + "\xC3\xA9" + text.substr(41),
      std::string("\xFF") + text,
  };
  // The list covers empty input, wrong length, a bad checksum, a public key in place of a secret
  // one, a missing '1' separator, a non-ASCII letter and invalid UTF-8; the caller sees one error
  // kind for them.
  for (const auto& t : not_codes) {
    auto parsed = parse_code(t);
    ASSERT_FALSE(parsed) << t;
    EXPECT_EQ(parsed.error().kind, ErrorKind::invalid_code) << t;
  }
}

TEST(Codes, NormalizeDropsWhiteSpaceAndUpperCasesOnlyAsciiLetters) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"ab c\u00e9-1", "ABC\u00e9-1"},
      {"x\u0085y\u1680z\u2000\u200a\u2028\u2029\u205f\u3000w", "XYZW"},
      {"\v\f\r a", "A"},
      {"\u200b", "\u200b"},  // zero-width space is not White_Space
      {"", ""},
  };
  // The accented letter must keep its lower case, as just ASCII letters are raised.
  for (const auto& c : cases) EXPECT_EQ(text_of(normalize_code_text(c.in)), c.out) << c.in;
}

}  // namespace
}  // namespace quen::codes
