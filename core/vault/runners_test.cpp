/*
 * Drives whole transactions against a vault in a real folder and checks that memory and disk agree
 * after success, failure or a doubtful save. A scenario commits one record and one attachment; a
 * test then resets the recording file system where it counts calls, may plan one failing call, and
 * runs another transaction. The results are compared with copies taken beforehand, and in the
 * commit tests also with a fresh load from disk. The reset has to come after the set-up, or the
 * set-up's calls would be counted as well.
 */
#include "core/vault/runners.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/error_messages.h"
#include "core/vault/vault_test_util.h"

namespace quen::vault {
namespace {

using base::ErrorKind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::names_in;
using test::read_whole;
using test::run_in;
using test::TestVault;

// The expected lists of changed paths rely on this path sorting after "app/attachments.json".
const std::string kRecord = "records/people/01ARZ3NDEKTSV4RRFFQ69G5FAV.md";
const std::string kA = "01BX5ZZKBKACTAV9WEVGEMMVRA";
const std::string kN1 = "01BX5ZZKBKACTAV9WEVGEMMVR1";
const std::string kN2 = "01BX5ZZKBKACTAV9WEVGEMMVR2";
const std::string kN3 = "01BX5ZZKBKACTAV9WEVGEMMVR3";

Status write(Transaction& tx, std::string_view path, std::string_view text) {
  return stage_write(tx, path, base::secure_copy(text));
}

// Turns paths into plain strings, keeping their order, so that matchers can compare them with
// literals and check the order too.
std::vector<std::string> texts(const std::vector<VaultPath>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.text());
  return out;
}

// The data folder's names without the helper files of the tests.
std::set<std::string> folder_names(const TestVault& v) {
  std::set<std::string> names = names_in(v.folder);
  names.erase("key.txt");
  return names;
}

// A vault holding one record and the committed attachment A.
struct Scenario {
  TestVault v;

  // The set-up goes through transact itself, so the attachment map, the revision and the files on
  // disk start out consistent. Fatal assertions cannot be used in a constructor, hence the EXPECT
  // checks here.
  Scenario() {
    auto done = transact(*v.store, &v.loaded, [](Transaction& tx) -> Result<Nothing> {
      if (auto st = write(tx, kRecord, "first version"); !st) return base::fail(st.error());
      if (auto st = stage_attachment(tx, kA, kA + ".jpg", base::secure_copy(std::string("picture A"))); !st) {
        return base::fail(st.error());
      }
      return Nothing{};
    });
    EXPECT_TRUE(done) << base::error_text(done.error());
    EXPECT_TRUE(v.loaded.attachments.contains(kA));
  }

  // Adds two pictures, changes the record and takes A off, in one go.
  Result<TransactionOutcome<Nothing>> change() {
    // The order of staging matters to the failure table below: N1 is stored before N2, so the
    // first call of a kind belongs to N1 and the second to N2. Afterwards the map holds two
    // attachments, since A leaves as both arrive.
    return transact(*v.store, &v.loaded, [](Transaction& tx) -> Result<Nothing> {
      for (const auto& id : {kN1, kN2}) {
        if (auto st = stage_attachment(tx, id, id + ".png", base::secure_copy("picture " + id)); !st) {
          return base::fail(st.error());
        }
      }
      if (auto st = write(tx, kRecord, "second version"); !st) return base::fail(st.error());
      EXPECT_TRUE(stage_detach(tx, kA));
      return Nothing{};
    });
  }
};

// The calls of one commit of `change`, in order: per new attachment
// create_folder, write, read (back), rename, sync_folder; then the save:
// write (".new"), read (back), read (revision), link (the vault file as
// ".bak.new"), rename (".bak"), rename (vault), sync_folder (data folder);
// then the removal of the detached file.
TEST(Commit, EachFailureLeavesTheVaultAsItWas) {
  const auto eio = std::make_error_code(std::errc::io_error);
  // How far the commit got decides the result: before the vault rename takes effect everything is
  // undone, a failed flush after it leaves the outcome open, and a failed removal after the save
  // is only a warning.
  enum class Expect { unchanged, uncertain, warned, saved };
  struct Case {
    const char* step;
    std::optional<FsOp> op;
    // Counted for each kind of call on its own, from 1. Writes 1 and 2 are the two attachments, so
    // write 3 is the vault file; reads 1 and 2 check the attachments, read 3 checks the new vault
    // file and read 4 is the revision check.
    std::size_t nth;
    std::string failed_at;  // what the failed call works on: a file name's end, or the folder
    Expect expect;
    // Looked at only for unchanged cases; the uncertain case names its kind itself, and the last
    // two have no error.
    ErrorKind kind;
  } cases[] = {
      {"first attachment: write", FsOp::write, 1, ".tar.age.new", Expect::unchanged, ErrorKind::io},
      {"first attachment: read back", FsOp::read, 1, ".tar.age.new", Expect::unchanged, ErrorKind::io},
      {"second attachment: folder", FsOp::create_folder, 2, "files", Expect::unchanged, ErrorKind::io},
      {"second attachment: rename", FsOp::rename, 2, ".tar.age.new", Expect::unchanged, ErrorKind::io},
      {"second attachment: folder flush", FsOp::sync_folder, 2, "files", Expect::unchanged, ErrorKind::io},
      {"save: write beside", FsOp::write, 3, "vault.tar.age.new", Expect::unchanged, ErrorKind::io},
      {"save: read back", FsOp::read, 3, "vault.tar.age.new", Expect::unchanged, ErrorKind::io},
      {"save: revision check", FsOp::read, 4, "vault.tar.age", Expect::unchanged, ErrorKind::io},
      {"save: previous copy link", FsOp::link, 1, "vault.tar.age", Expect::unchanged, ErrorKind::io},
      {"save: previous copy rename", FsOp::rename, 3, "vault.tar.age.bak.new", Expect::unchanged, ErrorKind::io},
      {"save: vault rename", FsOp::rename, 4, "vault.tar.age.new", Expect::unchanged, ErrorKind::io},
      {"save: folder flush", FsOp::sync_folder, 3, "(data folder)", Expect::uncertain, ErrorKind::save_uncertain},
      {"detached file removal", FsOp::remove, 1, ".tar.age", Expect::warned, {}},
      {"no failure", std::nullopt, 0, "", Expect::saved, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    // Each case needs a new vault, because the uncertain, warned and saved cases leave changed
    // files behind.
    Scenario s;
    TestVault& v = s.v;
    const auto files_before = TestVault::contents(v.loaded.files);
    const AttachmentMap attachments_before = v.loaded.attachments;
    const std::string revision_before = v.loaded.revision;
    const std::string vault_before = read_whole(v.folder / "vault.tar.age");
    const std::set<std::string> pictures_before = names_in(v.files_folder());
    const std::set<std::string> folder_before = folder_names(v);

    v.fs->reset();
    if (c.op) v.fs->fail_call(*c.op, c.nth, eio);
    auto outcome = s.change();
    // Exactly one failed call shows that the planned failure was reached and that the clean-up
    // calls after it went through. The path check makes sure that it hit the intended step and not
    // another call of the same kind.
    std::size_t failed_calls = 0;
    for (const FsCall& call : v.fs->calls()) {
      if (!call.failed) continue;
      ++failed_calls;
      const std::string name = call.path.filename();
      // This marker stands for the folder's full path, which differs from one test vault to the
      // next and so cannot be written in the table.
      if (c.failed_at == "(data folder)") {
        EXPECT_EQ(call.path, v.folder);
      } else {
        EXPECT_TRUE(name.ends_with(c.failed_at)) << call.path;
      }
    }
    EXPECT_EQ(failed_calls, c.op ? 1u : 0u);

    switch (c.expect) {
      // Memory, the vault file and both folders must match the copies taken before, even when one
      // or both attachments had already been stored. The reload then shows that the disk still
      // gives the same content by itself.
      case Expect::unchanged: {
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().kind, c.kind) << base::error_text(outcome.error());
        EXPECT_EQ(TestVault::contents(v.loaded.files), files_before);
        EXPECT_EQ(v.loaded.attachments, attachments_before);
        EXPECT_EQ(v.loaded.revision, revision_before);
        EXPECT_EQ(read_whole(v.folder / "vault.tar.age"), vault_before);
        EXPECT_EQ(names_in(v.files_folder()), pictures_before);
        EXPECT_EQ(folder_names(v), folder_before);  // no ".new" or ".bak.new" left
        v.fs->reset();
        v.reload();
        EXPECT_EQ(TestVault::contents(v.loaded.files), files_before);
        EXPECT_EQ(v.loaded.attachments, attachments_before);
        break;
      }
      // The rename has happened but its flush failed, so after a power loss either version could
      // be found. Files of both versions must stay: A for the old vault, N1 and N2 for the new
      // one, three in all.
      case Expect::uncertain: {
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().kind, ErrorKind::save_uncertain);
        EXPECT_EQ(TestVault::contents(v.loaded.files), files_before);
        EXPECT_EQ(v.loaded.attachments, attachments_before);
        EXPECT_EQ(v.loaded.revision, revision_before);
        EXPECT_NE(read_whole(v.folder / "vault.tar.age"), vault_before);  // the new file is in place
        EXPECT_EQ(names_in(v.files_folder()).size(), 3u);                  // A kept, both new ones kept
        // The old revision stays in memory: the next change is refused.
        v.fs->reset();
        // This refusal follows from the revision check: the loaded revision is the hash of the old
        // vault file, while the disk holds the new one. Without it, a commit built on the old
        // content would overwrite the doubtful save.
        auto next = transact(*v.store, &v.loaded, [](Transaction& tx) -> Result<Nothing> {
          if (auto st = write(tx, "notes.txt", "x"); !st) return base::fail(st.error());
          return Nothing{};
        });
        ASSERT_FALSE(next);
        EXPECT_EQ(next.error().kind, ErrorKind::changed_on_disk);
        v.reload();  // opening again reads the new content, with its pictures
        EXPECT_EQ(test::text_of(*v.loaded.files.find(kRecord)), "second version");
        EXPECT_THAT(v.loaded.attachments, ::testing::SizeIs(2));
        break;
      }
      // Both cases are successful saves. They differ only in whether the file of A could be
      // removed, which happens after the commit and never undoes it.
      case Expect::warned:
      case Expect::saved: {
        ASSERT_TRUE(outcome) << base::error_text(outcome.error());
        // The operation writes only the record by path; the map file joins the changed paths
        // because attachments were added and detached.
        EXPECT_THAT(texts(outcome->changed), ElementsAre("app/attachments.json", kRecord));
        const AttachmentFile& a = attachments_before.at(kA);
        if (c.expect == Expect::warned) {
          // The warning gives the entry path inside the vault, while the file that stays on disk
          // is the one at `stored`.
          EXPECT_THAT(outcome->warnings, ElementsAre("files/" + kA + ".jpg"));
          EXPECT_TRUE(std::filesystem::exists(a.stored));
        } else {
          EXPECT_THAT(outcome->warnings, IsEmpty());
          EXPECT_FALSE(std::filesystem::exists(a.stored));
        }
        EXPECT_NE(v.loaded.revision, revision_before);
        EXPECT_THAT(v.loaded.attachments, ::testing::SizeIs(2));
        EXPECT_FALSE(v.loaded.attachments.contains(kA));
        // The map file among the loaded files and the parsed attachment map are two forms of the
        // same data and have to move together.
        EXPECT_EQ(test::text_of(*v.loaded.files.find("app/attachments.json")),
                  test::text_of(write_attachment_map(v.loaded.attachments)));
        const auto in_memory = TestVault::contents(v.loaded.files);
        const AttachmentMap attachments_now = v.loaded.attachments;
        v.fs->reset();
        v.reload();
        EXPECT_EQ(TestVault::contents(v.loaded.files), in_memory);
        EXPECT_EQ(v.loaded.attachments, attachments_now);
        for (const auto& id : {kN1, kN2}) {
          // Each picture's text contains its own id, so two attachments stored under each other's
          // entry would be noticed.
          EXPECT_EQ(test::text_of(*v.store->read_attachment(v.loaded.attachments.at(id))), "picture " + id);
        }
        break;
      }
    }
  }
}

TEST(Transact, AnUnreadableVaultRunsNothing) {
  TestVault v;
  bool ran = false;
  // A null vault is refused before the operation is called, so `ran` stays false and nothing is
  // staged.
  auto outcome = transact(*v.store, nullptr, [&](Transaction&) -> Result<Nothing> {
    ran = true;
    return Nothing{};
  });
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, ErrorKind::not_open);
  EXPECT_FALSE(ran);
}

TEST(Transact, AFailedOrEmptyOperationSavesNothing) {
  Scenario s;
  TestVault& v = s.v;
  const std::string revision = v.loaded.revision;
  const auto files = TestVault::contents(v.loaded.files);
  v.fs->reset();

  auto failed = transact(*v.store, &v.loaded, [](Transaction& tx) -> Result<int> {
    EXPECT_TRUE(write(tx, kRecord, "staged, then dropped"));
    EXPECT_TRUE(stage_attachment(tx, kN1, kN1 + ".png", base::secure_copy(std::string("p"))));
    // Removing VAULT.md is refused, which makes the operation fail after two changes were staged
    // successfully. Both are dropped with the transaction.
    if (auto st = stage_removal(tx, "VAULT.md"); !st) return base::fail(st.error());
    return 1;
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::invalid_path);

  // Nothing is staged here, so transact skips the commit and still hands back the operation's
  // value.
  auto empty = transact(*v.store, &v.loaded, [](Transaction&) -> Result<int> { return 7; });
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->value, 7);
  EXPECT_THAT(empty->changed, IsEmpty());

  EXPECT_THAT(v.fs->calls(), IsEmpty());  // the data folder was not touched at all
  EXPECT_EQ(v.loaded.revision, revision);
  EXPECT_EQ(TestVault::contents(v.loaded.files), files);
}

TEST(Transact, TheSecondOfThreeAttachmentsFailingStoresNoneAndSavesNothing) {
  Scenario s;
  TestVault& v = s.v;
  const auto pictures = names_in(v.files_folder());
  v.fs->reset();
  // Each attachment takes one rename, so the second rename belongs to N2. By then N1 is already
  // under its final name and has to be removed again, which the comparison of folder names checks.
  v.fs->fail_call(FsOp::rename, 2, std::make_error_code(std::errc::no_space_on_device));
  auto outcome = transact(*v.store, &v.loaded, [](Transaction& tx) -> Result<Nothing> {
    for (const auto& id : {kN1, kN2, kN3}) {
      EXPECT_TRUE(stage_attachment(tx, id, id + ".png", base::secure_copy("picture " + id)));
    }
    return Nothing{};
  });
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, ErrorKind::io);
  // The error names the entry path of the attachment that failed, not the file the rename worked
  // on.
  EXPECT_EQ(outcome.error().file, "files/" + kN2 + ".png");
  EXPECT_EQ(names_in(v.files_folder()), pictures);
  std::size_t writes = 0;
  for (const FsCall& call : v.fs->calls()) writes += call.op == FsOp::write ? 1 : 0;
  EXPECT_EQ(writes, 2u);  // the first two pictures; the third and the vault file never
}

TEST(Transact, ChangedOnDiskRemovesTheNewPicturesAndKeepsMemory) {
  Scenario s;
  TestVault& v = s.v;
  const auto pictures = names_in(v.files_folder());
  const std::string revision = v.loaded.revision;
  // The previous copy differs from the current vault file, so its hash no longer matches the
  // loaded revision. Attachments are stored before that check, so both new pictures are already on
  // disk when the save is refused and must be taken away again.
  test::write_whole(v.folder / "vault.tar.age", read_whole(v.folder / "vault.tar.age.bak"));  // another program
  auto outcome = s.change();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, ErrorKind::changed_on_disk);
  EXPECT_EQ(names_in(v.files_folder()), pictures);
  EXPECT_EQ(v.loaded.revision, revision);
  EXPECT_TRUE(v.loaded.attachments.contains(kA));
  EXPECT_EQ(test::text_of(*v.loaded.files.find(kRecord)), "first version");
}

TEST(Transact, DetachingAnUnknownIdStillRewritesTheMapFile) {
  Scenario s;
  TestVault& v = s.v;
  const std::string map_before = test::text_of(*v.loaded.files.find("app/attachments.json"));
  const auto pictures = names_in(v.files_folder());
  auto outcome = transact(*v.store, &v.loaded, [](Transaction& tx) -> Result<Nothing> {
    EXPECT_FALSE(stage_detach(tx, kN3));
    // An id in `detached` is enough to make the commit write the map file, even when the map does
    // not hold it. The text comes out the same, and there is no file to remove.
    tx.detached.push_back(kN3);  // as an operation that lists it anyway
    // Removing an absent path succeeds and still counts as a change, so it appears among the
    // changed paths.
    EXPECT_TRUE(stage_removal(tx, "records/people/01ARZ3NDEKTSV4RRFFQ69G5FAW.md"));  // absent
    return Nothing{};
  });
  ASSERT_TRUE(outcome);
  EXPECT_THAT(texts(outcome->changed),
              ElementsAre("app/attachments.json", "records/people/01ARZ3NDEKTSV4RRFFQ69G5FAW.md"));
  EXPECT_EQ(test::text_of(*v.loaded.files.find("app/attachments.json")), map_before);
  EXPECT_EQ(names_in(v.files_folder()), pictures);
}

TEST(Transact, TheVaultFileHoldsEntriesInByteOrderAndCanReplaceThePreviousCopy) {
  Scenario s;
  TestVault& v = s.v;
  auto outcome = transact(*v.store, &v.loaded, [](Transaction& tx) -> Result<Nothing> {
    EXPECT_TRUE(write(tx, "app/zz.txt", "z"));
    // Order goes by byte value: "V" (0x56) comes before "Z" (0x5A), and both before "a" (0x61). In
    // the same way the space (0x20) puts "app/a b.txt" ahead of "app/attachments.json".
    EXPECT_TRUE(write(tx, "Zeta.md", "upper case sorts first"));
    EXPECT_TRUE(write(tx, "app/a b.txt", "space"));
    // With this set, the ".bak" file ends up equal to the new vault file instead of holding the
    // version before it.
    tx.replace_previous_copy = true;
    return Nothing{};
  });
  ASSERT_TRUE(outcome);
  // No attachment was touched, so the map file is missing from the changed paths, though the
  // archive listing below still contains it.
  EXPECT_THAT(texts(outcome->changed), ElementsAre("Zeta.md", "app/a b.txt", "app/zz.txt"));
  // Reading the file with the age and tar programs checks the format and the entry order without
  // relying on the store's own reader.
  auto [status, listing] = run_in(v.folder, "age -d -i key.txt vault.tar.age | tar -t");
  ASSERT_EQ(status, 0) << listing;
  EXPECT_EQ(listing, "VAULT.md\nZeta.md\napp/a b.txt\napp/attachments.json\napp/recipients.txt\napp/zz.txt\n" +
                         kRecord + "\n");
  EXPECT_EQ(read_whole(v.folder / "vault.tar.age.bak"), read_whole(v.folder / "vault.tar.age"));
}

}  // namespace
}  // namespace quen::vault
