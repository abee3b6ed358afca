#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quen::platform {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/quen-files-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  Path dir_;
};

TEST_F(FilesTest, WriteReadRenameRemove) {
  const std::string text = "hello";
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  ASSERT_TRUE(write_file_durably(dir_ / "a.new", bytes));
  ASSERT_TRUE(rename_file(dir_ / "a.new", dir_ / "a"));
  ASSERT_TRUE(sync_folder(dir_));
  auto back = read_file(dir_ / "a");
  ASSERT_TRUE(back);
  EXPECT_EQ(std::string(back->begin(), back->end()), "hello");
  EXPECT_EQ(std::filesystem::status(dir_ / "a").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(*entry_kind(dir_ / "a"), EntryKind::file);
  EXPECT_EQ(*entry_kind(dir_), EntryKind::folder);
  ASSERT_TRUE(remove_file(dir_ / "a"));
  EXPECT_EQ(*entry_kind(dir_ / "a"), EntryKind::missing);
}

TEST_F(FilesTest, NotFoundIsTellable) {
  auto r = read_file(dir_ / "missing");
  ASSERT_FALSE(r);
  EXPECT_TRUE(is_not_found(r.error()));
  auto folder = read_file(dir_);
  ASSERT_FALSE(folder);
  EXPECT_FALSE(is_not_found(folder.error()));
  auto rm = remove_file(dir_ / "missing");
  ASSERT_FALSE(rm);
  EXPECT_TRUE(is_not_found(rm.error()));
}

TEST_F(FilesTest, LockRefusesSecondHolderInSameProcess) {
  auto first = FileLock::acquire(dir_ / "quenmarrow.lock");
  ASSERT_TRUE(first);
  auto second = FileLock::acquire(dir_ / "quenmarrow.lock");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), std::errc::resource_unavailable_try_again);
  { FileLock released = std::move(*first); }
  EXPECT_TRUE(FileLock::acquire(dir_ / "quenmarrow.lock"));
}

TEST_F(FilesTest, LockDoesNotTruncate) {
  const std::string text = "keep";
  ASSERT_TRUE(write_file_durably(dir_ / "l", std::span<const std::uint8_t>(
                                                 reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  auto lock = FileLock::acquire(dir_ / "l");
  ASSERT_TRUE(lock);
  EXPECT_EQ(read_file(dir_ / "l")->size(), 4u);
}

TEST(Files, ReadsFilesWhoseSizeIsNotKnownAhead) {
  // /proc files report size 0 but have content.
  auto status = read_file("/proc/self/status");
  ASSERT_TRUE(status);
  EXPECT_NE(std::string(status->begin(), status->end()).find("VmRSS"), std::string::npos);
}

TEST(Folders, XdgConfigHome) {
  ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-here", 1);
  EXPECT_EQ(roaming_app_data_folder(), Path("/tmp/xdg-here"));
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(roaming_app_data_folder(), home_folder() / ".config");
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace quen::platform
