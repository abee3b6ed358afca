/*
 * Checks the stored text of a run, the strict reading of it, and the loading of current and
 * archived runs from a file map. The text is compared byte by byte and read back, so writer and
 * reader are held to the same format. The loading tests fill a map in memory and add files step by
 * step, so the order of the `put` calls matters within a test. Staging and archiving through a
 * transaction are not exercised here.
 */
#include "core/procedures/run_file.h"

#include <gtest/gtest.h>

namespace quen::procedures {
namespace {

const std::string kId = "01J00000000000000000000000";

base::SecureBytes bytes(std::string_view s) { return base::secure_copy(s); }

// Dereferences the checked path without a test, so callers must pass a valid vault path. Putting
// the same path again replaces the content.
void put(vault::FileMap& files, const std::string& path, std::string_view text) {
  files.put(*vault::vault_path(path), bytes(text));
}

TEST(RunFile, StoredTextIsExact) {
  // Step 10 is given before step 2 on purpose: the map sorts by number, so the stored text must
  // show 2 first.
  RunFile run{kId, std::string(64, 'a'), "2026-01-31T12:00:00Z", {{10, "2026-01-31T12:02:00Z"}, {2, "2026-01-31T12:01:00Z"}}, {}};
  EXPECT_EQ(run_file_text(run),
            "{\n"
            "  \"procedure\": \"01J00000000000000000000000\",\n"
            "  \"procedure_sha256\": \"" + std::string(64, 'a') + "\",\n"
            "  \"started\": \"2026-01-31T12:00:00Z\",\n"
            "  \"steps_done\": {\n"
            "    \"2\": \"2026-01-31T12:01:00Z\",\n"
            "    \"10\": \"2026-01-31T12:02:00Z\"\n"
            "  },\n"
            "  \"finished\": null\n"
            "}");
  // The other two forms: no steps gives `{}` on one line, and a finished time is written as a
  // quoted text instead of null.
  run.steps_done.clear();
  run.finished = "2026-01-31T12:03:00Z";
  EXPECT_EQ(run_file_text(run),
            "{\n"
            "  \"procedure\": \"01J00000000000000000000000\",\n"
            "  \"procedure_sha256\": \"" + std::string(64, 'a') + "\",\n"
            "  \"started\": \"2026-01-31T12:00:00Z\",\n"
            "  \"steps_done\": {},\n"
            "  \"finished\": \"2026-01-31T12:03:00Z\"\n"
            "}");
  auto back = parse_run_file(run_file_text(run));
  ASSERT_TRUE(back);
  // The defaulted operator== compares all members, so a field lost in writing or reading would
  // show here.
  EXPECT_EQ(*back, run);
}

TEST(RunFile, StrictReading) {
  // Holds the three required members without braces, so that each case can append its own member
  // before closing the object.
  const std::string head = R"("procedure":"X","procedure_sha256":"s","started":"t")";
  struct Case {
    std::string name, text;
    bool ok;
  };
  // The step keys probe the limits of the number format: "0" is accepted while "007" is refused,
  // and 18446744073709551616 is 2^64, one more than the largest step number that fits.
  const std::vector<Case> cases = {
      {"minimal", "{" + head + "}", true},
      {"finished null", "{" + head + R"(,"finished":null})", true},
      {"extra member skipped", "{" + head + R"(,"note":{"deep":[1,2]}})", true},
      {"trailing white space", "{" + head + "}\n  ", true},
      {"no started", R"({"procedure":"X","procedure_sha256":"s"})", false},
      {"member twice", "{" + head + R"(,"started":"u"})", false},
      {"step twice", "{" + head + R"(,"steps_done":{"1":"a","1":"b"}})", false},
      {"started not a text", R"({"procedure":"X","procedure_sha256":"s","started":5})", false},
      {"finished a number", "{" + head + R"(,"finished":1})", false},
      {"steps_done a list", "{" + head + R"(,"steps_done":[]})", false},
      {"step time not a text", "{" + head + R"(,"steps_done":{"1":null}})", false},
      {"step key with a sign", "{" + head + R"(,"steps_done":{"+5":"a"}})", false},
      {"step key with leading zeros", "{" + head + R"(,"steps_done":{"007":"a"}})", false},
      {"step key not a number", "{" + head + R"(,"steps_done":{"x":"a"}})", false},
      {"step key too large", "{" + head + R"(,"steps_done":{"18446744073709551616":"a"}})", false},
      {"zero is a number", "{" + head + R"(,"steps_done":{"0":"a"}})", true},
      {"something after the object", "{" + head + "} {}", false},
      {"not an object", "[1]", false},
      {"not JSON", "{", false},
  };
  // Only success or failure is compared, not the error text; the case name is printed to tell
  // which one failed.
  for (const auto& c : cases) EXPECT_EQ(parse_run_file(c.text).has_value(), c.ok) << c.name;
  // The keys arrive as 10, 2; the first entry must be 2, as the map orders by number and not by
  // position in the file.
  auto steps = parse_run_file("{" + head + R"(,"steps_done":{"10":"b","2":"a"}})");
  ASSERT_TRUE(steps);
  EXPECT_EQ(steps->steps_done.begin()->first, 2u);
}

TEST(RunFile, CompactTimestamp) {
  EXPECT_EQ(compact_timestamp("2026-01-31T12:00:00Z"), "20260131T120000Z");
}

// Goes through the three outcomes for one path: no file gives success with an empty value,
// unreadable text gives `damaged` with the path, and a good file gives the run.
TEST(RunFile, LoadCurrentRun) {
  vault::FileMap files;
  auto none = load_current_run(files, kId);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  put(files, current_run_path(kId), "not json");
  auto bad = load_current_run(files, kId);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, base::ErrorKind::damaged);
  EXPECT_EQ(bad.error().file, "app/runs/" + kId + ".json");
  RunFile run{kId, "s", "2026-01-31T12:00:00Z", {{1, "2026-01-31T12:00:00Z"}}, {}};
  // Replaces the broken text put above, so the next load must succeed.
  put(files, current_run_path(kId), run_file_text(run));
  auto good = load_current_run(files, kId);
  ASSERT_TRUE(good && good->has_value());
  EXPECT_EQ(**good, run);
}

TEST(RunFile, ArchivedRunsNewestFirst) {
  vault::FileMap files;
  const std::string folder = archived_runs_folder(kId);
  // `a` and `c` start at the same time and differ in steps and finish, which lets the checks below
  // tell which of the two came first.
  RunFile a{kId, "s", "2026-01-31T12:00:00Z", {{1, "x"}}, "2026-01-31T12:05:00Z"};
  RunFile b{kId, "s", "2026-02-01T09:00:00Z", {}, {}};
  RunFile c{kId, "s", "2026-01-31T12:00:00Z", {{1, "x"}, {2, "y"}}, {}};
  put(files, folder + "/20260131T120000Z.json", run_file_text(a));
  put(files, folder + "/20260131T120000Z-2.json", run_file_text(c));
  put(files, folder + "/20260201T090000Z.json", run_file_text(b));
  put(files, folder + "/notes.txt", "skipped");
  // The folder name begins with the wanted one, so a listing that matched by bare text prefix
  // would wrongly include this file. Its later date in the name would not show, as only the
  // started text is used for sorting.
  put(files, folder + "x/20260301T000000Z.json", run_file_text(b));  // another id's folder
  auto runs = list_archived_runs(files, kId);
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 3u);
  EXPECT_EQ((*runs)[0], (RunProgress{"2026-02-01T09:00:00Z", std::nullopt, 0}));
  // Equal started texts keep file-name order: "-2" sorts before "." in bytes.
  EXPECT_EQ((*runs)[1], (RunProgress{"2026-01-31T12:00:00Z", std::nullopt, 2}));
  EXPECT_EQ((*runs)[2], (RunProgress{"2026-01-31T12:00:00Z", "2026-01-31T12:05:00Z", 1}));
  // Valid JSON, but without the required members. One such file must fail the whole list, although
  // the three runs before it are good.
  put(files, folder + "/20260401T000000Z.json", "{}");
  auto bad = list_archived_runs(files, kId);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().file, folder + "/20260401T000000Z.json");
}

}  // namespace
}  // namespace quen::procedures
