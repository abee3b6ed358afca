/*
 * Tests the folder probes on real files in a temporary folder. The target check must accept only a
 * missing or an empty folder and must report an error, not a free folder, whenever it cannot tell.
 * The probes themselves are tested by adding files one at a time.
 */
#include "core/setup/folder_probes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/base/test_support.h"

namespace quen::setup {
namespace {

namespace fs = std::filesystem;

class ProbesTest : public ::testing::Test {
 protected:
  void touch(const fs::path& p) { std::ofstream(p) << ""; }
  test_support::TempDir temp_{"quen-probe"};
  // Refers into temp_, which must therefore stay declared first.
  const fs::path& dir_ = temp_.path;
};

TEST_F(ProbesTest, EmptyOrNew) {
  EXPECT_TRUE(check_folder_empty_or_new(dir_ / "not" / "there"));
  EXPECT_TRUE(check_folder_empty_or_new(dir_));
  touch(dir_ / ".hidden");
  auto r = check_folder_empty_or_new(dir_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, base::ErrorKind::folder_not_empty);
}

TEST_F(ProbesTest, AFileIsNotAFolder) {
  touch(dir_ / "file");
  auto r = check_folder_empty_or_new(dir_ / "file");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, base::ErrorKind::io);
  EXPECT_EQ(r.error().file, "the chosen folder");
}

TEST_F(ProbesTest, MetadataFailureOtherThanNotFoundIsAnError) {
  // Under a regular file, lstat fails with "not a directory", not "not found".
  touch(dir_ / "file");
  auto r = check_folder_empty_or_new(dir_ / "file" / "sub");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, base::ErrorKind::io);
  // A link to itself: resolving a path through it fails, but not with "not found".
  fs::create_symlink("loop", dir_ / "loop");
  auto loop = check_folder_empty_or_new(dir_ / "loop" / "x");
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().kind, base::ErrorKind::io);
}

TEST_F(ProbesTest, UnreadableFolderIsAnErrorNotNew) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any folder";
  fs::create_directory(dir_ / "locked");
  touch(dir_ / "locked" / "data");
  ::chmod(dir_.c_str(), 0000);
  // The closed parent keeps "locked" from being looked up. Its mode is restored before the
  // assertions, since a failing one leaves the test at once and the folder would stay closed.
  auto r = check_folder_empty_or_new(dir_ / "locked");
  ::chmod(dir_.c_str(), 0700);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, base::ErrorKind::io);
}

TEST_F(ProbesTest, Probes) {
  EXPECT_FALSE(has_vault_file(dir_));
  EXPECT_FALSE(is_earlier_build_folder(dir_));
  touch(dir_ / "c1.tar.age");
  EXPECT_TRUE(is_earlier_build_folder(dir_));
  touch(dir_ / "vault.tar.age");
  EXPECT_TRUE(has_vault_file(dir_));
  EXPECT_FALSE(is_earlier_build_folder(dir_));
  EXPECT_FALSE(has_unlock_file(dir_));
  touch(dir_ / "unlock.age");
  EXPECT_TRUE(has_unlock_file(dir_));
}

}  // namespace
}  // namespace quen::setup
