/*
 * Runs the search for backup sets against real folders: the fixture makes backups at set clock
 * times, and the tests add folders that must be left out, then compare names, order and fields.
 * Sorting is tested apart, on plain values without any files.
 */
#include "core/backup/found_backup.h"

#include <gtest/gtest.h>

#include "core/backup/backup_test_util.h"

namespace quen::backup {
namespace {

using namespace test;

class FindBackupsTest : public BackupFixture {};

std::vector<std::string> names_of(const std::vector<FoundBackup>& found) {
  std::vector<std::string> names;
  for (const auto& f : found) names.push_back(f.name);
  return names;
}

// The sets are made in the order 01-31, 02-02, 02-01, so the expected newest-first list cannot
// come from the order of creation; it has to come from the sort.
TEST_F(FindBackupsTest, TheSameSetsFromTheDriveTheRootAndOneSet) {
  make_ok();  // 2026-01-31
  data.clock->set(open_vault::test::at("2026-02-02T08:00:00Z"));
  make_ok();  // 2026-02-02
  data.clock->set(open_vault::test::at("2026-02-01T08:00:00Z"));
  make_ok();  // 2026-02-01
  // Left out: an incomplete set, a work folder, a set whose manifest fails,
  // a folder without a manifest, an entry whose name is not UTF-8.
  fs::create_directories(root() / "2026-02-03-incomplete");
  // The copied manifest is a valid one, so only the folder's name can keep this set out of the
  // list. The same holds for the ".partial" folder and the one with the odd name below.
  fs::copy_file(root() / "2026-02-01" / "backup.json", root() / "2026-02-03-incomplete" / "backup.json");
  fs::create_directories(root() / "2026-02-04.partial");
  fs::copy_file(root() / "2026-02-01" / "backup.json", root() / "2026-02-04.partial" / "backup.json");
  fs::create_directories(root() / "2026-02-05");
  // A format of 3 with no other field cannot pass read_manifest, yet the file exists. This folder
  // therefore separates folder_is_backup, which is true for it, from read_backup_set, which gives
  // nothing.
  test_support::write_text(root() / "2026-02-05" / "backup.json", R"({"format": 3})");
  fs::create_directories(root() / "notes");
  // The byte 0xff occurs in no valid UTF-8 text.
  fs::create_directories(root() / std::string("odd\xff"));
  fs::copy_file(root() / "2026-02-01" / "backup.json", root() / std::string("odd\xff") / "backup.json");

  const std::vector<std::string> expected = {"2026-02-02", "2026-02-01", "2026-01-31"};
  for (const fs::path& chosen : {place, root(), fs::path(root().string() + "/")}) {
    auto found = find_backup_sets(chosen);
    ASSERT_TRUE(found) << chosen;
    EXPECT_EQ(names_of(*found), expected) << chosen;
    // An ASSERT, not an EXPECT, because the lines below index into the list.
    ASSERT_EQ(found->size(), 3u);
    EXPECT_EQ((*found)[0].folder, (root() / "2026-02-02").string());
    EXPECT_EQ((*found)[0].made, "2026-02-02T08:00:00Z");
    EXPECT_FALSE((*found)[0].has_password);
  }
  for (const std::string& chosen : {(root() / "2026-02-01").string(), (root() / "2026-02-01").string() + "/"}) {
    auto one = find_backup_sets(chosen);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1u) << chosen;
    // Comparing the whole struct also shows that the folder comes back without the separator given
    // in the second round.
    EXPECT_EQ((*one)[0], (FoundBackup{(root() / "2026-02-01").string(), "2026-02-01", "2026-02-01T08:00:00Z", false}));
  }
  // A set chosen directly is found whatever its name; a failing one is not.
  auto incomplete = find_backup_sets(root() / "2026-02-03-incomplete");
  ASSERT_TRUE(incomplete);
  EXPECT_EQ(names_of(*incomplete), std::vector<std::string>{"2026-02-03-incomplete"});
  // A chosen set with a failing manifest is a success with an empty list, not an error.
  auto failing = find_backup_sets(root() / "2026-02-05");
  ASSERT_TRUE(failing);
  EXPECT_TRUE(failing->empty());
  EXPECT_TRUE(folder_is_backup(root() / "2026-02-05"));
  EXPECT_FALSE(folder_is_backup(root() / "notes"));
  // A folder that cannot be listed.
  test_support::write_text(data.dir.path / "a-file", "x");
  // Neither path holds a manifest or a backup root, so both reach the listing step, and that is
  // where the error arises.
  for (const fs::path& bad : {data.dir.path / "a-file", data.dir.path / "missing"}) {
    auto r = find_backup_sets(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().kind, base::ErrorKind::io);
    EXPECT_EQ(r.error().file, "the chosen folder");
  }
}

TEST_F(FindBackupsTest, APasswordIsSeenInTheManifest) {
  // The file has to be in the data folder before the backup is made, since has_password comes from
  // the manifest's list.
  test_support::write_text(data.folder / "unlock.age", "unlock");
  BackupTest made = make_ok();
  auto found = read_backup_set(root() / made.name);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->has_password);
}

// Three entries share one time and stand as a, c, e in the input. They must keep that order behind
// b (March) and d (February), which an unstable sort would not promise.
TEST(SortBackupSets, NewestFirstAndStable) {
  std::vector<FoundBackup> sets = {{"/a", "a", "2026-01-01T00:00:00Z", false},
                                   {"/b", "b", "2026-03-01T00:00:00Z", false},
                                   {"/c", "c", "2026-01-01T00:00:00Z", false},
                                   {"/d", "d", "2026-02-01T00:00:00Z", false},
                                   {"/e", "e", "2026-01-01T00:00:00Z", false}};
  sort_backup_sets(sets);
  EXPECT_EQ(names_of(sets), (std::vector<std::string>{"b", "d", "a", "c", "e"}));
}

}  // namespace
}  // namespace quen::backup
