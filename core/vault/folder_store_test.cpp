/*
 * Checks how a folder store opens, locks and keys a data folder, and how the names of its files
 * are built. Each open and key test works in a temporary folder of its own, so they share no
 * state. The lock lasts as long as the store object, and a handle carries the key of the moment it
 * was taken, so these tests depend on the order of open, set_key and drop.
 */
#include "core/vault/folder_store.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/base/error_messages.h"
#include "core/base/pattern.h"
#include "core/vault/store_test_util.h"

namespace quen::vault {
namespace {

using namespace store_testing;
using base::ErrorKind;

TEST(FolderStoreOpen, MissingFolderIsAnIoErrorOfTheLockFile) {
  TempDir dir;
  const Path missing = dir.path / "not-there";
  auto store = FolderStore::open(missing, test_key(1));
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().kind, ErrorKind::io);
  EXPECT_EQ(store.error().file, "quenmarrow.lock");
  EXPECT_TRUE(is_not_found(store.error().os_error));
  EXPECT_EQ(base::error_text(store.error()).rfind("quenmarrow.lock: ", 0), 0u);
  EXPECT_FALSE(fs::exists(missing)) << "nothing is created";
}

TEST(FolderStoreOpen, SecondOpenIsRefusedUntilTheFirstIsDropped) {
  TempDir dir;
  // The lock file's content is never touched.
  write_bytes(dir.path / "quenmarrow.lock", bytes_of("left by someone"));
  auto first = FolderStore::open(dir.path, test_key(1));
  ASSERT_TRUE(first);
  EXPECT_TRUE((*first)->holds_lock());
  auto second = FolderStore::open(dir.path, test_key(1));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, ErrorKind::already_open);
  EXPECT_EQ(base::error_text(second.error()), "This data folder is already open in another copy of Quenmarrow.");

  // Another process is refused too.
  pid_t child = ::fork();
  // The child leaves by _exit, since a normal return would run the inherited destructors and the
  // remaining tests in the child too. Status 0 means refused with already_open; a successful open
  // or another error gives 1.
  if (child == 0) {
    auto other = FolderStore::open(dir.path, test_key(1));
    ::_exit(!other && other.error().kind == ErrorKind::already_open ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Dropping the store gives up the lock, while the lock file stays in the folder with its old
  // content.
  first->reset();
  auto third = FolderStore::open(dir.path, test_key(1));
  EXPECT_TRUE(third);
  EXPECT_EQ(read_bytes(dir.path / "quenmarrow.lock"), bytes_of("left by someone"));
}

TEST(FolderStoreKey, HandleKeepsTheKeyItWasMadeWith) {
  TempDir dir;
  auto store = FolderStore::open(dir.path, test_key(1));
  ASSERT_TRUE(store);
  StoreHandle before = (*store)->handle();
  ASSERT_TRUE((*store)->set_key(test_key(2)));
  StoreHandle after = (*store)->handle();
  EXPECT_EQ(before.key, test_key(1));
  EXPECT_EQ(after.key, test_key(2));
  EXPECT_EQ(before.folder, dir.path);
  EXPECT_EQ(before.file_system.get(), &(*store)->file_system()) << "one shared FileSystem";
  EXPECT_EQ((*store)->copy_key(), test_key(2));
}

TEST(FolderStoreKey, ConcurrentReadersAndWriterSeeWholeKeys) {
  TempDir dir;
  auto store = FolderStore::open(dir.path, test_key(1));
  ASSERT_TRUE(store);
  const FolderStore& s = **store;
  std::atomic<bool> torn{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        codes::CodeKey k = s.copy_key();
        // A read may fall before, between or after the writes, so either key is right; anything
        // else is a mixed read.
        if (!(k == test_key(1)) && !(k == test_key(2))) torn = true;
      }
    });
  }
  // Key 2 is written first (i = 0), then key 1, in turn, so each write changes the key; the last
  // one (i = 499) leaves key 1.
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(s.set_key(test_key(i % 2 ? 1 : 2)));
  for (auto& r : readers) r.join();
  EXPECT_FALSE(torn);
}

TEST(FolderStoreNames, SiblingNamesAppendToTheWholeName) {
  EXPECT_EQ(bak_path("/d/vault.tar.age"), Path("/d/vault.tar.age.bak"));
  EXPECT_EQ(new_path("/d/vault.tar.age"), Path("/d/vault.tar.age.new"));
  EXPECT_EQ(new_path(bak_path("/d/vault.tar.age")), Path("/d/vault.tar.age.bak.new"));
}

TEST(FolderStoreNames, PathTextIsTheFileName) {
  struct Case {
    Path path;
    std::string text;
  };
  // A byte that is not valid UTF-8 becomes U+FFFD, three bytes long. A path without a proper last
  // name, such as ".." or "/", is given whole.
  const Case cases[] = {
      {"/home/someone/data/vault.tar.age", "vault.tar.age"},
      {"/data/files/0123.tar.age", "0123.tar.age"},
      {Path("/data") / std::string("bad\xFFname"), "bad\xEF\xBF\xBDname"},
      {"/data/..", "/data/.."},
      {"/", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(path_text(c.path), c.text) << c.path;
}

TEST(FolderStoreNames, RandomAttachmentNames) {
  static const base::Pattern shape("\\A[0-9a-f]{32}\\.tar\\.age\\z");
  std::string a = random_attachment_name();
  std::string b = random_attachment_name();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 40u);
  EXPECT_TRUE(*shape.test(a)) << a;
  EXPECT_TRUE(*shape.test(b)) << b;
  // Each byte as two digits, high half first.
  base::RandomSource fixed = [](std::span<std::uint8_t> out) {
    // The first byte, A5, shows which half is written first; bytes 1 to 15 show that small values
    // keep their leading zero, so 1 gives "01".
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i == 0 ? 0xA5 : i);
  };
  EXPECT_EQ(random_attachment_name(fixed), "a50102030405060708090a0b0c0d0e0f.tar.age");
}

}  // namespace
}  // namespace quen::vault
