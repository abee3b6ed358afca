#include "core/backup/backup_status.h"

#include <gtest/gtest.h>

#include "core/backup/backup_test_util.h"

namespace quen::backup {
namespace {

using namespace test;

class BackupStatusTest : public BackupFixture {};

TEST_F(BackupStatusTest, PlacesSetsAndCopies) {
  // Place A: two passed sets; place B: one passed set, later moved away.
  BackupTest a1 = make_ok();
  data.clock->set(open_vault::test::at("2026-02-01T09:00:00Z"));
  BackupTest a2 = make_ok();
  const fs::path place_a = root();
  place = data.dir.path / "drive-b";
  BackupTest b1 = make_ok();
  const fs::path root_b = root();
  // A later failed test of a1 does not change lastTested.
  data.clock->set(open_vault::test::at("2026-02-03T09:00:00Z"));
  auto bytes = test_support::read_bytes(place_a / a1.name / "vault.tar.age");
  bytes[100] ^= 1;
  test_support::write_bytes(place_a / a1.name / "vault.tar.age", bytes);
  ASSERT_FALSE(test_backup_set(parts(), place_a.string(), a1.name, std::nullopt)->passed);

  // A large folder reached through a link inside the root is not counted.
  fs::create_directories(data.dir.path / "big");
  test_support::write_text(data.dir.path / "big" / "huge", std::string(1 << 20, 'x'));
  fs::create_directory_symlink(data.dir.path / "big", place_a / "link-to-big");

  BackupStatus status = backup_places_status(list());
  ASSERT_EQ(status.places.size(), 2u);
  EXPECT_EQ(status.copies, 2u);
  const PlaceStatus& a = status.places[0];
  EXPECT_TRUE(a.reachable);
  EXPECT_EQ(a.last_tested, std::optional<std::string>("2026-02-01T09:00:00Z"));
  ASSERT_EQ(a.sets.size(), 2u);
  EXPECT_FALSE(a.sets[0].passed);
  EXPECT_TRUE(a.sets[0].present);
  // The size: every file below the root, the link itself by its own size.
  std::uint64_t expected = 0;
  for (auto it = fs::recursive_directory_iterator(place_a); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_symlink()) {
      expected += data.dir.path.string().size() + 4;  // the link's own size is its target's length
    } else if (it->is_regular_file()) {
      expected += it->file_size();
    }
  }
  ASSERT_TRUE(a.size);
  EXPECT_EQ(*a.size, expected);
  EXPECT_LT(*a.size, 1u << 20);

  // Place A loses its only passed set: it no longer counts, lastTested stays.
  fs::remove_all(place_a / a2.name);
  status = backup_places_status(list());
  EXPECT_FALSE(status.places[0].sets[1].present);
  EXPECT_TRUE(status.places[0].sets[0].present);
  EXPECT_EQ(status.places[0].last_tested, std::optional<std::string>("2026-02-01T09:00:00Z"));
  EXPECT_EQ(status.copies, 1u);

  // Place B moved away: not reachable, no size, every set present, still a copy.
  fs::rename(place, data.dir.path / "unplugged");
  status = backup_places_status(list());
  const PlaceStatus& b = status.places[1];
  EXPECT_EQ(b.folder, root_b.string());
  EXPECT_FALSE(b.reachable);
  EXPECT_FALSE(b.size);
  ASSERT_EQ(b.sets.size(), 1u);
  EXPECT_TRUE(b.sets[0].present);
  EXPECT_EQ(b.sets[0].name, b1.name);
  EXPECT_EQ(status.copies, 1u);
}

TEST(BackupStatusParts, LastPassedAndUnsafeNames) {
  std::vector<SetRecord> sets = {{"a", "m", "2026-01-02T00:00:00Z", true, {}},
                                 {"b", "m", "2026-03-01T00:00:00Z", false, {"x"}},
                                 {"c", "m", "2026-02-01T00:00:00Z", true, {}}};
  EXPECT_EQ(last_passed_test(sets), std::optional<std::string>("2026-02-01T00:00:00Z"));
  EXPECT_EQ(last_passed_test({sets[1]}), std::nullopt);
  test_support::TempDir dir;
  fs::create_directories(dir.path / "root");
  fs::create_directories(dir.path / "outside");
  EXPECT_FALSE(set_with_presence({"../outside", "m", "t", true, {}}, dir.path / "root", true).present);
  EXPECT_TRUE(set_with_presence({"../outside", "m", "t", true, {}}, dir.path / "root", false).present);
  EXPECT_EQ(folder_size(dir.path / "missing"), 0u);
}

}  // namespace
}  // namespace quen::backup
