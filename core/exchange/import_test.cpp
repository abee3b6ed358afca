/*
 * Runs the import on real folders: archives come from an export or from the tar and age commands,
 * find_archives picks them up, and they are brought into a NewFolder that has codes of its own.
 * The archive with an unsafe member goes straight to import_archives, the others through
 * setup::create_vault_from_archives. Successful results are judged by opening the new folder
 * again, so the tests see what was saved and not what the import held in memory. An open session
 * holds its folder and must be dropped before the next open.
 */
#include "core/base/error_messages.h"
#include "core/exchange/import.h"

#include <gtest/gtest.h>

#include <set>

#include "core/audit/audit.h"
#include "core/exchange/exchange_test_util.h"
#include "core/testing/fault_file_system.h"

namespace quen::exchange {
namespace {

using namespace test;

// An absent path gives "(missing)" instead of a null dereference, so a failed comparison shows in
// its output that the file was not there.
std::string text_of(const vault::FileMap& files, std::string_view path) {
  const auto* bytes = files.find(path);
  return bytes ? std::string(base::as_text(*bytes)) : std::string("(missing)");
}

// A new folder beside the data folder, with its own two codes.
struct NewFolder {
  // Only the path is set: neither "new" nor "data" is created, so a test can also see whether a
  // failed set-up takes back the parent folder it had to make.
  explicit NewFolder(const fs::path& root) : folder(root / "new" / "data") {}
  fs::path folder;
  codes::CodeKey daily = codes::new_code();
  codes::CodeKey paper = codes::new_code();
  base::FixedClock clock{open_vault::test::at("2026-02-02T08:00:00Z")};
  // Opens the folder as a later session would, with a separate clock stopped at the same instant.
  // The store gets a key rebuilt from the bytes, so the caller's key stays usable, and a store
  // error is passed on unchanged for tests that look at its kind.
  base::Result<open_vault::OpenVault> open(const codes::CodeKey& key) {
    auto store = vault::FolderStore::open(folder, codes::CodeKey(key.bytes()));
    if (!store) return base::fail(std::move(store).error());
    return open_vault::OpenVault::open(std::move(*store), std::make_shared<base::FixedClock>(clock.now()));
  }
};

TEST(Import, ExportCheckAndSetUpGiveTheSameVaultUnderNewCodes) {
  FilledVault v;
  const fs::path out = v.data.dir.path / "out";
  ASSERT_TRUE(export_vault_archive(v.parts(), out));
  auto found = find_archives(out);
  ASSERT_TRUE(found);
  // The old paper code checks and opens the archive here, while the failed-import test uses the
  // old daily code, so both codes of the exporting vault are covered.
  auto summaries = check_archives(*found, v.data.paper.key);
  ASSERT_TRUE(summaries) << base::error_text(summaries.error());
  EXPECT_EQ(*summaries, (std::vector<ArchiveSummary>{{"vault-2026-01-31.tar.age", "2026-01-31", 2, 2}}));

  NewFolder n(v.data.dir.path);
  FoundArchivesImport archives(*found, v.data.paper.key);
  auto made = setup::create_vault_from_archives(n.folder, n.daily, n.paper, archives, n.clock);
  ASSERT_TRUE(made) << base::error_text(made.error());

  // The import is given only the new daily code. Opening with the paper code first shows that the
  // saved vault is encrypted to both new codes.
  auto opened = n.open(n.paper);
  ASSERT_TRUE(opened) << base::error_text(opened.error());
  ASSERT_TRUE(opened->vault.is_loaded());
  const auto& before = v.open->vault.loaded->files;
  const auto& after = opened->vault.loaded->files;
  // The last element is spelled as a std::string because a braced list in a range-for needs one
  // common type; a bare literal beside the strings would not compile.
  for (std::string path : {"records/myself/" + std::string(kIdA) + ".md", "records/myself/" + std::string(kIdB) + ".md",
                           "history/" + std::string(kIdA) + "/2026-01-31T12-00-00Z.md", std::string("app/settings.json")})
    EXPECT_EQ(text_of(after, path), text_of(before, path)) << path;
  // The marker and the recipients belong to the new vault, so they are compared with the set-up's
  // text and the new daily code, not with the old files.
  EXPECT_EQ(text_of(after, "VAULT.md"), std::string(setup::vault_marker_text()));
  EXPECT_NE(text_of(after, "app/recipients.txt").find(codes::code_recipient(n.daily).text()), std::string::npos);

  // The pictures read back through the new vault's own files.
  const vault::AttachmentMap attachments = opened->vault.loaded->attachments;  // kept past the session
  ASSERT_EQ(attachments.size(), 2u);
  auto a = opened->vault.store->read_attachment(attachments.at(std::string(kIdA)));
  ASSERT_TRUE(a);
  EXPECT_EQ(std::string(base::as_text(*a)), picture(1));

  // The log continues the imported one: "import" chained to its last line.
  // The archive was written before the session's own "export" line.
  std::string old_log = text_of(before, "audit/log.jsonl");
  // Drops the last line. The search starts before the final newline and so finds the one that ends
  // the line before: for "a\nb\n" the size is 4, the search from 2 finds 1, and the first 2
  // characters, "a\n", stay. With a single line nothing is found, npos + 1 wraps to 0 and the log
  // becomes empty.
  old_log.resize(old_log.rfind('\n', old_log.size() - 2) + 1);
  const std::string new_log = text_of(after, "audit/log.jsonl");
  ASSERT_TRUE(new_log.starts_with(old_log));
  // The fatal prefix check above guarantees that the cut lies within the new log. What remains is
  // whatever the import appended.
  const std::string last = new_log.substr(old_log.size());
  EXPECT_NE(last.find("\"action\":\"import\""), std::string::npos) << last;
  // The chain value is taken over the trimmed log, the one the archive carried; with the session's
  // later "export" line included it would not match.
  EXPECT_NE(last.find("\"prev\":\"" + audit::chain_value(old_log) + "\""), std::string::npos) << last;

  // A successful import leaves the previous copy equal to the vault file byte for byte, so no copy
  // of the empty vault from the set-up stays behind.
  EXPECT_EQ(test_support::read_bytes(n.folder / "vault.tar.age.bak"), test_support::read_bytes(n.folder / "vault.tar.age"));
  EXPECT_FALSE(fs::exists(n.folder / "quenmarrow.lock.new"));

  // Only the new codes open it.
  opened = base::fail(base::not_open_error());  // releases the folder
  opened = n.open(n.daily);
  ASSERT_TRUE(opened);
  opened = base::fail(base::not_open_error());
  auto old_code = n.open(v.data.daily.key);
  ASSERT_FALSE(old_code);
  EXPECT_TRUE(old_code.error().is(base::ErrorKind::wrong_code));
  for (const auto& [id, file] : attachments)
    EXPECT_FALSE(v.data.opens(v.data.daily, file.stored)) << id;
}

TEST(Import, AnArchiveMadeByHandWithGnuTarAndAgeImports) {
  codes::testing::TempDir dir;
  codes::CodeKey key = codes::new_code();
  const fs::path staging = dir.path / "s", archives = dir.path / "a";
  fs::create_directories(staging / "records" / "myself");
  fs::create_directories(staging / "files");
  fs::create_directories(archives);
  test_support::write_text(staging / "VAULT.md", "their marker");
  test_support::write_text(staging / "records" / "myself" / (std::string(kIdA) + ".md"),
                           open_vault::test::record_text(kIdA, "By hand"));
  test_support::write_text(staging / "files" / (std::string(kIdA) + ".png"), picture(7, 300));
  // The cd makes the member names relative to the staging folder, such as "records/myself/...".
  // Because whole folders are named, tar also writes members for the folders themselves, which the
  // import has to accept.
  ASSERT_EQ(run("cd " + shell_quote(staging.string()) + " && tar --format=ustar -cf - VAULT.md records files | age -r " +
                codes::code_recipient(key).text() + " -o " + shell_quote((archives / "vault-2026-03-01.tar.age").string())),
            0);
  auto found = find_archives(archives);
  ASSERT_TRUE(found);
  NewFolder n(dir.path);
  FoundArchivesImport import(*found, key);
  auto made = setup::create_vault_from_archives(n.folder, n.daily, n.paper, import, n.clock);
  ASSERT_TRUE(made) << base::error_text(made.error());
  auto opened = n.open(n.daily);
  ASSERT_TRUE(opened && opened->vault.is_loaded());
  EXPECT_EQ(text_of(opened->vault.loaded->files, "records/myself/" + std::string(kIdA) + ".md"),
            open_vault::test::record_text(kIdA, "By hand"));
  // The entry keeps the archive's name and extension, whatever name the encrypted file has in the
  // new folder.
  EXPECT_EQ(opened->vault.loaded->attachments.at(std::string(kIdA)).entry.view(), "files/" + std::string(kIdA) + ".png");
  EXPECT_EQ(opened->status().records, 1u);
}

TEST(Import, CompartmentsMergeInKindOrderAndTheFirstAttachmentOfAnIdStays) {
  codes::testing::TempDir dir;
  codes::CodeKey key = codes::new_code();
  const fs::path archives = dir.path / "a";
  fs::create_directories(archives);
  // Builds one archive of the given kind from (path, content) pairs. The members are listed one by
  // one, so they stand in the archive in the order given and without folder members. The lambda
  // must return nothing, since a fatal assertion leaves by a plain return.
  auto make = [&](std::string_view kind, const std::vector<std::pair<std::string, std::string>>& files) {
    const fs::path staging = dir.path / ("s-" + std::string(kind));
    std::string names;
    for (const auto& [path, content] : files) {
      // For a top-level name such as "COMPARTMENT.md" the parent is the staging folder itself, so
      // this creates that folder too.
      fs::create_directories((staging / path).parent_path());
      test_support::write_text(staging / path, content);
      // Each name brings its own leading space, which separates it from the "-" before it. The
      // names are not quoted, so the paths given here must hold no spaces or shell characters.
      names += " " + path;
    }
    ASSERT_EQ(run("cd " + shell_quote(staging.string()) + " && tar --format=ustar -cf -" + names + " | age -r " +
                  codes::code_recipient(key).text() + " -o " +
                  shell_quote((archives / (std::string(kind) + "-2020-01-01.tar.age")).string())),
              0);
  };
  const std::string rec = "records/myself/" + std::string(kIdA) + ".md";
  // The c3 archive is made before c1, so creation order would favour the wrong picture. Both carry
  // a marker and a log under the same paths with different bytes, which would clash if they were
  // merged unmapped.
  make("c3", {{"COMPARTMENT.md", "3"}, {"audit/log.jsonl", "{\"c\":3}\n"}, {"files/" + std::string(kIdA) + ".png", "third"}});
  make("c1", {{"COMPARTMENT.md", "1"}, {"audit/log.jsonl", "{\"c\":1}\n"}, {rec, open_vault::test::record_text(kIdA, "A")},
              {"files/" + std::string(kIdA) + ".jpg", "first"}});
  auto found = find_archives(archives);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 2u);
  NewFolder n(dir.path);
  FoundArchivesImport import(*found, key);
  auto made = setup::create_vault_from_archives(n.folder, n.daily, n.paper, import, n.clock);
  ASSERT_TRUE(made) << base::error_text(made.error());
  auto opened = n.open(n.daily);
  ASSERT_TRUE(opened && opened->vault.is_loaded());
  const auto& files = opened->vault.loaded->files;
  EXPECT_EQ(text_of(files, "audit/c1.jsonl"), "{\"c\":1}\n");
  EXPECT_EQ(text_of(files, "audit/c3.jsonl"), "{\"c\":3}\n");
  EXPECT_FALSE(files.contains("COMPARTMENT.md"));
  const std::string log = text_of(files, "audit/log.jsonl");
  // Neither archive brings a main log, as theirs went to audit/c1.jsonl and audit/c3.jsonl, so
  // this log starts with the import's entry.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);  // the import's line alone
  EXPECT_NE(log.find("\"action\":\"import\""), std::string::npos);
  const auto& attachment = opened->vault.loaded->attachments.at(std::string(kIdA));
  // The same id came as .jpg in c1 and as .png in c3. The id alone decides, so c1's file wins and
  // the other extension does not make it a second attachment.
  EXPECT_EQ(attachment.entry.view(), "files/" + std::string(kIdA) + ".jpg");
  auto bytes = opened->vault.store->read_attachment(attachment);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(base::as_text(*bytes)), "first");
  // Counts the files on disk, not the map's entries: a stored but unlisted copy of c3's picture
  // would show up here.
  EXPECT_EQ(std::distance(fs::directory_iterator(n.folder / "files"), fs::directory_iterator()), 1);
}

// An attachment that cannot be stored, or a commit that fails: the chosen
// folder is left as it was (here: not there at all), and the retry succeeds.
TEST(Import, AFailedImportLeavesTheFolderAsItWasAndCanBeRetried) {
  FilledVault v;
  const fs::path out = v.data.dir.path / "out";
  ASSERT_TRUE(export_vault_archive(v.parts(), out));
  auto found = find_archives(out);
  ASSERT_TRUE(found);

  // The n-th call of an operation fails, counted from 1. The numbers rest on the archive's two
  // attachments: writes 1 and 2 are theirs and write 3 is the vault file's, while rename 3 follows
  // their two renames. Another picture in FilledVault would shift them.
  struct Case {
    const char* label;
    vault::FsOp op;
    std::size_t nth;
  } cases[] = {{"the second attachment's file", vault::FsOp::write, 2},
               {"the vault file's save", vault::FsOp::write, 3},
               {"the previous copy's move", vault::FsOp::rename, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case has a folder of its own, so leftovers of one cannot affect the next.
    NewFolder n(v.data.dir.path / c.label);
    auto faults = std::make_shared<vault::FaultFileSystem>(std::make_shared<vault::RealFileSystem>());
    faults->fail_call(c.op, c.nth, std::make_error_code(std::errc::no_space_on_device));
    // The faults reach only the import: the set-up is not handed this file system, so its own
    // writes do not count towards nth.
    FoundArchivesImport failing(*found, v.data.daily.key, faults);
    auto made = setup::create_vault_from_archives(n.folder, n.daily, n.paper, failing, n.clock);
    ASSERT_FALSE(made);
    // An uncertain save is the one failure after which the import does not remove what it added,
    // so the check for an absent folder holds only for other errors.
    EXPECT_FALSE(made.error().is(base::ErrorKind::save_uncertain)) << base::error_text(made.error());
    EXPECT_FALSE(fs::exists(n.folder.parent_path())) << base::error_text(made.error());

    // The retry uses the same folder and codes with the real file system; anything left by the
    // failed attempt would be in its way.
    FoundArchivesImport retry(*found, v.data.daily.key);
    auto again = setup::create_vault_from_archives(n.folder, n.daily, n.paper, retry, n.clock);
    ASSERT_TRUE(again) << base::error_text(again.error());
    auto opened = n.open(n.daily);
    ASSERT_TRUE(opened && opened->vault.is_loaded());
    EXPECT_EQ(opened->vault.loaded->attachments.size(), 2u);
  }
}

// A member with an unsafe path after a picture: the import refuses the
// archive and takes back the picture it had already stored.
TEST(Import, AHostileArchiveWritesNothing) {
  codes::testing::TempDir dir;
  codes::CodeKey key = codes::new_code();
  const fs::path staging = dir.path / "s", archives = dir.path / "a";
  fs::create_directories(staging / "files");
  fs::create_directories(archives);
  test_support::write_text(staging / "VAULT.md", "m");
  test_support::write_text(staging / "files" / (std::string(kIdA) + ".png"), "picture");
  test_support::write_text(staging / "evil", "x");
  // The transform renames only the member "evil" to "../evil", and -P stops tar from stripping the
  // leading "../". It is named last, so the picture has been stored by the time the import meets
  // the unsafe path.
  ASSERT_EQ(run("cd " + shell_quote(staging.string()) + " && tar --format=ustar -P --transform='s,^evil$,../evil,' " +
                "-cf - VAULT.md files evil | age -r " + codes::code_recipient(key).text() + " -o " +
                shell_quote((archives / "vault-2026-03-01.tar.age").string())),
            0);
  auto found = find_archives(archives);
  ASSERT_TRUE(found);
  NewFolder n(dir.path);
  // Straight to the import (the set-up's check would refuse it first).
  ASSERT_TRUE(setup::create_vault_folder(n.folder, n.daily, n.paper));
  auto imported = import_archives(n.folder, n.daily, *found, key, n.clock);
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().reason, "an entry has an unsafe path");
  // The exact set matters: a leftover "files" folder or lock file would appear as a further name.
  EXPECT_EQ(open_vault::test::names_in_folder(n.folder),
            (std::set<std::string>{"READ-ME-FIRST.txt", "vault.tar.age"}));
  // From "new/data", the member "../evil" would land at "new/evil".
  EXPECT_FALSE(fs::exists(dir.path / "new" / "evil"));
}

}  // namespace
}  // namespace quen::exchange
