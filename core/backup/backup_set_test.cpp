/*
 * Makes whole backups of a small real vault and judges them from outside: by the names and bytes
 * on disk, by sha256sum, age and tar, and by the list and log that each backup commits back into
 * the vault. Each test gets its own fixture, with a clock that stands at 2026-01-31T12:00:00Z
 * until a test moves it, so set names and recorded times are known in advance. Inside one test the
 * backups build on each other: a set made earlier takes its name, and the shared "files" folder
 * keeps its copies. The last test needs no vault and checks the naming rules alone.
 */
#include "core/backup/backup_set.h"

#include <gtest/gtest.h>

#include "core/backup/backup_test_util.h"
#include "core/backup/manifest.h"
#include "core/setup/read_me.h"
#include "core/setup/read_me_test_util.h"

namespace quen::backup {
namespace {

using namespace test;
using base::ErrorKind;

// Uses EXPECT because gtest's ASSERT needs a function returning void. An unreadable manifest
// therefore gives an empty one, and the callers' ASSERT on its sizes stops the test before
// anything is indexed.
Manifest manifest_of(const fs::path& set) {
  auto m = read_manifest(test_support::read_bytes(set / "backup.json"));
  EXPECT_TRUE(m);
  return m ? *m : Manifest{};
}

// TEST_F takes the suite's name from the class, so the shared fixture gets its own name here.
class BackupSetTest : public BackupFixture {};

// Judged by the real tools: sha256sum, age and GNU tar, and the page's own
// commands in a copy of the set.
TEST_F(BackupSetTest, ASetOpensWithTheRealTools) {
  // Both copies must be taken before the backup runs. Recording the outcome commits to the same
  // vault, so afterwards its files and its vault file no longer match what went into the set.
  std::map<std::string, std::string> files_before;
  for (const auto& [path, bytes] : open->vault.loaded->files) files_before[path] = std::string(base::as_text(bytes));
  const std::string vault_file_before = test_support::read_text(data.vault_file());
  BackupTest made = make_ok();
  EXPECT_EQ(made.folder, root().string());
  EXPECT_EQ(made.name, "2026-01-31");
  EXPECT_TRUE(made.passed);
  EXPECT_TRUE(made.problems.empty());
  const fs::path set = root() / made.name;
  EXPECT_EQ(names_in(root()), (std::set<std::string>{"2026-01-31", "files"}));
  EXPECT_EQ(names_in(set), (std::set<std::string>{"READ-ME-FIRST.txt", "backup.json", "vault.tar.age"}));

  const Manifest m = manifest_of(set);
  EXPECT_EQ(m.made, "2026-01-31T12:00:00Z");
  // The set holds three files but the manifest lists two: backup.json does not list itself, since
  // it could not hold its own digest.
  ASSERT_EQ(m.files.size(), 2u);
  EXPECT_EQ(m.files[0].name, "vault.tar.age");
  EXPECT_EQ(m.files[1].name, "READ-ME-FIRST.txt");
  for (const CopiedFile& f : m.files) EXPECT_EQ(sha256sum(set / f.name), f.sha256) << f.name;
  // The manifest is compared with `pictures` by index. The two ids begin "01J4" and "01J5", so the
  // order of adding and the order by id are the same.
  ASSERT_EQ(m.attachments.size(), pictures.size());
  std::set<std::string> copies;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const auto& attachment = open->vault.loaded->attachments.at(pictures[i]);
    EXPECT_EQ(m.attachments[i].file, attachment.stored.filename().string());
    EXPECT_EQ(sha256sum(attachment.stored), m.attachments[i].sha256);
    copies.insert(m.attachments[i].sha256 + ".tar.age");
  }
  // The names must match exactly, so a leftover or an extra copy in the shared folder fails here;
  // the next check shows that each copy's bytes really have the digest in its name.
  EXPECT_EQ(names_in(root() / "files"), copies);
  for (const std::string& copy : copies) EXPECT_EQ(sha256sum(root() / "files" / copy) + ".tar.age", copy);
  // Compared inside EXPECT_TRUE so that a mismatch does not print the encrypted bytes of both
  // files.
  EXPECT_TRUE(test_support::read_text(set / "vault.tar.age") == vault_file_before);
  EXPECT_EQ(test_support::read_text(set / "READ-ME-FIRST.txt"), setup::english_read_me());

  // Both codes open the set's vault file with age and tar.
  for (const auto* code : {&data.daily, &data.paper}) {
    const fs::path out = data.dir.path / "out";
    // Emptied for each code; otherwise the VAULT.md unpacked with the first code could stand in
    // for a failed second run. Removing a folder that is not there yet is no error.
    fs::remove_all(out);
    fs::create_directory(out);
    auto [rc, text] = test_support::run_capture("age -d -i " + test_support::shell_quote(code->identity.string()) +
                                                " " + test_support::shell_quote((set / "vault.tar.age").string()) +
                                                " | tar -x -C " + test_support::shell_quote(out.string()));
    ASSERT_EQ(rc, 0) << text;
    EXPECT_EQ(test_support::read_text(out / "VAULT.md"), vault_text("VAULT.md"));
  }

  // A helper copies the backup and types the page's commands in the set.
  const fs::path copy = data.dir.path / "copy";
  // The whole root is copied, not just the set, because the attachments lie in the root's "files"
  // folder. The commands unpack into the copied set, which leaves the original as the backup made
  // it.
  fs::copy(root(), copy, fs::copy_options::recursive);
  std::vector<std::string> names;
  // The page's commands are given digests, not attachment ids, since the shared copies are named
  // by digest.
  for (const auto& a : m.attachments) names.push_back(a.sha256);
  auto [rc, out] = setup::test::run_read_me_commands(copy / made.name, data.paper.key, names, true);
  ASSERT_EQ(rc, 0) << out;
  const fs::path opened = copy / made.name / "vault";
  std::size_t records_seen = 0;
  for (const auto& [path, bytes] : files_before) {
    EXPECT_TRUE(test_support::read_text(opened / path) == bytes) << path;
    // Adds 1 for each path under "records/". The count of 3 checked below, one for each record of
    // the fixture, shows that the loop really compared records and did not pass over an empty map.
    records_seen += path.starts_with("records/");
  }
  EXPECT_EQ(records_seen, 3u);
  for (unsigned i = 0; i < pictures.size(); ++i) {
    // The attachment comes back under its id and as the plain bytes first added, so this covers
    // the way from the digest's name back to the entry's name.
    EXPECT_EQ(test_support::read_text(opened / "files" / (pictures[i] + ".jpg")), picture_bytes(i));
  }
}

// The plain date counts as the first set, so numbering starts at "-2". The different spellings of
// the root must also lead to one recorded place; if the trailing slash were kept, the list would
// show two.
TEST_F(BackupSetTest, NamesOnOneDay) {
  EXPECT_EQ(make_ok().name, "2026-01-31");
  EXPECT_EQ(make_ok().name, "2026-01-31-2");
  // Choosing the root itself gives the same place.
  auto third = create_backup(parts(), root());
  ASSERT_TRUE(third);
  EXPECT_EQ(third->name, "2026-01-31-3");
  EXPECT_EQ(third->folder, root().string());
  auto trailing = create_backup(parts(), root().string() + "/");
  ASSERT_TRUE(trailing);
  EXPECT_EQ(trailing->name, "2026-01-31-4");
  const List l = list();
  ASSERT_EQ(l.places.size(), 1u);
  EXPECT_EQ(l.places[0].folder, root().string());
  ASSERT_EQ(l.places[0].sets.size(), 4u);
  EXPECT_EQ(l.places[0].sets[2].name, "2026-01-31-3");
  EXPECT_EQ(l.places[0].sets[2].made, "2026-01-31T12:00:00Z");
  EXPECT_EQ(l.places[0].sets[2].tested, "2026-01-31T12:00:00Z");
  EXPECT_TRUE(l.places[0].sets[2].passed);
  // The next day starts again.
  data.clock->set(open_vault::test::at("2026-02-01T08:00:00Z"));
  EXPECT_EQ(make_ok().name, "2026-02-01");
}

TEST_F(BackupSetTest, AfterAnIncompleteSetTheNextIsNumbered) {
  // Only the encrypted file goes; the vault still lists the attachment. The copy fails, yet the
  // call answers with a value, because a set with problems is a result and not an error.
  fs::remove(open->vault.loaded->attachments.at(pictures[0]).stored);
  BackupTest first = make_ok();
  EXPECT_EQ(first.name, "2026-01-31-incomplete");
  EXPECT_FALSE(first.passed);
  const std::string entry = "files/" + pictures[0] + ".jpg";
  // Exactly one line is expected: the restore test that follows the copying must not report the
  // same attachment a second time.
  EXPECT_EQ(first.problems, std::vector<std::string>{entry + " could not be read"});
  const Manifest m = manifest_of(root() / first.name);
  // An attachment that could not be copied is left out of the manifest, so the manifest names only
  // what the backup holds.
  ASSERT_EQ(m.attachments.size(), 1u);
  EXPECT_EQ(m.attachments[0].file, open->vault.loaded->attachments.at(pictures[1]).stored.filename().string());
  // Still recorded, with its problem, and logged.
  const List l = list();
  ASSERT_EQ(l.places.size(), 1u);
  ASSERT_EQ(l.places[0].sets.size(), 1u);
  EXPECT_EQ(l.places[0].sets[0], (SetRecord{"2026-01-31-incomplete",
                                            "2026-01-31T12:00:00Z",
                                            "2026-01-31T12:00:00Z",
                                            false,
                                            {entry + " could not be read"}}));
  EXPECT_EQ(log(), "- 2026-01-31T12:00:00Z FAIL restore-test place=" + root().string() +
                       " set=2026-01-31-incomplete records: 3; " + entry + " could not be read\n");
  // The number is chosen before the suffix. "2026-01-31-incomplete" already takes the plain date,
  // so the next free name is "2026-01-31-2", and the picture still missing adds "-incomplete" to
  // it.
  EXPECT_EQ(make().value().name, "2026-01-31-2-incomplete");
}

TEST_F(BackupSetTest, ASecondBackupOfAnUnchangedVaultWritesNoCopy) {
  make_ok();
  // The inode shows a copy replaced by renaming a new file over it, the modification time one
  // rewritten in place; either alone could miss the other case.
  std::map<std::string, std::pair<ino_t, timespec>> before;
  for (const auto& name : names_in(root() / "files")) {
    struct stat st {};
    ASSERT_EQ(::stat((root() / "files" / name).c_str(), &st), 0);
    before[name] = {st.st_ino, st.st_mtim};
  }
  // Forgets the calls of the set-up and the first backup, so the check at the end sees the second
  // backup's calls alone.
  data.faults->reset();
  make_ok();
  for (const auto& [name, was] : before) {
    struct stat st {};
    ASSERT_EQ(::stat((root() / "files" / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, was.first) << name;
    EXPECT_EQ(st.st_mtim.tv_sec, was.second.tv_sec) << name;
    EXPECT_EQ(st.st_mtim.tv_nsec, was.second.tv_nsec) << name;
  }
  EXPECT_EQ(names_in(root() / "files").size(), before.size());
  // Also catches a write under a temporary name in "files" that was gone again by the end, which
  // comparing the folder's names cannot show. Reads there are allowed.
  for (const auto& call : data.faults->calls()) {
    if (call.op == vault::FsOp::write || call.op == vault::FsOp::rename) {
      EXPECT_NE(call.path.parent_path(), root() / "files") << call.path;
    }
  }
}

TEST_F(BackupSetTest, NeverInsideTheDataFolder) {
  fs::create_directories(data.folder / "sub");
  fs::create_directories(data.dir.path / "elsewhere");
  fs::create_directory_symlink(data.folder, data.dir.path / "elsewhere" / "into-data");
  // A root that would hold the data folder: "Quenmarrow backup" here is a
  // link to the data folder's parent.
  fs::create_directories(data.dir.path / "outer");
  fs::create_directory_symlink(data.dir.path, data.dir.path / "outer" / "Quenmarrow backup");
  const auto before = names_in(data.folder);
  const auto around = names_in(data.dir.path);
  // These spell the data folder in different ways. For example "elsewhere/x/../.." leads back to
  // the data folder's parent although "x" does not exist, and "into-data/new" passes through a
  // link to a folder not made yet. Comparing the paths as typed would let both through.
  const fs::path cases[] = {
      data.folder,
      data.folder / "sub",
      data.folder / "missing" / "deeper",
      data.dir.path / "elsewhere" / "x" / ".." / ".." / data.folder.filename(),
      data.dir.path / "elsewhere" / "into-data",
      data.dir.path / "elsewhere" / "into-data" / "new",
      data.dir.path / "outer",
      data.dir.path / "outer" / "Quenmarrow backup",
      data.folder / "Quenmarrow backup",
      fs::path(data.folder.string() + "/"),
  };
  for (const fs::path& chosen : cases) {
    auto r = create_backup(parts(), chosen);
    ASSERT_FALSE(r) << chosen;
    EXPECT_TRUE(r.error().has_code("backupInsideData")) << chosen << ": " << base::error_text(r.error());
    EXPECT_EQ(names_in(data.folder), before) << chosen;
    // The surroundings are compared too, since a refused backup must not leave a new folder beside
    // the data folder either.
    EXPECT_EQ(names_in(data.dir.path), around) << chosen;
    EXPECT_FALSE(fs::exists(data.folder / "missing")) << chosen;
  }
  EXPECT_TRUE(list().places.empty());
  // The parent's own "Quenmarrow backup" and a sibling whose name begins
  // with the data folder's name lie elsewhere.
  auto parent = create_backup(parts(), data.folder.parent_path());
  EXPECT_TRUE(parent) << base::error_text(parent.error());
  auto sibling = create_backup(parts(), fs::path(data.folder.string() + "-copies"));
  EXPECT_TRUE(sibling) << base::error_text(sibling.error());
}

TEST_F(BackupSetTest, WorkFoldersOfEarlierBackupsAreClearedAndNothingElse) {
  // The two dated names fit the pattern and are real folders, so both must go, nested contents
  // included. "notes.partial" has no date and must stay.
  fs::create_directories(root() / "2026-01-30.partial" / "deep");
  test_support::write_text(root() / "2026-01-30.partial" / "deep" / "x", "x");
  fs::create_directories(root() / "2026-01-29-3.partial");
  fs::create_directories(root() / "notes.partial");
  test_support::write_text(root() / "notes.partial" / "mine.txt", "mine");
  fs::create_directories(data.dir.path / "precious");
  test_support::write_text(data.dir.path / "precious" / "keep.txt", "keep");
  // The name fits but the entry is a link. Both the link and the folder it points to must survive;
  // following it would delete files outside the root.
  fs::create_directory_symlink(data.dir.path / "precious", root() / "2026-01-28.partial");
  // A plain file is kept even under a fitting name, since only folders are cleared.
  test_support::write_text(root() / "2026-01-27.partial", "a file");
  make_ok();
  EXPECT_EQ(names_in(root()), (std::set<std::string>{"2026-01-31", "files", "notes.partial", "2026-01-28.partial",
                                                     "2026-01-27.partial"}));
  EXPECT_EQ(test_support::read_text(root() / "notes.partial" / "mine.txt"), "mine");
  EXPECT_EQ(test_support::read_text(data.dir.path / "precious" / "keep.txt"), "keep");
}

TEST_F(BackupSetTest, OptionalFilesAndThePage) {
  // unlock.age is copied when the data folder has one; the page is written
  // fresh in the language of the folder's page, English when edited or gone.
  test_support::write_text(data.folder / "unlock.age", "unlock file bytes");
  test_support::write_text(data.folder / "READ-ME-FIRST.txt", setup::read_me_text("sr-Latn"));
  BackupTest first = make_ok();
  const fs::path set = root() / first.name;
  EXPECT_EQ(test_support::read_text(set / "unlock.age"), "unlock file bytes");
  EXPECT_EQ(test_support::read_text(set / "READ-ME-FIRST.txt"), setup::read_me_text("sr-Latn"));
  const Manifest m = manifest_of(set);
  // The optional file stands between the vault file and the page, so the page moves from index 1
  // to index 2.
  ASSERT_EQ(m.files.size(), 3u);
  EXPECT_EQ(m.files[1].name, "unlock.age");
  EXPECT_EQ(m.files[2].name, "READ-ME-FIRST.txt");
  // A single added word is enough: the page then matches no known language's text, and the set
  // gets the English one.
  test_support::write_text(data.folder / "READ-ME-FIRST.txt", setup::read_me_text("es") + "edited");
  EXPECT_EQ(test_support::read_text(root() / make_ok().name / "READ-ME-FIRST.txt"), setup::english_read_me());
  fs::remove(data.folder / "READ-ME-FIRST.txt");
  EXPECT_EQ(test_support::read_text(root() / make_ok().name / "READ-ME-FIRST.txt"), setup::english_read_me());
}

TEST_F(BackupSetTest, RefusalsBeforeAnythingIsWritten) {
  // A place that cannot be stored as text.
  auto odd = create_backup(parts(), data.dir.path / std::string("bad\xff"));
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().kind, ErrorKind::io);
  EXPECT_EQ(odd.error().file, "Quenmarrow backup");
  EXPECT_EQ(odd.error().os_error, std::make_error_code(std::errc::illegal_byte_sequence));
  EXPECT_FALSE(fs::exists(data.dir.path / std::string("bad\xff")));
  // A damaged list: the set is written, the error answered, the list kept.
  open_vault::test::commit(*open, "settings", [&](vault::Transaction& tx) {
    return vault::stage_write(tx, "app/backups.json", base::secure_copy(std::string_view("{not json")));
  });
  // Read after the damaged list is committed, so any later difference could only come from the
  // backup.
  const std::string log_before = log();
  auto damaged = make();
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().kind, ErrorKind::damaged);
  EXPECT_EQ(damaged.error().file, "app/backups.json");
  // The set has its final name without "-incomplete": its files are whole, and only the recording
  // failed.
  EXPECT_TRUE(fs::exists(root() / "2026-01-31" / "backup.json"));
  EXPECT_EQ(vault_text("app/backups.json"), "{not json");
  EXPECT_EQ(log(), log_before);
}

TEST(BackupSetParts, NamesTakenAndWorkFolderNames) {
  test_support::TempDir dir;
  // Only the "-incomplete" form exists, yet the plain name counts as taken; below, a plain file
  // blocks a name just as a folder does.
  fs::create_directories(dir.path / "2026-01-31-incomplete");
  test_support::write_text(dir.path / "2026-02-01", "a file");
  EXPECT_TRUE(set_name_taken(dir.path, "2026-01-31"));
  EXPECT_TRUE(set_name_taken(dir.path, "2026-02-01"));
  EXPECT_FALSE(set_name_taken(dir.path, "2026-01-31-2"));
  EXPECT_EQ(date_text(std::chrono::year{2026} / 3 / 4), "2026-03-04");
  // The false cases each break one part of the pattern: no date, text after the ending, text
  // before the date, a dash without a number, a one-digit month, no ending.
  struct Case {
    std::string name;
    bool ours;
  } cases[] = {{"2026-01-30.partial", true},   {"2026-01-30-12.partial", true},
               {"notes.partial", false},       {"2026-01-30.partial.x", false},
               {"x2026-01-30.partial", false}, {"2026-01-30-.partial", false},
               {"2026-1-30.partial", false},   {"2026-01-30", false}};
  for (const auto& c : cases) EXPECT_EQ(is_work_folder_name(c.name), c.ours) << c.name;
}

}  // namespace
}  // namespace quen::backup
