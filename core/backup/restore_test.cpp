/*
 * Restores a freshly made backup set and checks the result by comparing bytes, by opening the
 * folder as a vault and by running the commands of its READ-ME page. The fixture keeps the vault's
 * files and encrypted attachments from before the set was made, so a test can end the session and
 * still know what to expect. Restores run through the fault-injecting file system, whose call
 * record lets the tests fail one chosen operation and check the order of writes, renames and
 * folder syncs. Refusals and failures must leave the target as it was.
 */
#include "core/backup/restore.h"

#include <gtest/gtest.h>

#include "core/backup/backup_test_util.h"
#include "core/backup/found_backup.h"
#include "core/setup/read_me_test_util.h"

namespace quen::backup {
namespace {

using namespace test;
using base::ErrorKind;
using vault::FsOp;

class RestoreBackupTest : public BackupFixture {
 protected:
  // unlock.age is written before make_ok so that the set includes it. Both snapshots are also
  // taken first, because making a set records its own result in the vault, and that later state is
  // not what the set holds.
  void SetUp() override {
    BackupFixture::SetUp();
    test_support::write_text(data.folder / "unlock.age", "unlock file bytes");
    for (const auto& [path, bytes] : open->vault.loaded->files) files_before[path] = std::string(base::as_text(bytes));
    for (const auto& [id, a] : open->vault.loaded->attachments) {
      stored[a.stored.filename().string()] = test_support::read_text(a.stored);
    }
    made = make_ok();
    set = root() / made.name;
  }
  base::Status restore(const fs::path& target) { return restore_backup_set(*data.faults, set, target); }

  std::map<std::string, std::string> files_before;  // the vault's files when the set was made
  std::map<std::string, std::string> stored;        // attachment file name to its encrypted bytes
  BackupTest made;
  fs::path set;
};

TEST_F(RestoreBackupTest, ARestoredFolderOpensAndHoldsEverything) {
  open.reset();  // the session ends, as the command does after a restore
  const fs::path target = data.dir.path / "new" / "restored";
  ASSERT_TRUE(restore_backup_set(*data.faults, fs::path(set.string() + "/"), target));
  std::set<std::string> expected_names = {"vault.tar.age", "unlock.age", "READ-ME-FIRST.txt", "files"};
  EXPECT_EQ(names_in(target), expected_names);
  std::set<std::string> stored_names;
  for (const auto& [name, bytes] : stored) {
    stored_names.insert(name);
    EXPECT_TRUE(test_support::read_text(target / "files" / name) == bytes) << name;
  }
  EXPECT_EQ(names_in(target / "files"), stored_names);
  EXPECT_EQ(test_support::read_text(target / "unlock.age"), "unlock file bytes");

  // The same code opens it; every file and picture is as it was.
  auto store = vault::FolderStore::open(target, codes::CodeKey(data.daily.key.bytes()));
  ASSERT_TRUE(store);
  auto reopened = open_vault::OpenVault::open(std::move(*store), data.clock);
  ASSERT_TRUE(reopened);
  ASSERT_TRUE(reopened->vault.is_loaded());
  std::map<std::string, std::string> files_after;
  for (const auto& [path, bytes] : reopened->vault.loaded->files) files_after[path] = std::string(base::as_text(bytes));
  EXPECT_TRUE(files_after == files_before);
  EXPECT_EQ(reopened->status().records, 3u);
  for (unsigned i = 0; i < pictures.size(); ++i) {
    const auto& a = reopened->vault.loaded->attachments.at(pictures[i]);
    EXPECT_EQ(a.stored.parent_path(), target / "files");
    auto bytes = reopened->vault.store->read_attachment(a);
    ASSERT_TRUE(bytes) << base::error_text(bytes.error());
    EXPECT_EQ(base::as_text(*bytes), picture_bytes(i));
  }
  reopened = base::Result<open_vault::OpenVault>(base::fail(base::not_open_error()));

  // The page's commands in a copy, with the PAPER code.
  const fs::path copy = data.dir.path / "copy";
  fs::copy(target, copy, fs::copy_options::recursive);
  std::vector<std::string> names;
  // Drops the eight characters of ".tar.age", so "ab.tar.age" becomes "ab".
  for (const auto& [name, bytes] : stored) names.push_back(name.substr(0, name.size() - 8));
  auto [rc, out] = setup::test::run_read_me_commands(copy, data.paper.key, names, false);
  ASSERT_EQ(rc, 0) << out;
  for (const auto& [path, bytes] : files_before) EXPECT_TRUE(test_support::read_text(copy / "vault" / path) == bytes);
  for (unsigned i = 0; i < pictures.size(); ++i) {
    EXPECT_EQ(test_support::read_text(copy / "vault" / "files" / (pictures[i] + ".jpg")), picture_bytes(i));
  }
}

// The cases after the path checks build on each other: the same set is damaged further without
// repairing the step before, so the expected error also shows which check comes first.
TEST_F(RestoreBackupTest, RefusalsWriteNothing) {
  fs::create_directories(data.dir.path / "full");
  test_support::write_text(data.dir.path / "full" / "one", "1");
  auto full = restore(data.dir.path / "full");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().kind, ErrorKind::folder_not_empty);
  EXPECT_EQ(names_in(data.dir.path / "full"), std::set<std::string>{"one"});

  fs::create_directories(data.dir.path / "elsewhere");
  fs::create_directory_symlink(root(), data.dir.path / "elsewhere" / "into-root");
  const auto root_names = names_in(root());
  // Four ways into the backup folder: directly, below files, through a symbolic link, and through
  // ".." steps. The test never creates elsewhere/x, so the last path has to be recognised although
  // one of its steps is not on disk.
  for (const fs::path& inside :
       {root() / "restored", root() / "files" / "restored", data.dir.path / "elsewhere" / "into-root" / "restored",
        data.dir.path / "elsewhere" / "x" / ".." / ".." / place.filename() / "Quenmarrow backup" / "restored"}) {
    auto r = restore(inside);
    ASSERT_FALSE(r) << inside;
    EXPECT_TRUE(r.error().has_code("restoreInsideBackup")) << inside << ": " << base::error_text(r.error());
    EXPECT_EQ(names_in(root()), root_names);
  }

  const fs::path target = data.dir.path / "target";
  // The copy on disk is named by its digest, while the error names the attachment as the manifest
  // does, so the label is looked up through the digest.
  const std::string copy = *names_in(root() / "files").begin();
  std::string label;
  auto manifest = read_manifest(test_support::read_bytes(set / "backup.json"));
  ASSERT_TRUE(manifest);
  for (const auto& a : manifest->attachments) {
    if (a.sha256 + ".tar.age" == copy) label = a.file;
  }
  test_support::write_text(root() / "files" / copy, "changed");
  auto changed = restore(target);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().kind, ErrorKind::damaged);
  EXPECT_EQ(changed.error().file, label);
  EXPECT_EQ(changed.error().reason, "it has changed since this backup was made");
  EXPECT_FALSE(fs::exists(target));

  // The attachment copy is still changed here, yet the missing page is the answer: the set's own
  // files are checked before the attachments.
  fs::remove(set / "READ-ME-FIRST.txt");
  auto missing = restore(target);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().file, "READ-ME-FIRST.txt");
  EXPECT_EQ(missing.error().reason, "it is missing from this backup");
  EXPECT_FALSE(fs::exists(target));

  fs::remove(set / "backup.json");
  auto no_manifest = restore(target);
  ASSERT_FALSE(no_manifest);
  EXPECT_EQ(no_manifest.error().kind, ErrorKind::io);
  EXPECT_EQ(no_manifest.error().file, "backup.json");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(RestoreBackupTest, AFailureAtEachCallLeavesTheTargetAsItWas) {
  for (bool existed : {false, true}) {
    for (FsOp op : {FsOp::write, FsOp::rename, FsOp::create_folder, FsOp::sync_folder}) {
      // nth grows until the armed failure is no longer reached. If a restore made three writes,
      // rounds 1 to 3 would each fail one of them; in round 4 no call is marked failed, the
      // restore succeeds and the loop moves on to the next operation.
      for (std::size_t nth = 1;; ++nth) {
        const std::string label = std::string(vault::fs_op_name(op)) + " #" + std::to_string(nth);
        // Each round needs its own folder, since a failed round ends with a complete restore and a
        // target that is not empty is refused.
        const fs::path target = data.dir.path / ("t-" + label + (existed ? "-there" : ""));
        if (existed) fs::create_directories(target);
        data.faults->reset();
        data.faults->fail_call(op, nth, std::make_error_code(std::errc::io_error));
        auto r = restore(target);
        // The calls are read before the reset, which disarms the failure so that the retry below
        // can succeed.
        bool hit = false;
        for (const auto& call : data.faults->calls()) hit = hit || call.failed;
        data.faults->reset();
        if (!hit) {
          EXPECT_TRUE(r) << label;
          break;
        }
        ASSERT_FALSE(r) << label;
        if (existed) {
          EXPECT_TRUE(fs::is_directory(target)) << label;
          EXPECT_TRUE(names_in(target).empty()) << label;
        } else {
          EXPECT_FALSE(fs::exists(target)) << label;
        }
        // The retry would be refused if the failed run had left anything in the folder.
        ASSERT_TRUE(restore(target)) << label;
        EXPECT_TRUE(fs::exists(target / "vault.tar.age")) << label;
      }
    }
  }
}

TEST_F(RestoreBackupTest, TheFilesAreOnDiskBeforeTheVaultFile) {
  const fs::path target = data.dir.path / "target";
  data.faults->reset();
  ASSERT_TRUE(restore(target));
  const auto calls = data.faults->calls();
  long sync_files = -1, sync_target = -1, vault_write = -1, last_other_rename = -1;
  // The first sync of each folder is noted, but the last write and the last rename. That makes the
  // comparison of renames strict: even the latest one must come before the earliest sync of files.
  for (long i = 0; i < static_cast<long>(calls.size()); ++i) {
    const auto& c = calls[i];
    if (c.op == FsOp::sync_folder && c.path == target / "files" && sync_files < 0) sync_files = i;
    if (c.op == FsOp::sync_folder && c.path == target && sync_target < 0) sync_target = i;
    if (c.op == FsOp::write && c.path == target / "vault.tar.age.new") vault_write = i;
    if (c.op == FsOp::rename && c.to != target / "vault.tar.age") last_other_rename = i;
  }
  ASSERT_GE(sync_files, 0);
  ASSERT_GE(sync_target, 0);
  ASSERT_GE(vault_write, 0);
  // A rename is sure to last once its folder is synced. With the other files in place and both
  // folders synced before the vault file is written, an interruption cannot leave a vault file
  // whose attachments are absent.
  EXPECT_LT(last_other_rename, sync_files);
  EXPECT_LT(sync_files, vault_write);
  EXPECT_LT(sync_target, vault_write);
  EXPECT_EQ(calls.back().op, FsOp::sync_folder);
  EXPECT_EQ(calls.back().path, target);
}

// Splitting takes the vault file out, so that it can be written after the rest, and keeps the
// remaining files in their order.
TEST(RestoreParts, SplitAndPaths) {
  std::vector<CopiedFile> files = {{"unlock.age", "1"}, {"vault.tar.age", "2"}, {"READ-ME-FIRST.txt", "3"}};
  auto [vault_files, others] = split_off_vault_file(files);
  EXPECT_EQ(vault_files, (std::vector<CopiedFile>{{"vault.tar.age", "2"}}));
  EXPECT_EQ(others, (std::vector<CopiedFile>{{"unlock.age", "1"}, {"READ-ME-FIRST.txt", "3"}}));
  EXPECT_EQ(stored_attachment_path("/r", "ab"), fs::path("/r/files/ab.tar.age"));
}

}  // namespace
}  // namespace quen::backup
