/*
 * Checks the text form of the backup list in both directions. One test writes a list, compares
 * parts of the text exactly and reads it back to an equal list; the other feeds the parser small
 * texts and checks which are accepted and what the error carries when one is not.
 */
#include "core/backup/backup_list.h"

#include <gtest/gtest.h>

namespace quen::backup {
namespace {

// The two sets cover a passed one with no problems and a failed one whose test time differs from
// its making, so a mix-up of `made` and `tested` would show in the comparison.
TEST(BackupList, TextFormReadsBackAndIsExact) {
  List list;
  list.places.push_back(Place{"/media/stick/Quenmarrow backup",
                              {SetRecord{"2026-01-31", "2026-01-31T14:03:09Z", "2026-01-31T14:03:09Z", true, {}},
                               SetRecord{"2026-01-31-2-incomplete",
                                         "2026-01-31T15:00:00Z",
                                         "2026-02-01T09:00:00Z",
                                         false,
                                         {"files/X.png could not be read"}}}});
  const std::string text = backup_list_text(list);
  // rfind with position 0 gives 0 only when the text begins with the pattern, so this checks the
  // indentation and the order of the first keys.
  EXPECT_EQ(text.rfind("{\n  \"places\": [\n    {\n      \"folder\": \"/media/stick/Quenmarrow backup\",\n"
                       "      \"sets\": [\n        {\n          \"name\": \"2026-01-31\",\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("\"passed\": true,\n          \"problems\": []\n"), std::string::npos) << text;
  // The text ends at the closing brace, without a line feed.
  EXPECT_EQ(text.back(), '}');
  auto back = parse_backup_list(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, list);
  EXPECT_EQ(backup_list_text(List{}), "{\n  \"places\": []\n}");
}

TEST(BackupList, StrictReading) {
  struct Case {
    std::string text;
    bool reads;
  } cases[] = {
      {R"({"places": []})", true},
      {R"([[]])", true},
      {R"([[["/b", [["2026-01-31", "m", "t", true, []]]]]])", true},
      {R"({"places": [{"folder": "/b", "sets": [], "other": 1}], "more": {}})", true},
      {R"({"places": [{"folder": "/b"}]})", false},
      {R"({"places": [{"folder": null, "sets": []}]})", false},
      {R"({"places": [{"folder": "/b", "sets": [{"name": "n", "made": "m", "tested": "t", "passed": 1,
          "problems": []}]}]})",
       false},
      {R"({"places": [], "places": []})", false},
      {R"({"places": [{"folder": "/a", "folder": "/b", "sets": []}]})", false},
      {R"({"places": [{"folder": "/b", "sets": [{"name": "n", "made": "m", "tested": "t", "passed": true,
          "problems": [3]}]}]})",
       false},
      {"", false},
  };
  // In [[]] the outer array stands for the root object and the inner one is its empty "places".
  // The longer array case gives the place "/b" with one passed set. Unknown keys are ignored,
  // while a missing "sets", a null folder, the number 1 for "passed" or the number 3 as a problem
  // is refused.
  for (const auto& c : cases) {
    auto got = parse_backup_list(c.text);
    EXPECT_EQ(static_cast<bool>(got), c.reads) << c.text;
    // The error has the same shape whether the JSON reader or a field check refused the text.
    if (!got) {
      EXPECT_EQ(got.error().kind, base::ErrorKind::damaged);
      EXPECT_EQ(got.error().file, "app/backups.json");
      EXPECT_FALSE(got.error().reason.empty());
    }
  }
  // The reason has to name the key that was repeated.
  auto repeated = parse_backup_list(R"({"places": [], "places": []})");
  ASSERT_FALSE(repeated);
  EXPECT_NE(repeated.error().reason.find("places"), std::string::npos) << repeated.error().reason;
}

}  // namespace
}  // namespace quen::backup
