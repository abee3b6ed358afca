/*
 * Checks three file systems against the behaviour that callers rely on: the real disk, the double
 * that injects failures, and the double that loses power. Real-disk tests work inside a TempDir,
 * while the power-loss tests use made-up paths such as /data that exist only in the double. The
 * power-loss tests share one pattern: build a durable state, make changes, flush or not, call
 * restore_power, then use peek to see what survived. The stream tests run one check on both the
 * real disk and the power-loss double, so that the two cannot drift apart unnoticed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/base/test_support.h"
#include "core/testing/fault_file_system.h"
#include "core/testing/power_loss_file_system.h"

namespace quen::testing {
namespace {

namespace fs = std::filesystem;
using platform::is_not_found;
using platform::RealFileSystem;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_bytes;
using FsStatus = platform::IoStatus;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(RealFileSystem, ReadWriteRenameRemove) {
  TempDir dir;
  RealFileSystem real;
  const Path a = dir.path / "a";
  const Path b = dir.path / "b";

  auto missing = real.read(a);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(is_not_found(missing.error()));

  ASSERT_TRUE(real.write(a, bytes_of("a longer first content")));
  ASSERT_TRUE(real.write(a, bytes_of("short")));  // truncates: exactly the new bytes
  EXPECT_EQ(read_bytes(a), bytes_of("short"));
  // The mask keeps the nine permission bits; what remains must be exactly owner read and write, so
  // group and others get nothing.
  EXPECT_EQ(fs::status(a).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_TRUE(real.write(b, bytes_of("old b")));
  ASSERT_TRUE(real.rename(a, b));  // replaces the target
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(*real.read(b), bytes_of("short"));
  ASSERT_TRUE(real.sync_folder(dir.path));

  // Large files (a buffer of several MiB) and empty ones read back whole.
  for (std::size_t size : {std::size_t{0}, std::size_t{6} << 20}) {
    std::vector<std::uint8_t> bytes(size);
    // The product alone repeats every 256 bytes, so the shifted term adds one per 4096 bytes to
    // expose blocks that are swapped or read twice. Byte 0 is 0, while byte 4096 is 0 + 1 = 1.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
    ASSERT_TRUE(real.write(a, bytes));
    auto back = real.read(a);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == bytes) << size;
  }

  ASSERT_TRUE(real.remove(b));
  EXPECT_TRUE(real.remove(b)) << "a missing file counts as removed";
  EXPECT_FALSE(fs::exists(b));
}

TEST(RealFileSystem, FailuresKeepTheirKind) {
  TempDir dir;
  RealFileSystem real;
  fs::create_directory(dir.path / "folder");
  fs::create_directory(dir.path / "full");
  // This file serves two cases below: it keeps "full" from being empty, and it is the file under
  // which create_folder must fail.
  write_bytes(dir.path / "full" / "x", bytes_of("x"));

  struct Case {
    const char* what;
    FsStatus result;
    bool not_found;
  };
  // The operations run while this array is being filled, in the order written, so the folders
  // above must exist first. The first entry is a placeholder, because read returns a different
  // result type; its error is copied in afterwards.
  Case cases[] = {
      {"read of a folder", FsStatus(), false},
      {"write into a missing folder", real.write(dir.path / "none" / "f", bytes_of("x")), true},
      {"rename of a missing file", real.rename(dir.path / "gone", dir.path / "g"), true},
      {"sync of a missing folder", real.sync_folder(dir.path / "none"), true},
      {"remove of a folder that is not empty", real.remove(dir.path / "full"), false},
      {"create_folder under a file", real.create_folder(dir.path / "full" / "x" / "sub"), false},
  };
  auto read_folder = real.read(dir.path / "folder");
  ASSERT_FALSE(read_folder);
  cases[0].result = base::fail(read_folder.error());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.result);
    // Callers tell a missing file from other failures by this test, so it must be false for the
    // three cases where something exists but is of the wrong kind or not empty.
    EXPECT_EQ(is_not_found(c.result.error()), c.not_found) << c.result.error().message();
    EXPECT_FALSE(c.result.error().message().empty());
  }
  ASSERT_TRUE(real.create_folder(dir.path / "p" / "q" / "r"));
  // Repeating the call must succeed: a folder that already exists is no error, and missing parents
  // are made on the way.
  ASSERT_TRUE(real.create_folder(dir.path / "p" / "q" / "r"));
  EXPECT_TRUE(fs::is_directory(dir.path / "p" / "q" / "r"));
}

TEST(FaultFileSystem, FailsTheChosenCallAndRecordsAll) {
  TempDir dir;
  auto faults = std::make_shared<FaultFileSystem>(std::make_shared<RealFileSystem>());
  const Path a = dir.path / "a";
  faults->fail_call(FsOp::write, 2, std::make_error_code(std::errc::no_space_on_device));
  ASSERT_TRUE(faults->write(a, bytes_of("one")));
  auto second = faults->write(a, bytes_of("two"));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), std::errc::no_space_on_device);
  EXPECT_EQ(read_bytes(a), bytes_of("one")) << "a failed call does not reach the disk";
  ASSERT_TRUE(faults->write(a, bytes_of("three")));
  ASSERT_TRUE(faults->read(a));
  auto calls = faults->calls();
  // Three writes and one read, with the failed write recorded in its place. Each operation has its
  // own counter, so the read is fourth in the list but has nth 1.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1].op, FsOp::write);
  EXPECT_EQ(calls[1].nth, 2u);
  EXPECT_TRUE(calls[1].failed);
  EXPECT_EQ(calls[3].op, FsOp::read);
  EXPECT_EQ(calls[3].nth, 1u);
}

TEST(PowerLossFileSystem, KeepsOnlyWhatWasMadeDurable) {
  const Path folder = "/data";
  const Path a = folder / "a";
  const Path b = folder / "b";
  struct Case {
    const char* what;
    // How many of the folder changes still pending survive the loss, oldest first. Here the new
    // name b is the first change and the rename the second, so 1 keeps b but leaves the old a.
    std::size_t keep_pending;
    bool sync;
    // The content expected under each name afterwards; nullopt means that the name must not exist.
    std::optional<std::string> a, b;
  };
  // Start: a = "old a" durable. Then: write b "new b", rename b -> a.
  const Case cases[] = {
      {"no flush: the rename and the new file are lost", 0, false, "old a", std::nullopt},
      {"first change kept: the new file exists", 1, false, "old a", "new b"},
      {"both changes kept: the rename happened", 2, false, "new b", std::nullopt},
      {"folder flushed", 0, true, "new b", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PowerLossFileSystem disk;
    disk.add_folder(folder);
    disk.put_durable(a, bytes_of("old a"));
    ASSERT_TRUE(disk.write(b, bytes_of("new b")));
    ASSERT_TRUE(disk.rename(b, a));
    if (c.sync) {
      ASSERT_TRUE(disk.sync_folder(folder));
    }
    // Flushing the folder makes both changes durable, which leaves nothing for keep_pending to
    // choose from.
    EXPECT_EQ(disk.pending_folder_changes(), c.sync ? 0u : 2u);
    // No cut was planned, so this call alone plays the power loss: pending changes beyond the kept
    // ones are dropped.
    disk.restore_power(c.keep_pending);
    auto got_a = disk.peek(a);
    auto got_b = disk.peek(b);
    EXPECT_EQ(got_a, c.a ? std::optional(bytes_of(*c.a)) : std::nullopt);
    EXPECT_EQ(got_b, c.b ? std::optional(bytes_of(*c.b)) : std::nullopt);
  }
}

TEST(PowerLossFileSystem, ACutTearsTheCallAndStopsEverythingAfter) {
  const Path folder = "/data";
  PowerLossFileSystem disk(7);
  disk.add_folder(folder);
  disk.put_durable(folder / "a", bytes_of("durable"));
  // Different from "durable" in both length and letters, so a torn new file cannot be mistaken for
  // the old one.
  std::vector<std::uint8_t> big(1000, 'x');
  // The argument is the number of calls that still go through: the read below succeeds, and the
  // write after it is the one cut short.
  disk.cut_power_at(1);
  ASSERT_TRUE(disk.read(folder / "a"));
  auto torn = disk.write(folder / "a", big);  // a new file under the name, partly written
  ASSERT_FALSE(torn);
  EXPECT_TRUE(disk.power_is_off());
  // Once the power is off even calls that change nothing fail, until restore_power is called.
  EXPECT_FALSE(disk.read(folder / "a"));
  EXPECT_FALSE(disk.sync_folder(folder));
  disk.restore_power(1);  // the new name was kept
  auto after = disk.peek(folder / "a");
  ASSERT_TRUE(after);
  EXPECT_LT(after->size(), big.size()) << "a write cut short is never whole";
  // What did arrive must come from the new data. A file torn down to zero bytes passes too, since
  // all_of is true for an empty range.
  EXPECT_TRUE(std::all_of(after->begin(), after->end(), [](std::uint8_t c) { return c == 'x'; }));
  EXPECT_TRUE(disk.write(folder / "b", big)) << "power is back";

  // When the new name is lost, the old file is there whole.
  PowerLossFileSystem again(7);
  again.add_folder(folder);
  again.put_durable(folder / "a", bytes_of("durable"));
  // With 0 the very next call is cut, here the write. Restoring without an argument then keeps no
  // pending change, so the name leads back to the old file.
  again.cut_power_at(0);
  ASSERT_FALSE(again.write(folder / "a", big));
  again.restore_power();
  EXPECT_EQ(again.peek(folder / "a"), bytes_of("durable"));
}

TEST(PowerLossFileSystem, RemovalIsDurableOnlyAfterTheFlush) {
  const Path folder = "/data";
  PowerLossFileSystem disk;
  disk.add_folder(folder);
  disk.put_durable(folder / "a", bytes_of("a"));
  ASSERT_TRUE(disk.remove(folder / "a"));
  ASSERT_TRUE(disk.remove(folder / "a")) << "missing counts as removed";
  // The removal is visible at once; only its survival depends on the flush. The first restore
  // below brings the file back, so it has to be removed again before the flushed case can be
  // tried.
  EXPECT_FALSE(disk.peek(folder / "a"));
  disk.restore_power();
  EXPECT_EQ(disk.peek(folder / "a"), bytes_of("a"));
  ASSERT_TRUE(disk.remove(folder / "a"));
  ASSERT_TRUE(disk.sync_folder(folder));
  disk.restore_power();
  EXPECT_FALSE(disk.peek(folder / "a"));
}

}  // namespace
}  // namespace quen::testing

namespace quen::testing {
namespace {

// A link is a folder change: lost in a cut until its folder is flushed, and
// the file keeps its data under the old name whatever happens to the new.
TEST(PowerLossFileSystem, ALinkIsDurableOnlyAfterTheFlush) {
  const Path folder = "/data";
  // Both rounds do the same work and differ only in the flush, so the fate of b at the end can be
  // put down to it alone.
  for (bool sync : {false, true}) {
    SCOPED_TRACE(sync ? "flushed" : "not flushed");
    PowerLossFileSystem disk;
    disk.add_folder(folder);
    disk.put_durable(folder / "a", bytes_of("a"));
    ASSERT_TRUE(disk.link(folder / "a", folder / "b"));
    EXPECT_EQ(disk.peek(folder / "b"), bytes_of("a"));
    // A link must not replace an existing name, even one that already leads to the same file.
    auto again = disk.link(folder / "a", folder / "b");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), std::errc::file_exists);
    EXPECT_TRUE(is_not_found(disk.link(folder / "none", folder / "c").error()));
    // A rename between two names of one file does nothing.
    ASSERT_TRUE(disk.rename(folder / "b", folder / "a"));
    // Had the rename moved the name, b would be gone here and the check after the restore would
    // say nothing about the link.
    EXPECT_EQ(disk.peek(folder / "b"), bytes_of("a"));
    if (sync) {
      ASSERT_TRUE(disk.sync_folder(folder));
    }
    disk.restore_power();
    EXPECT_EQ(disk.peek(folder / "a"), bytes_of("a"));
    EXPECT_EQ(disk.peek(folder / "b"), sync ? std::optional(bytes_of("a")) : std::nullopt);
  }
  PowerLossFileSystem refusing;
  refusing.add_folder(folder);
  refusing.put_durable(folder / "a", bytes_of("a"));
  refusing.refuse_links(std::make_error_code(std::errc::operation_not_permitted));
  EXPECT_EQ(refusing.link(folder / "a", folder / "b").error(), std::errc::operation_not_permitted);
  // A refused link must leave no name behind.
  EXPECT_FALSE(refusing.peek(folder / "b"));
}

TEST(FaultFileSystem, RefusesEveryCallOfAnOperation) {
  TempDir dir;
  write_bytes(dir.path / "a", bytes_of("a"));
  FaultFileSystem faults(platform::shared_real_file_system());
  faults.refuse_all(FsOp::link, std::make_error_code(std::errc::cross_device_link));
  // Twice, because a refusal is not used up by the first call as a fail_call would be.
  for (int i = 0; i < 2; ++i) {
    auto linked = faults.link(dir.path / "a", dir.path / "b");
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error(), std::errc::cross_device_link);
  }
  EXPECT_FALSE(fs::exists(dir.path / "b"));
  ASSERT_EQ(faults.calls().size(), 2u);
  EXPECT_TRUE(faults.calls()[1].failed);
  EXPECT_EQ(faults.calls()[1].to, dir.path / "b");
  faults.reset();
  // After the reset the call reaches the real disk. It succeeds only because the refused calls
  // made no b, as linking to an existing name fails.
  EXPECT_TRUE(faults.link(dir.path / "a", dir.path / "b"));
}

}  // namespace
}  // namespace quen::testing

namespace quen::testing {
namespace {

// Returns a value, so the ASSERT macros, which need a void function, cannot be used. Failures are
// noted with EXPECT and an empty vector is returned, which would otherwise look like an empty
// file.
std::vector<std::uint8_t> read_through(FileSystem& fs, const Path& path) {
  auto reader = fs.open_reader(path);
  EXPECT_TRUE(reader);
  if (!reader) return {};
  auto all = base::read_all(**reader);
  EXPECT_TRUE(all);
  return all ? std::vector<std::uint8_t>(all->begin(), all->end()) : std::vector<std::uint8_t>{};
}

// The piecewise calls behave alike on the real disk and on the power-loss
// double: a writer's pieces read back whole, a reader refuses a folder and a
// missing file, and the move without replacing never touches a target.
TEST(FileSystemStreams, WriterReaderAndMoveWithoutReplacing) {
  TempDir dir;
  // Returns void so that ASSERT works inside it. A failed ASSERT leaves only this lambda, so the
  // second file system is still checked.
  auto check = [](FileSystem& fs, const Path& root) {
    const Path a = root / "a", b = root / "b";
    auto writer = fs.open_writer(a);
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->write(bytes_of("one ")));
    ASSERT_TRUE((*writer)->write(bytes_of("two")));
    ASSERT_TRUE((*writer)->sync());
    // Here writer-> reaches the unique_ptr, so reset destroys the writer, and the file is read
    // back only after it has gone.
    writer->reset();
    EXPECT_EQ(read_through(fs, a), bytes_of("one two"));

    auto missing = fs.open_reader(root / "nothing");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(is_not_found(missing.error()));
    auto folder = fs.open_reader(root);
    ASSERT_FALSE(folder);

    ASSERT_TRUE(fs.write(b, bytes_of("kept")));
    // The same move is tried twice. While b exists it must fail and leave both files as they were;
    // once b is removed it must succeed and take the name a away.
    auto refused = fs.rename_no_replace(a, b);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), std::make_error_code(std::errc::file_exists));
    EXPECT_EQ(*fs.read(b), bytes_of("kept"));
    EXPECT_EQ(*fs.read(a), bytes_of("one two"));
    ASSERT_TRUE(fs.remove(b));
    ASSERT_TRUE(fs.rename_no_replace(a, b));
    EXPECT_EQ(*fs.read(b), bytes_of("one two"));
    EXPECT_TRUE(is_not_found(fs.read(a).error()));
  };
  RealFileSystem real;
  check(real, dir.path);
  PowerLossFileSystem power;
  power.add_folder("/d");
  check(power, "/d");
}

TEST(FileSystemStreams, PowerLossKeepsNothingOfAnUnflushedWriter) {
  PowerLossFileSystem power;
  power.add_folder("/d");
  power.put_durable("/d/f", bytes_of("old"));
  auto writer = power.open_writer("/d/f");
  ASSERT_TRUE(writer);
  ASSERT_TRUE((*writer)->write(bytes_of("new bytes")));
  // The cut is set after the piece was written, so the flush itself is the call that loses power
  // and the new bytes never become durable.
  power.cut_power_at(0);
  EXPECT_FALSE((*writer)->sync());
  power.restore_power();
  auto back = power.peek("/d/f");
  ASSERT_TRUE(back);
  // The name was durable, so some file must be there, but not the complete new content. What it
  // holds instead is left open.
  EXPECT_NE(*back, bytes_of("new bytes"));
}

TEST(FaultFileSystem, FailsAChosenPieceOrFlushOfAWriter) {
  TempDir dir;
  auto fault = std::make_shared<FaultFileSystem>(std::make_shared<RealFileSystem>());
  // Pieces and flushes are counted apart, so piece 2 and flush 1 can be planned together. The
  // record then reads open_writer, piece 1, failed piece 2, failed flush 1, which are indexes 0 to
  // 3.
  fault->fail_call(FsOp::write_piece, 2, std::make_error_code(std::errc::no_space_on_device));
  fault->fail_call(FsOp::sync_file, 1, std::make_error_code(std::errc::io_error));
  auto writer = fault->open_writer(dir.path / "f");
  ASSERT_TRUE(writer);
  EXPECT_TRUE((*writer)->write(bytes_of("a")));
  EXPECT_FALSE((*writer)->write(bytes_of("b")));
  EXPECT_FALSE((*writer)->sync());
  auto calls = fault->calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].op, FsOp::open_writer);
  EXPECT_TRUE(calls[2].failed);
  EXPECT_TRUE(calls[3].failed);
}

}  // namespace
}  // namespace quen::testing

namespace quen::testing {
namespace {

std::vector<std::uint8_t> text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(PowerLossFileSystem, TreeRemovalIsDurableOnlyAfterTheParentIsFlushed) {
  const Path top = "/data";
  const Path tree = top / "work";
  struct Case {
    const char* what;
    bool flush_parent;
    std::size_t keep_pending;
    bool tree_back;
  };
  // Two changes are pending in each case, the removal of a and then that of the tree, so keeping 2
  // keeps both. Keeping 0 undoes both, which is why a is expected back as well.
  const Case cases[] = {
      {"no flush: the whole tree comes back", false, 0, true},
      {"both changes kept by the journal", false, 2, false},
      {"parent flushed", true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PowerLossFileSystem disk;
    disk.add_folder(tree / "files");
    disk.put_durable(tree / "a", text_bytes("a"));
    disk.put_durable(tree / "files" / "b", text_bytes("b"));
    ASSERT_TRUE(disk.remove(tree / "a"));  // a pending change inside the tree
    ASSERT_TRUE(disk.remove_tree(tree));
    EXPECT_FALSE(disk.is_folder(tree));
    EXPECT_FALSE(disk.peek(tree / "files" / "b"));
    EXPECT_TRUE(disk.remove_tree(tree)) << "missing counts as removed";
    if (c.flush_parent) {
      // Only the parent is flushed. The name of the tree lives there, so this is enough to make
      // its removal last, with no flush of the tree itself.
      ASSERT_TRUE(disk.sync_folder(top));
      EXPECT_EQ(disk.pending_folder_changes(), 0u) << "the tree's own changes went with it";
    }
    disk.restore_power(c.keep_pending);
    EXPECT_EQ(disk.is_folder(tree / "files"), c.tree_back);
    EXPECT_EQ(disk.peek(tree / "a"), c.tree_back ? std::optional(text_bytes("a")) : std::nullopt);
    EXPECT_EQ(disk.peek(tree / "files" / "b"), c.tree_back ? std::optional(text_bytes("b")) : std::nullopt);
  }
}

TEST(FileSystemChecks, KindsCanonicalFormsAndTreeRemoval) {
  TempDir dir;
  RealFileSystem real;
  ASSERT_TRUE(real.create_folder(dir.path / "tree" / "inner"));
  test_support::write_text(dir.path / "tree" / "inner" / "f", "x");
  test_support::write_text(dir.path / "kept", "k");
  fs::create_directory_symlink(dir.path / "tree", dir.path / "folder-link");
  // Points from inside the tree to a file outside it. If remove_tree followed links, "kept" would
  // be lost, which is checked near the end.
  fs::create_directory_symlink(dir.path / "kept", dir.path / "tree" / "inner" / "out-link");
  EXPECT_TRUE(real.is_folder(dir.path / "tree"));
  EXPECT_TRUE(real.is_folder(dir.path / "folder-link")) << "a link to a folder counts";
  EXPECT_FALSE(real.is_folder(dir.path / "kept"));
  EXPECT_FALSE(real.is_folder(dir.path / "missing"));
  EXPECT_TRUE(real.is_file(dir.path / "kept"));
  EXPECT_FALSE(real.is_file(dir.path / "tree"));
  EXPECT_TRUE(real.exists(dir.path / "folder-link"));
  EXPECT_FALSE(real.exists(dir.path / "missing"));
  // The temporary folder's own path may run through a link, so expected paths are built on its
  // canonical form and not on dir.path.
  const Path canonical = *real.weakly_canonical(dir.path);
  // The link resolves to tree, "inner/.." cancels out, and "new" need not exist. The trailing
  // slash is dropped, which leaves tree/new.
  EXPECT_EQ(*real.weakly_canonical(dir.path / "folder-link" / "inner" / ".." / "new/"), canonical / "tree" / "new");

  auto faults = std::make_shared<FaultFileSystem>(std::make_shared<RealFileSystem>());
  faults->fail_call(FsOp::remove_tree, 1, std::make_error_code(std::errc::permission_denied));
  faults->fail_call(FsOp::canonical, 1, std::make_error_code(std::errc::io_error));
  EXPECT_FALSE(faults->remove_tree(dir.path / "tree"));
  EXPECT_FALSE(faults->weakly_canonical(dir.path));
  EXPECT_TRUE(fs::exists(dir.path / "tree" / "inner" / "f")) << "a failed call does not reach the disk";
  // Only call 1 was planned to fail, so this second one goes through to the real disk.
  ASSERT_TRUE(faults->remove_tree(dir.path / "tree"));
  EXPECT_FALSE(fs::exists(dir.path / "tree"));
  EXPECT_EQ(read_bytes(dir.path / "kept"), text_bytes("k")) << "a link inside is never followed";
  // Without an argument it forwards to the real file system, so its answers must match those of
  // real above.
  ForwardingFileSystem forwarding;
  EXPECT_EQ(*forwarding.weakly_canonical(dir.path), canonical);
  EXPECT_TRUE(forwarding.remove_tree(dir.path / "missing"));
}

}  // namespace
}  // namespace quen::testing
