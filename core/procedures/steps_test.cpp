/*
 * Checks the steps parser on small bodies, each written to show one rule of the grammar, and the
 * comment remover on its own. Most cases sit in one table of body and expected steps. Separate
 * tests cover line endings and a very large input.
 */
#include "core/procedures/steps.h"

#include <gtest/gtest.h>

namespace quen::procedures {
// Lets a failed comparison print the fields of a step. It must be in the namespace of Step,
// outside the unnamed one, because the test library finds it by the type of its argument.
void PrintTo(const Step& s, std::ostream* os) {
  *os << "{" << s.number << ", \"" << s.title << "\", \"" << s.details << "\", " << s.destructive << "}";
}

namespace {

// The name is shown when the case fails, since all cases share one test.
struct StepCase {
  std::string name;
  std::string body;
  std::vector<Step> steps;
};

TEST(ParseSteps, Cases) {
  // Bodies are written with their line breaks spelled out, so spaces and tabs that matter can be
  // seen. An empty list of steps means that no section was opened or that no item in it was
  // accepted.
  const std::vector<StepCase> cases = {
      {"two steps, careful second, section ends at the next heading",
       "## Steps\n1. Turn off the water\n   Details line\n\n2) DESTRUCTIVE:   Empty the tank\n## Notes\n3. Not a step\n",
       {{1, "Turn off the water", "Details line", false}, {2, "Empty the tank", "", true}}},
      {"level three heading opens nothing", "### Steps\n1. a\n", {}},
      {"no space after the hashes opens nothing", "##Steps\n1. a\n", {}},
      {"upper case with trailing space opens", "## STEPS \n1. a\n", {{1, "a", "", false}}},
      {"a tab after the hashes opens", "##\tSteps\n1. a\n", {{1, "a", "", false}}},
      {"a colon after the word opens nothing", "## Steps:\n1. a\n", {}},
      {"long s counts as s", "## \xC5\xBFteps\n1. a\n", {{1, "a", "", false}}},
      {"written numbers do not count", "## Steps\n5. a\n5. b\n9) c\n",
       {{1, "a", "", false}, {2, "b", "", false}, {3, "c", "", false}}},
      {"an item without text and its lines make no step", "## Steps\n1. a\n2.\n   lost\n3. c\n",
       {{1, "a", "", false}, {2, "c", "", false}}},
      {"a bare careful prefix makes no step", "## Steps\n1. DESTRUCTIVE:\n2. b\n", {{1, "b", "", false}}},
      {"title white space", "## Steps\n1.   Check   the\tvalve  \n", {{1, "Check the valve", "", false}}},
      {"no-break space inside a title stays", "## Steps\n1. a\xC2\xA0 b\n", {{1, "a\xC2\xA0 b", "", false}}},
      {"careful prefixes", "## Steps\n1. destructive:wipe\n2. Destructive: wipe\n",
       {{1, "wipe", "", true}, {2, "wipe", "", true}}},
      {"details de-indented", "## Steps\n1. a\n\n      a\n        b\n\n      c\n\n",
       {{1, "a", "a\n  b\n\nc", false}}},
      {"comment inside an item", "## Steps\n1. Open <!-- hidden -->the valve\n", {{1, "Open the valve", "", false}}},
      {"comment across lines joins them", "## Steps\n1. Open <!-- a\nb -->the valve\n",
       {{1, "Open the valve", "", false}}},
      {"unclosed comment stays", "## Steps\n1. a <!-- b\n2. c\n",
       {{1, "a <!-- b", "", false}, {2, "c", "", false}}},
      {"hashtag is a details line, # Other ends", "## Steps\n1. a\n#hashtag\n  ## Indented\n# Other\n2. b\n",
       {{1, "a", "#hashtag\n  ## Indented", false}}},
      {"a heading in a code fence ends the section", "## Steps\n1. a\n```\n# comment\n```\n2. b\n",
       {{1, "a", "```", false}}},
      {"four spaces make a details line, not an item", "## Steps\n1. a\n    2. b\n   3. c\n",
       {{1, "a", "2. b", false}, {2, "c", "", false}}},
      {"a tab is four spaces", "## Steps\n1. a\n\t2. b\n\t\tx\n", {{1, "a", "2. b\n    x", false}}},
      {"markers need white space or the end", "## Steps\n1.2 text\n1.text\n1)\n", {}},
      {"only the first steps heading counts", "## Steps\n1. a\n## Steps\n1. b\n", {{1, "a", "", false}}},
      {"lines before the first item are ignored", "## Steps\nintro\n1. a\n", {{1, "a", "", false}}},
      {"no steps heading", "1. a\n2. b\n", {}},
      {"seven hashes are not a heading", "## Steps\n1. a\n####### x\n", {{1, "a", "####### x", false}}},
  };
  // EXPECT rather than ASSERT, so one failing case does not hide the ones after it.
  for (const auto& c : cases) EXPECT_EQ(parse_steps(c.body), c.steps) << c.name;
}

TEST(ParseSteps, CrLfGivesTheSameSteps) {
  const std::string lf = "## Steps\n1. Turn off\n   the main valve\n\n2) DESTRUCTIVE: drain\n";
  std::string crlf;
  // Puts a carriage return before each line feed and leaves everything else alike.
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(parse_steps(crlf), parse_steps(lf));
  // Guards against both results being equal only because both are empty.
  EXPECT_EQ(parse_steps(lf).size(), 2u);
}

TEST(ParseSteps, ManyUnclosedCommentsStayLinear) {
  // 256 KiB of "<!--" with no closing: the first unclosed opener ends the scan.
  std::string body = "## Steps\n1. a\n";
  // A parser that looked for a closing mark again from each opener would take quadratic time here.
  for (int i = 0; i < 65536; ++i) body += "<!--";
  auto steps = parse_steps(body);
  ASSERT_EQ(steps.size(), 1u);
  // The openers form one details line below the item: 65536 times 4 bytes is 262144, so not a byte
  // was removed.
  EXPECT_EQ(steps[0].details.size(), 65536u * 4);
}

TEST(StripHtmlComments, ShortestLeftmostWithoutOverlap) {
  EXPECT_EQ(strip_html_comments("a<!--x-->b<!--y-->c"), "abc");
  // The first opener pairs with the first closer, and the opener between them is part of the
  // comment. The second closer then has no partner and stays as text.
  EXPECT_EQ(strip_html_comments("a<!--x<!--y-->b-->c"), "ab-->c");
  EXPECT_EQ(strip_html_comments("<!---->"), "");
  // The dashes of the opener can't serve as those of the closer too, so this is an unclosed
  // comment and stays.
  EXPECT_EQ(strip_html_comments("<!-->"), "<!-->");
}

}  // namespace
}  // namespace quen::procedures
