/*
 * Runs the file helpers against a real file system and checks both the answers and what is left on
 * disk. The fixture gives its tests a new temporary folder and removes it with its contents
 * afterwards; the plain tests read /proc, set an environment variable or make a folder of their
 * own. Where later lines need a result, ASSERT ends the test before they use it, while EXPECT
 * notes a failure and goes on. Several checks go through std::filesystem, lstat or stat instead of
 * the helpers, so a helper is not judged by its own word alone.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace quen::platform {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's, so the template must be a writable array,
    // and dir_ can take the name only after the call.
    char templ[] = "/tmp/quen-files-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  Path dir_;
};

TEST_F(FilesTest, WriteReadRenameRemove) {
  const std::string text = "hello";
  // The span views the bytes of text without copying them, so text must outlive it.
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  ASSERT_TRUE(write_file_durably(dir_ / "a.new", bytes));
  // The content gets its final name only once it is written in full. The folder is synced last
  // because a rename changes the folder, not the file.
  ASSERT_TRUE(rename_file(dir_ / "a.new", dir_ / "a"));
  ASSERT_TRUE(sync_folder(dir_));
  auto back = read_file(dir_ / "a");
  ASSERT_TRUE(back);
  EXPECT_EQ(std::string(back->begin(), back->end()), "hello");
  // The mask keeps the nine permission bits, so this asks for exactly 0600, and for that mode to
  // survive the rename.
  EXPECT_EQ(std::filesystem::status(dir_ / "a").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(*entry_kind(dir_ / "a"), EntryKind::file);
  EXPECT_EQ(*entry_kind(dir_), EntryKind::folder);
  ASSERT_TRUE(remove_file(dir_ / "a"));
  // A missing entry is a kind of its own and not an error, which is why the result can be
  // dereferenced here.
  EXPECT_EQ(*entry_kind(dir_ / "a"), EntryKind::missing);
}

TEST_F(FilesTest, NotFoundIsTellable) {
  auto r = read_file(dir_ / "missing");
  ASSERT_FALSE(r);
  EXPECT_TRUE(is_not_found(r.error()));
  auto folder = read_file(dir_);
  ASSERT_FALSE(folder);
  // Reading a folder fails too, but the error must not pass for a missing file.
  EXPECT_FALSE(is_not_found(folder.error()));
  auto rm = remove_file(dir_ / "missing");
  ASSERT_FALSE(rm);
  EXPECT_TRUE(is_not_found(rm.error()));
}

TEST_F(FilesTest, LockRefusesSecondHolderInSameProcess) {
  auto first = FileLock::acquire(dir_ / "quenmarrow.lock");
  ASSERT_TRUE(first);
  // The first lock is still held here. A lock owned by the process, as POSIX record locks are,
  // would let this second acquire through.
  auto second = FileLock::acquire(dir_ / "quenmarrow.lock");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), std::errc::resource_unavailable_try_again);
  { FileLock released = std::move(*first); }
  // The move left first empty, and the block's end destroyed the lock's new owner, so the file can
  // be locked again while first is still in scope.
  EXPECT_TRUE(FileLock::acquire(dir_ / "quenmarrow.lock"));
}

TEST_F(FilesTest, LockDoesNotTruncate) {
  const std::string text = "keep";
  ASSERT_TRUE(write_file_durably(dir_ / "l", std::span<const std::uint8_t>(
                                                 reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  auto lock = FileLock::acquire(dir_ / "l");
  ASSERT_TRUE(lock);
  // Taking the lock opens a file that already has content; the 4 bytes of "keep" must still be
  // there.
  EXPECT_EQ(read_file(dir_ / "l")->size(), 4u);
}

TEST(Files, ReadsFilesWhoseSizeIsNotKnownAhead) {
  // /proc files report size 0 but have content.
  auto status = read_file("/proc/self/status");
  ASSERT_TRUE(status);
  EXPECT_NE(std::string(status->begin(), status->end()).find("VmRSS"), std::string::npos);
}

TEST_F(FilesTest, ListingGivesKindAndSizeWithoutFollowingLinks) {
  namespace fs = std::filesystem;
  fs::create_directory(dir_ / "sub");
  { std::ofstream(dir_ / "f") << "12345"; }
  fs::create_symlink(dir_ / "sub", dir_ / "to-sub");
  fs::create_symlink(dir_ / "f", dir_ / "to-f");
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  // Opening a pipe for reading blocks until a writer comes, so a listing that opened its entries
  // could hang on this one.
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  auto listed = list_folder_entries(dir_);
  ASSERT_TRUE(listed);
  std::map<std::string, FolderEntry> by_name;
  for (auto& e : *listed) by_name[e.name] = e;
  // The six are sub, f, to-sub, to-f, dangling and pipe, so "." and ".." must not be listed.
  ASSERT_EQ(by_name.size(), 6u);
  EXPECT_EQ(by_name["f"].kind, EntryKind::file);
  EXPECT_EQ(by_name["f"].size, 5u);
  EXPECT_EQ(by_name["sub"].kind, EntryKind::folder);
  EXPECT_EQ(by_name["to-sub"].kind, EntryKind::link);
  EXPECT_EQ(by_name["to-f"].kind, EntryKind::link);
  EXPECT_EQ(by_name["dangling"].kind, EntryKind::link);
  EXPECT_EQ(by_name["pipe"].kind, EntryKind::other);
  // The two helpers differ on links: entry_kind reports the link itself, while is_folder follows
  // it to its target.
  EXPECT_EQ(*entry_kind(dir_ / "to-sub"), EntryKind::link);
  EXPECT_TRUE(is_folder(dir_ / "to-sub"));
  EXPECT_TRUE(is_folder(dir_ / "sub"));
  EXPECT_FALSE(is_folder(dir_ / "f"));
  EXPECT_FALSE(is_folder(dir_ / "dangling"));
  EXPECT_FALSE(is_folder(dir_ / "none"));
  // A folder reached through a link is listed.
  EXPECT_TRUE(list_folder_entries(dir_ / "to-sub"));
  auto missing = list_folder_entries(dir_ / "none");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(is_not_found(missing.error()));
  EXPECT_FALSE(list_folder_entries(dir_ / "f"));
}

TEST_F(FilesTest, TreeRemovalNeverFollowsALink) {
  namespace fs = std::filesystem;
  fs::create_directories(dir_ / "keep" / "deep");
  { std::ofstream(dir_ / "keep" / "deep" / "x") << "x"; }
  fs::create_directories(dir_ / "gone" / "a" / "b");
  { std::ofstream(dir_ / "gone" / "a" / "b" / "y") << "y"; }
  // A removal that followed this link would delete keep/deep/x, which lies outside the removed
  // tree.
  fs::create_directory_symlink(dir_ / "keep", dir_ / "gone" / "a" / "link");
  ASSERT_TRUE(remove_tree(dir_ / "gone"));
  EXPECT_FALSE(fs::exists(dir_ / "gone"));
  EXPECT_TRUE(fs::exists(dir_ / "keep" / "deep" / "x"));
  // A link given itself goes, its target stays.
  fs::create_directory_symlink(dir_ / "keep", dir_ / "top-link");
  ASSERT_TRUE(remove_tree(dir_ / "top-link"));
  // symlink_status looks at the link and not its target; the double negative asks that the type is
  // not_found.
  EXPECT_FALSE(fs::symlink_status(dir_ / "top-link").type() != fs::file_type::not_found);
  EXPECT_TRUE(fs::exists(dir_ / "keep" / "deep" / "x"));
  // Removing a tree that is not there succeeds, unlike remove_file, which reports not found.
  EXPECT_TRUE(remove_tree(dir_ / "already-gone"));
}

TEST_F(FilesTest, WeaklyCanonicalFoldsLinksAndDots) {
  namespace fs = std::filesystem;
  const Path real = *weakly_canonical_path(dir_);  // /tmp may itself be a link
  fs::create_directories(dir_ / "data" / "sub");
  fs::create_directory(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "data", dir_ / "elsewhere" / "into-data");
  // Links are resolved before ".." is applied. In elsewhere/into-data/../x the link leads to data,
  // whose parent is the test folder, so the result is x there; cutting the text alone would give
  // elsewhere/x.
  struct Case {
    Path given;
    Path expected;
  } cases[] = {
      {dir_ / "data", real / "data"},
      {dir_ / "data" / "sub" / "", real / "data" / "sub"},
      {dir_ / "data" / "new" / "", real / "data" / "new"},
      {dir_ / "elsewhere" / "missing" / ".." / ".." / "data", real / "data"},
      {dir_ / "elsewhere" / "into-data" / "new" / "deeper", real / "data" / "new" / "deeper"},
      {dir_ / "elsewhere" / "into-data" / ".." / "x", real / "x"},
      {dir_ / "elsewhere" / "." / "a" / "." / "b", real / "elsewhere" / "a" / "b"},
  };
  for (const auto& c : cases) {
    auto got = weakly_canonical_path(c.given);
    ASSERT_TRUE(got) << c.given;
    EXPECT_EQ(*got, c.expected) << c.given;
  }
  // A relative path is taken from the current folder.
  auto relative = weakly_canonical_path("some/where");
  ASSERT_TRUE(relative);
  EXPECT_TRUE(relative->is_absolute());
}

TEST(Folders, XdgConfigHome) {
  ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-here", 1);
  // The variable is read on each call, so the second setenv below takes effect within the same
  // process.
  EXPECT_EQ(roaming_app_data_folder(), Path("/tmp/xdg-here"));
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(roaming_app_data_folder(), home_folder() / ".config");
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(Files, WriteNewFileIsExclusivePrivateAndNeverFollowsALink) {
  char templ[] = "/tmp/quen-new-file-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  const Path dir(templ);
  const std::uint8_t bytes[] = {'o', 'k'};
  ASSERT_TRUE(write_new_file_durably(dir / "a", bytes));
  struct stat st {};
  // lstat does not follow links, so the mode and size are those of the entry at this name.
  ASSERT_EQ(::lstat((dir / "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 2);
  // An existing file, and a link (even a dangling one), are refused.
  auto again = write_new_file_durably(dir / "a", bytes);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), std::errc::file_exists);
  std::filesystem::create_symlink(dir / "target", dir / "link");
  EXPECT_FALSE(write_new_file_durably(dir / "link", bytes));
  // Opening through the dangling link would have created its target, so the target's absence shows
  // that the link was not followed.
  EXPECT_FALSE(std::filesystem::exists(dir / "target"));

  // A private folder: made 0700 with its parents; an existing one kept.
  ASSERT_TRUE(create_private_folders(dir / "p" / "q"));
  ASSERT_EQ(::stat((dir / "p" / "q").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::chmod((dir / "p" / "q").c_str(), 0755);
  ASSERT_TRUE(create_private_folders(dir / "p" / "q"));
  ASSERT_EQ(::stat((dir / "p" / "q").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_FALSE(create_private_folders(dir / "a")) << "a file is in the way";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quen::platform
