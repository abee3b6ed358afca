// Making a set with a failure at each file-system call in turn: the root then
// holds the complete set or none (and at most one work folder, which the next
// backup clears), and the vault records the set exactly when it was answered.
#include <gtest/gtest.h>

#include "core/backup/backup_set.h"
#include "core/backup/backup_test_util.h"

namespace quen::backup {
namespace {

using namespace test;
using vault::FsOp;

// Each test arms one failure in the fixture's file system, makes a backup, and compares what
// stands in the root with what the vault recorded.
class BackupFaultsTest : public BackupFixture {
 protected:
  // The three vault texts that recording a backup changes in one transaction. They are compared
  // together, so a change to one of them alone also shows as a difference.
  struct Recorded {
    std::string list, log, audit;
    bool operator==(const Recorded&) const = default;
  };
  Recorded recorded() const { return {vault_text("app/backups.json"), log(), vault_text("audit/log.jsonl")}; }
  // The set folders and work folders in a root.
  static void count(const fs::path& root, int& sets, int& partials) {
    // The "files" folder holds the attachment copies shared by the sets, so it is neither a set
    // nor a work folder. A set named "-incomplete" still counts as a set.
    sets = partials = 0;
    for (const auto& name : names_in(root)) {
      if (name.ends_with(".partial")) {
        ++partials;
      } else if (name != "files") {
        ++sets;
      }
    }
  }
};

TEST_F(BackupFaultsTest, AFailureAtEachCallLeavesTheSetWholeOrAbsent) {
  for (FsOp op : {FsOp::write, FsOp::rename, FsOp::create_folder, FsOp::sync_folder}) {
    // There is no upper bound: the round whose number exceeds the calls of this operation meets no
    // failure and ends the loop. With five renames, rounds 1 to 5 fail one each and round 6 runs
    // through.
    for (std::size_t nth = 1;; ++nth) {
      const std::string label = std::string(vault::fs_op_name(op)) + " #" + std::to_string(nth);
      // A new place for each round, so that the counts below see only what this attempt left
      // behind.
      place = data.dir.path / ("stick-" + std::string(vault::fs_op_name(op)) + "-" + std::to_string(nth));
      const Recorded before = recorded();
      data.faults->reset();
      data.faults->fail_call(op, nth, std::make_error_code(std::errc::io_error));
      auto made = make();
      bool hit = false;
      // Tells a round that met its failure from one that ran past the last call.
      for (const auto& call : data.faults->calls()) hit = hit || call.failed;
      data.faults->reset();

      int sets = 0, partials = 0;
      // The failing call may be the creation of the root itself, and then there is nothing to
      // count.
      if (fs::exists(root())) count(root(), sets, partials);
      EXPECT_LE(partials, 1) << label;
      EXPECT_LE(sets, 1) << label;
      // This can hold although the backup failed: when flushing the root fails after the rename,
      // the set already has its name. It must then pass the restore test like any other.
      if (sets == 1) {
        // Whatever is named is the complete set.
        auto outcome = test_restore_set(*data.faults, root() / "2026-01-31", root(), data.daily.key, nullptr);
        // The message is built when the check fails, so front() is not called on an empty list.
        EXPECT_TRUE(outcome.problems.empty()) << label << ": " << outcome.problems.front();
      }
      if (made) {
        EXPECT_EQ(sets, 1) << label;
        EXPECT_NE(recorded(), before) << label;
        // The place is new in each round, so its record is appended after those of the earlier
        // rounds.
        EXPECT_EQ(list().places.back().folder, root().string()) << label;
      } else {
        EXPECT_EQ(recorded(), before) << label << ": " << base::error_text(made.error());
      }
      if (!hit) {
        EXPECT_TRUE(made) << label;
        break;
      }
      if (!made && made.error().is(base::ErrorKind::save_uncertain)) {
        // The vault file may or may not have been replaced: the session is
        // ended and the folder opened again, as the message asks. Whatever
        // the list then holds names the complete set.
        open.reset();
        auto reopened = data.open(data.daily);
        ASSERT_TRUE(reopened) << label;
        open.emplace(std::move(*reopened));
        // The list also holds the places of earlier rounds, so their sets are checked again here.
        for (const Place& p : list().places) {
          for (const SetRecord& s : p.sets) EXPECT_TRUE(fs::exists(fs::path(p.folder) / s.name / "backup.json"));
        }
      }
      // The next backup into the same root succeeds and clears the work folder.
      auto next = make();
      ASSERT_TRUE(next) << label << ": " << base::error_text(next.error());
      count(root(), sets, partials);
      EXPECT_EQ(partials, 0) << label;
      // The name is taken from the result because it varies: if the failed round had already named
      // "2026-01-31", this set becomes "2026-01-31-2".
      EXPECT_TRUE(fs::exists(root() / next->name / "backup.json")) << label;
    }
  }
}

TEST_F(BackupFaultsTest, TheSetIsFlushedBeforeItIsNamed) {
  data.faults->reset();
  BackupTest made = make_ok();
  const fs::path work = root() / "2026-01-31.partial";
  const auto calls = data.faults->calls();
  // Gives the position of the first matching call, or -1 when there was none.
  auto index_of = [&](FsOp op, const fs::path& path) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].op == op && calls[i].path == path) return static_cast<long>(i);
    }
    return -1L;
  };
  const long sync_work = index_of(FsOp::sync_folder, work);
  // The shared folder is flushed only when the manifest lists an attachment, so this check needs a
  // vault that has one.
  const long sync_files = index_of(FsOp::sync_folder, root() / "files");
  const long rename = index_of(FsOp::rename, work);
  const long sync_root = index_of(FsOp::sync_folder, root());
  // These stop the test because `rename` is used as an index next. A missing flush of the root
  // needs no such check: its -1 fails the comparison with `rename` below.
  ASSERT_GE(sync_work, 0);
  ASSERT_GE(sync_files, 0);
  ASSERT_GE(rename, 0);
  EXPECT_EQ(calls[rename].to, root() / made.name);
  EXPECT_LT(sync_work, rename);
  EXPECT_LT(sync_files, rename);
  EXPECT_GT(sync_root, rename);
  for (long i = 0; i < static_cast<long>(calls.size()); ++i) {
    const auto& call = calls[i];
    // The parent folder picks out the set's own files and the shared copies. Writes made
    // elsewhere, such as those that record the backup in the vault afterwards, are left out.
    if (call.op == FsOp::write && (call.path.parent_path() == work || call.path.parent_path() == root() / "files")) {
      EXPECT_LT(i, sync_work) << call.path;
    }
    // A shared copy gets its final name by a rename inside "files", and that entry must exist
    // before the folder is flushed.
    if (call.op == FsOp::rename && call.path.parent_path() == root() / "files") {
      EXPECT_LT(i, sync_files);
    }
  }
}

TEST_F(BackupFaultsTest, AFailedRemovalOfALeftoverWorkFolderStopsTheBackupCleanly) {
  // A day earlier than the set being made, so it has to be found by the form of its name and not
  // as this backup's own work folder.
  const fs::path leftover = root() / "2026-01-30.partial";
  fs::create_directories(leftover / "inner");
  test_support::write_text(leftover / "inner" / "vault.tar.age", "half a set");
  const Recorded before = recorded();
  data.faults->reset();
  // Leftovers are cleared before the new work folder is made, so the first tree removal is the one
  // for this folder.
  data.faults->fail_call(FsOp::remove_tree, 1, std::make_error_code(std::errc::permission_denied));
  auto made = make();
  ASSERT_FALSE(made);
  EXPECT_NE(base::error_text(made.error()).find("Quenmarrow backup"), std::string::npos) << base::error_text(made.error());
  bool reached = false;
  for (const auto& call : data.faults->calls()) {
    reached = reached || (call.op == FsOp::remove_tree && call.path == leftover && call.failed);
    EXPECT_NE(call.op, FsOp::write) << "nothing is written after the failure: " << call.path;
  }
  EXPECT_TRUE(reached) << "the tree removal goes through the store's file system";
  // The backup stopped before it made a work folder of its own.
  EXPECT_EQ(names_in(root()), std::set<std::string>{"2026-01-30.partial"});
  EXPECT_TRUE(fs::exists(leftover / "inner" / "vault.tar.age"));
  EXPECT_EQ(recorded(), before);

  data.faults->reset();
  BackupTest next = make_ok();
  EXPECT_FALSE(fs::exists(leftover)) << "the next backup clears it";
  EXPECT_TRUE(fs::exists(root() / next.name / "backup.json"));
}

}  // namespace
}  // namespace quen::backup
