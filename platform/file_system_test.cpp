/*
 * Exercises the object that real_file_system() returns against real temporary folders and checks
 * both its results and what is left on disk. A typical test plants an entry, makes the call, then
 * looks at the outcome with std::filesystem, lstat or read_bytes rather than through the call
 * under test. Where links matter, a second folder or a separate target shows whether anything was
 * reached through the link. ASSERT guards the steps that later lines depend on, such as a result
 * about to be dereferenced, while EXPECT lets the remaining checks run.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "core/base/test_support.h"

namespace quen::platform {
namespace {

namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_bytes;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Uses lstat, so a link left at the path reports its own mode and not that of its target. The mask
// drops the file type bits: a regular file of st_mode 0100600 gives 0600.
std::uint32_t mode_of(const Path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Whatever was planted at a name, a write makes a new owner-only file there
// and touches nothing else.
TEST(RealFileSystemWrite, ReplacesWhatWasPlantedAtTheName) {
  struct Case {
    const char* what;
    std::function<void(const Path& name, const Path& outside)> plant;
  };
  const Case cases[] = {
      {"a link to a file outside", [](const Path& n, const Path& o) { fs::create_symlink(o, n); }},
      {"a dangling link", [](const Path& n, const Path& o) { fs::create_symlink(o.parent_path() / "none", n); }},
      {"a hard link to a file outside", [](const Path& n, const Path& o) { fs::create_hard_link(o, n); }},
      {"a leftover of mode 0666",
       [](const Path& n, const Path&) {
         // The mode is set after the file exists because permissions() is not subject to the
         // umask, so the leftover really is 0666. Writing into it in place would keep that mode
         // and fail the 0600 check below.
         write_bytes(n, bytes_of("leftover"));
         fs::permissions(n, fs::perms(0666));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir data, elsewhere;
    const Path outside = elsewhere.path / "precious";
    // Must exist before plant runs: a hard link can only be made to an existing file.
    write_bytes(outside, bytes_of("precious"));
    const Path name = data.path / "vault.tar.age.new";
    c.plant(name, outside);
    ASSERT_TRUE(real_file_system().write(name, bytes_of("ciphertext")));
    EXPECT_EQ(read_bytes(outside), bytes_of("precious")) << "the file outside is untouched";
    EXPECT_FALSE(fs::exists(elsewhere.path / "none")) << "nothing is created outside";
    // symlink_status looks at the name itself; plain status would follow a surviving link and
    // accept its regular target.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
    EXPECT_EQ(mode_of(name), 0600u);
    EXPECT_EQ(read_bytes(name), bytes_of("ciphertext"));
  }
}

// A folder cannot be unlinked like a file, so the write has to fail and leave it there. The error
// must not read as "not found", which callers take to mean that nothing is at the name.
TEST(RealFileSystemWrite, AFolderInPlaceOfTheFileIsAnError) {
  TempDir data;
  fs::create_directory(data.path / "x.new");
  auto written = real_file_system().write(data.path / "x.new", bytes_of("x"));
  ASSERT_FALSE(written);
  EXPECT_FALSE(is_not_found(written.error()));
  EXPECT_TRUE(fs::is_directory(data.path / "x.new"));
}

// Reads never follow a link at the name and never wait on a FIFO or device:
// each of these fails at once with a clear error, by every read call.
TEST(RealFileSystemRead, OnlyRegularFilesAreRead) {
  struct Case {
    const char* what;
    std::function<void(const Path& name, const Path& dir)> plant;
    std::string message;
  };
  const Case cases[] = {
      {"a FIFO", [](const Path& n, const Path&) { ASSERT_EQ(::mkfifo(n.c_str(), 0600), 0); }, "not a regular file"},
      {"a link to /dev/zero", [](const Path& n, const Path&) { fs::create_symlink("/dev/zero", n); },
       "not a regular file"},
      {"a link to a regular file",
       [](const Path& n, const Path& d) {
         // The target is an ordinary readable file, so the refusal can only come from the link
         // itself.
         write_bytes(d / "target", bytes_of("t"));
         fs::create_symlink(d / "target", n);
       },
       "not a regular file"},
      {"a folder", [](const Path& n, const Path&) { fs::create_directory(n); }, "Is a directory"},
  };
  // A read that waited for a writer on the FIFO, or followed the link to /dev/zero, would hang or
  // never reach an end instead of failing an expectation.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Path name = dir.path / "vault.tar.age";
    c.plant(name, dir.path);
    FileSystem& real = real_file_system();
    auto whole = real.read(name);
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().message(), c.message);
    auto secret = real.read_secret(name);
    ASSERT_FALSE(secret);
    EXPECT_EQ(secret.error().message(), c.message);
    auto stream = real.open_reader(name);
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().message(), c.message);
  }
}

TEST(RealFileSystemRead, AStreamReadsTheWholeFileBlocking) {
  TempDir dir;
  std::vector<std::uint8_t> bytes(100000);
  // The cast keeps the low byte, so i = 37 gives 259 - 256 = 3. Neighbouring bytes differ, which
  // exposes shifted or lost data.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  write_bytes(dir.path / "f", bytes);
  auto reader = real_file_system().open_reader(dir.path / "f");
  ASSERT_TRUE(reader);
  auto all = base::read_all(**reader, 0);
  ASSERT_TRUE(all);
  // The four-iterator form compares lengths too, so a stream that stops early fails even if every
  // byte it gave is right.
  EXPECT_TRUE(std::equal(all->begin(), all->end(), bytes.begin(), bytes.end()));
  auto missing = real_file_system().open_reader(dir.path / "none");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(is_not_found(missing.error()));
}

// Reading into a buffer replaces all it held, whatever its size, and reuses
// its memory when it has room; a failed read is an error, never old bytes.
TEST(RealFileSystemRead, IntoABufferGivesExactlyTheFile) {
  TempDir dir;
  std::vector<std::uint8_t> bytes(300000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
  const std::vector<std::uint8_t> nothing;
  write_bytes(dir.path / "f", bytes);
  write_bytes(dir.path / "empty", nothing);
  struct Case {
    const char* what;
    const char* name;
    const std::vector<std::uint8_t>& want;
    std::size_t held;      // stale bytes in the buffer before the read
    std::size_t capacity;  // its room before the read
    bool reused;           // the read must keep its memory
  };
  // The file "f" has 300000 bytes, so room for 1000 forces new memory while 350000 is enough, even
  // with only 10 bytes held. The empty file needs no room and must still clear all 5000 stale
  // bytes.
  const Case cases[] = {
      {"an empty buffer", "f", bytes, 0, 0, false},
      {"a shorter buffer", "f", bytes, 1000, 1000, false},
      {"a longer buffer", "f", bytes, 400000, 400000, true},
      {"room enough, fewer bytes held", "f", bytes, 10, 350000, true},
      {"an empty file", "empty", nothing, 5000, 5000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> buffer;
    // Reserving first fixes the memory: assign then fits within the capacity and does not move it,
    // so the address taken next is the one the read starts with.
    buffer.reserve(c.capacity);
    buffer.assign(c.held, 0xAB);
    const std::uint8_t* held_at = buffer.data();
    ASSERT_TRUE(real_file_system().read_into(dir.path / c.name, buffer));
    EXPECT_EQ(buffer, c.want);
    // Checked one way only: where the buffer has to grow, no address is promised.
    if (c.reused) {
      EXPECT_EQ(buffer.data(), held_at);
    }
  }
  // Starts with the very bytes of "f", so only the returned error can tell a failed read from a
  // good one. The content is not checked afterwards, as it means nothing on failure.
  std::vector<std::uint8_t> buffer(bytes);
  auto missing = real_file_system().read_into(dir.path / "none", buffer);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(is_not_found(missing.error()));
  fs::create_directory(dir.path / "folder");
  auto folder = real_file_system().read_into(dir.path / "folder", buffer);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message(), "Is a directory");
}

TEST(RealFileSystemLock, ALinkAtTheLockFileIsRefused) {
  TempDir data, elsewhere;
  // The target does not exist, so an open that followed the link with O_CREAT would create it, and
  // the last check would see it.
  fs::create_symlink(elsewhere.path / "planted", data.path / "quenmarrow.lock");
  auto lock = real_file_system().lock(data.path / "quenmarrow.lock");
  EXPECT_FALSE(lock);
  EXPECT_FALSE(fs::exists(elsewhere.path / "planted")) << "no file is created through the link";
}

TEST(RealFileSystemFolders, NewFoldersAreOwnerOnly) {
  TempDir dir;
  // Pins the umask so the result does not depend on the caller's: a folder made with 0777 would
  // come out as 0755 and be caught, while 0700 passes through 022 unchanged.
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(real_file_system().create_folder(dir.path / "data" / "files"));
  ::umask(old_mask);
  EXPECT_EQ(mode_of(dir.path / "data"), 0700u);
  EXPECT_EQ(mode_of(dir.path / "data" / "files"), 0700u);
  // 0750 differs from the mode given to new folders, so a call that reset an existing folder would
  // show.
  fs::permissions(dir.path / "data", fs::perms(0750));
  ASSERT_TRUE(real_file_system().create_folder(dir.path / "data"));
  EXPECT_EQ(mode_of(dir.path / "data"), 0750u) << "an existing folder keeps its mode";
}

TEST(RealFileSystemFolders, EntriesWithKindsAndSizesLinksNotFollowed) {
  TempDir dir;
  write_bytes(dir.path / "file", bytes_of("12345"));
  fs::create_directory(dir.path / "sub");
  fs::create_symlink(dir.path / "file", dir.path / "link");
  auto entries = real_file_system().list_entries(dir.path);
  ASSERT_TRUE(entries);
  // Listing order is unspecified; sorted by name, the entries are "file", "link", "sub", which the
  // indexes below rely on.
  std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0], (FolderEntry{"file", EntryKind::file, 5}));
  // Only kind and name are compared from here on: a link's size is the length of its target path,
  // and a folder's depends on the file system.
  EXPECT_EQ((*entries)[1].kind, EntryKind::link);
  EXPECT_EQ((*entries)[1].name, "link");
  EXPECT_EQ((*entries)[2].kind, EntryKind::folder);
  auto info = real_file_system().entry_info(dir.path / "file");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->size, 5u);
  // A missing path is a value for entry_kind, but an error for list_entries.
  EXPECT_EQ(real_file_system().entry_kind(dir.path / "none").value(), EntryKind::missing);
  EXPECT_FALSE(real_file_system().list_entries(dir.path / "none"));
}

TEST(RealFileSystemLink, ASecondNameForOneFile) {
  TempDir dir;
  write_bytes(dir.path / "a", bytes_of("a"));
  ASSERT_TRUE(real_file_system().link(dir.path / "a", dir.path / "b"));
  // Compares file identity, not content, so a copy with the same bytes would fail.
  EXPECT_TRUE(fs::equivalent(dir.path / "a", dir.path / "b"));
  auto again = real_file_system().link(dir.path / "a", dir.path / "b");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), std::errc::file_exists);
  EXPECT_TRUE(is_not_found(real_file_system().link(dir.path / "none", dir.path / "c").error()));
  // Renaming one name over the other leaves both in place, as rename(2) does.
  ASSERT_TRUE(real_file_system().rename(dir.path / "b", dir.path / "a"));
  // Code that links and then renames cannot count on the rename to use up the second name.
  EXPECT_TRUE(fs::exists(dir.path / "b"));
}

TEST(RealFileSystemLink, RefusalsAreTold) {
  // ENOTSUP and EOPNOTSUPP share one value on Linux but may differ on other systems, so both are
  // listed.
  for (int e : {EPERM, EXDEV, ENOTSUP, EOPNOTSUPP, EMLINK}) {
    EXPECT_TRUE(is_link_refused(std::error_code(e, std::generic_category()))) << e;
  }
  // EACCES sits here although EPERM counts as a refusal, and so does EEXIST: a taken name says
  // nothing about whether links are possible.
  for (int e : {EIO, ENOSPC, EEXIST, ENOENT, EACCES}) {
    EXPECT_FALSE(is_link_refused(std::error_code(e, std::generic_category()))) << e;
  }
}

TEST(RealFileSystemWriteAtomically, ReplacesTheTargetWhole) {
  TempDir dir;
  write_bytes(dir.path / "t", bytes_of("old"));
  // Bytes written through this link would vanish into /dev/null and "t" would not read back as
  // "new".
  fs::create_symlink("/dev/null", dir.path / "t.new");
  ASSERT_TRUE(real_file_system().write_atomically(dir.path / "t", bytes_of("new")));
  EXPECT_EQ(read_bytes(dir.path / "t"), bytes_of("new"));
  // Looks at the name itself, so even a dangling link left there would count as present.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path / "t.new")));
  // The parent folder is missing, and the write must report that instead of succeeding.
  EXPECT_FALSE(real_file_system().write_atomically(dir.path / "none" / "t", bytes_of("x")));
}

}  // namespace
}  // namespace quen::platform
