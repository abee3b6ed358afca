/*
 * Checks how recipients texts are read and how they are rewritten when the daily code changes.
 * Both tests build their texts from one set of recipients derived from fixed byte sequences and
 * compare whole results: the first compares parsed lists or the error kind, the second compares
 * rewritten files byte for byte. The expected texts form a chain, in which the result of one
 * rewrite is the input of the next.
 */
#include "core/codes/recipients_file.h"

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

// ---- recipients file ----

struct Recipients {
  // Each code comes from its own fixed start value, so the four texts are the same in every run.
  std::string d1 = code_recipient(new_code(fixed_random(1))).text();
  std::string d2 = code_recipient(new_code(fixed_random(2))).text();
  std::string d3 = code_recipient(new_code(fixed_random(3))).text();
  std::string p = code_recipient(new_code(fixed_random(4))).text();
};

TEST(RecipientsFile, LayoutVariantsReadTheSameAndDamageGivesNoRecipients) {
  Recipients r;
  auto expected = std::vector<std::string>{r.d1, r.p};
  // The last variant has a comment with no space after '#', holding a recipient with an extra
  // letter, and a no-break space after the real one: the comment must be skipped whole and the
  // space trimmed.
  const std::string same[] = {
      "# daily\n" + r.d1 + "\n# paper\n" + r.p + "\n",
      "# daily\r\n" + r.d1 + "\r\n# paper\r\n" + r.p + "\r\n",
      "\n\n  # daily\n\t" + r.d1 + "  \n\n   \n# paper\n " + r.p,
      r.d1 + "\n#" + r.p + "x\n" + r.p + "\u00a0\n",
  };
  for (const auto& text : same) {
    auto got = parse_recipients(span_of(text));
    ASSERT_TRUE(got) << text;
    std::vector<std::string> texts;
    for (const auto& x : *got) texts.push_back(x.text());
    EXPECT_EQ(texts, expected) << text;
  }
  auto repeated = parse_recipients(span_of(r.p + "\n" + r.p + "\n"));
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->size(), 2u);

  std::string misspelt = r.d1;
  // Picks 'p' when the character is already 'q', so the text is certain to change while its length
  // stays.
  misspelt[10] = misspelt[10] == 'q' ? 'p' : 'q';
  // One bad line spoils the whole text: the cases with a valid recipient beside the bad line must
  // still give an error, not a shorter list.
  const std::string damaged[] = {
      "",
      "# daily\n# paper\n",
      "# daily\n" + misspelt + "\n# paper\n" + r.p + "\n",
      r.d1 + "\n" + r.p + " " + r.p + "\n",
      "# daily\n" + r.d1 + "\n\xFF\n",
      "# daily\n" + r.d1 + "\nage-secret\n",
  };
  for (const auto& text : damaged) {
    auto got = parse_recipients(span_of(text));
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error().kind, ErrorKind::no_recipients);
  }
  auto missing = parse_recipients(std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::no_recipients);
}

TEST(RecipientsFile, DailyCodeChangeRewritesAreByteExact) {
  Recipients r;
  auto rec = [](const std::string& t) { return *parse_x25519_recipient(t); };
  const std::string setup = "# daily\n" + r.d1 + "\n# paper\n" + r.p + "\n";
  const std::string first = "# daily\n" + r.d2 + "\n# daily, being replaced\n" + r.d1 + "\n# paper\n" + r.p + "\n";
  const std::string again = "# daily\n" + r.d3 + "\n# daily, being replaced\n" + r.d2 + "\n# paper\n" + r.p + "\n";
  const std::string done = "# daily\n" + r.d3 + "\n# paper\n" + r.p + "\n";
  EXPECT_EQ(add_new_daily_recipient(setup, rec(r.d2)), first);
  // Adding d3 while d1 is still being replaced drops d1 at once and moves d2 into its place, so
  // the replaced recipients do not pile up.
  EXPECT_EQ(add_new_daily_recipient(first, rec(r.d3)), again);
  EXPECT_EQ(drop_replaced_daily_recipient(again), done);
  // Rewriting a finished file changes nothing; no blank line grows at the end.
  EXPECT_EQ(drop_replaced_daily_recipient(done), done);
  EXPECT_EQ(drop_replaced_daily_recipient(drop_replaced_daily_recipient(done)), done);

  struct Case {
    std::string in, added, dropped;
  };
  const Case cases[] = {
      // Last line without a line feed, and CRLF line ends: every line ends in "\n".
      {"# daily\n" + r.d1 + "\n# paper\n" + r.p, first, setup},
      {"# daily\r\n" + r.d1 + "\r\n# paper\r\n" + r.p + "\r\n", first, setup},
      // A comment with white space added is not recognised.
      {"# daily \n" + r.d1 + "\n", "# daily\n" + r.d2 + "\n# daily \n" + r.d1 + "\n", "# daily \n" + r.d1 + "\n"},
      // The marker as the last line: nothing follows it to drop.
      {"# daily\n" + r.d1 + "\n# daily, being replaced",
       "# daily\n" + r.d2 + "\n# daily, being replaced\n" + r.d1 + "\n", "# daily\n" + r.d1 + "\n"},
      // Blank lines inside the file stay.
      {"# daily\n" + r.d1 + "\n\n# paper\n" + r.p + "\n",
       "# daily\n" + r.d2 + "\n# daily, being replaced\n" + r.d1 + "\n\n# paper\n" + r.p + "\n",
       "# daily\n" + r.d1 + "\n\n# paper\n" + r.p + "\n"},
      {"", "# daily\n" + r.d2 + "\n", ""},
  };
  for (const auto& c : cases) {
    // Both functions start from the same input, not from each other's output.
    EXPECT_EQ(add_new_daily_recipient(c.in, rec(r.d2)), c.added) << c.in;
    EXPECT_EQ(drop_replaced_daily_recipient(c.in), c.dropped) << c.in;
  }
}

}  // namespace
}  // namespace quen::codes
