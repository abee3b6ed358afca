/*
 * Makes a real backup set, then damages it or changes the code or the clock, and checks the
 * problem texts that a test of it reports. Tests that go through retest look the set up in the
 * vault's list and record the outcome, so they also check the list and the log. Others call
 * test_restore_set directly, to pass their own key or a vault to compare with, and nothing is
 * recorded. Expected names and log lines rely on the fixture's clock standing at
 * 2026-01-31T12:00:00Z until a test moves it.
 */
#include "core/backup/test_restore.h"

#include <gtest/gtest.h>

#include "core/backup/backup_results.h"
#include "core/backup/backup_test_util.h"

namespace quen::backup {
namespace {

using namespace test;
using base::ErrorKind;

class RestoreTest : public BackupFixture {
 protected:
  base::Result<BackupTest> retest(const std::string& name, std::optional<codes::CodeKey> code = std::nullopt) {
    return test_backup_set(parts(), root().string(), name, std::move(code));
  }
  // Builds the expected log line, for example "- 2026-01-31T12:00:00Z OK restore-test place=/b
  // set=2026-01-31 records: 3" and a line feed when root is /b.
  std::string line(std::string_view tested, std::string_view verdict, std::string_view name, std::string_view rest) {
    return "- " + std::string(tested) + " " + std::string(verdict) + " restore-test place=" + root().string() +
           " set=" + std::string(name) + " records: " + std::string(rest) + "\n";
  }
};

TEST_F(RestoreTest, AJustMadeSetPassesAndIsLogged) {
  // Making a set already tests it once, so one log line exists before any retest.
  BackupTest made = make_ok();
  EXPECT_EQ(log(), line("2026-01-31T12:00:00Z", "OK", "2026-01-31", "3"));
  // A retest a day later replaces the record in place, keeps `made` and
  // appends one line.
  make_ok();  // 2026-01-31-2, after it in the list
  // Moving the clock tells the two times apart: tested becomes the new time, while made must stay
  // at noon the day before.
  data.clock->set(open_vault::test::at("2026-02-01T10:30:00Z"));
  auto again = retest(made.name);
  ASSERT_TRUE(again) << base::error_text(again.error());
  EXPECT_EQ(*again, (BackupTest{root().string(), "2026-01-31", {}, true}));
  const List l = list();
  ASSERT_EQ(l.places.size(), 1u);
  ASSERT_EQ(l.places[0].sets.size(), 2u);
  EXPECT_EQ(l.places[0].sets[0], (SetRecord{"2026-01-31", "2026-01-31T12:00:00Z", "2026-02-01T10:30:00Z", true, {}}));
  EXPECT_EQ(l.places[0].sets[1].name, "2026-01-31-2");
  EXPECT_EQ(log(), line("2026-01-31T12:00:00Z", "OK", "2026-01-31", "3") +
                       line("2026-01-31T12:00:00Z", "OK", "2026-01-31-2", "3") +
                       line("2026-02-01T10:30:00Z", "OK", "2026-01-31", "3"));
  const std::string audit = vault_text("audit/log.jsonl");
  EXPECT_NE(audit.find("\"action\":\"restore-test\",\"id\":null,\"source\":null,\"before\":null,\"after\":null,"
                       "\"history\":null"),
            std::string::npos);
}

TEST_F(RestoreTest, AFlippedByteIsAChangeAndNothingOpened) {
  BackupTest made = make_ok();
  const fs::path file = root() / made.name / "vault.tar.age";
  auto bytes = test_support::read_bytes(file);
  bytes[bytes.size() / 2] ^= 0x01;
  test_support::write_bytes(file, bytes);
  auto tested = retest(made.name);
  ASSERT_TRUE(tested);
  EXPECT_FALSE(tested->passed);
  EXPECT_EQ(tested->problems, std::vector<std::string>{"vault.tar.age has changed"});
  EXPECT_EQ(tested->name, made.name);  // the folder keeps its name
  EXPECT_TRUE(fs::exists(root() / made.name));
  EXPECT_TRUE(
      log().ends_with(line("2026-01-31T12:00:00Z", "FAIL", made.name, "none opened; vault.tar.age has changed")));
  EXPECT_EQ(list().places[0].sets[0].problems, tested->problems);
  EXPECT_FALSE(list().places[0].sets[0].passed);
}

TEST_F(RestoreTest, ProblemsOfTheFilesOfASet) {
  BackupTest made = make_ok();
  const fs::path set = root() / made.name;
  const auto copies = names_in(root() / "files");
  ASSERT_EQ(copies.size(), 2u);
  const std::string first_copy = *copies.begin();
  // A SHA-256 digest is 64 hex digits, so the start of the file name is the digest that leads to
  // the manifest's name for this copy.
  const std::string digest = first_copy.substr(0, 64);
  auto manifest = read_manifest(test_support::read_bytes(set / "backup.json"));
  ASSERT_TRUE(manifest);
  std::string subject;
  for (const auto& a : manifest->attachments) {
    if (a.sha256 == digest) subject = "files/" + a.file;
  }
  ASSERT_FALSE(subject.empty());

  // An attachment copy gone: its subject is missing, the count still given.
  fs::rename(root() / "files" / first_copy, data.dir.path / "aside");
  // The vault file is tested before the attachments and apart from them, so its three records are
  // counted although a copy is gone.
  TestOutcome outcome = test_restore_set(*data.faults, set, root(), data.daily.key, nullptr);
  EXPECT_EQ(outcome.records, std::optional<std::uint64_t>(3));
  EXPECT_EQ(outcome.problems, std::vector<std::string>{subject + " is missing"});
  // An attachment copy that holds something else.
  test_support::write_text(root() / "files" / first_copy, "other bytes");
  outcome = test_restore_set(*data.faults, set, root(), data.daily.key, nullptr);
  EXPECT_EQ(outcome.problems, std::vector<std::string>{subject + " has changed"});
  fs::rename(data.dir.path / "aside", root() / "files" / first_copy);
  // A code that is not among the recipients.
  outcome = test_restore_set(*data.faults, set, root(), data.other.key, nullptr);
  EXPECT_FALSE(outcome.records);
  const std::string other_code = " does not open with the code in use. An older backup may need your PAPER code.";
  // One problem for the vault file and one for each of the two copies: a file that does not open
  // does not stop the test of the next.
  ASSERT_EQ(outcome.problems.size(), 3u);
  EXPECT_EQ(outcome.problems[0], "vault.tar.age" + other_code);
  EXPECT_EQ(outcome.problems[1].substr(0, 6), "files/");
  EXPECT_TRUE(outcome.problems[1].ends_with(other_code));
  // Compared with a vault that holds more: not the same.
  open_vault::test::add_record(*open, record_id(9), "Later");
  outcome = test_restore_set(*data.faults, set, root(), data.daily.key, &open->vault);
  EXPECT_EQ(outcome.records, std::optional<std::uint64_t>(3));
  EXPECT_EQ(outcome.problems, std::vector<std::string>{"vault.tar.age does not hold the same as your records"});
  // The page and unlock.age are checked for presence only.
  fs::remove(set / "READ-ME-FIRST.txt");
  // Without a vault to compare with, the record added above no longer matters and the missing page
  // is the one problem left.
  outcome = test_restore_set(*data.faults, set, root(), data.daily.key, nullptr);
  EXPECT_EQ(outcome.problems, std::vector<std::string>{"READ-ME-FIRST.txt is missing"});
}

TEST_F(RestoreTest, ManifestProblemsAreOneProblem) {
  BackupTest made = make_ok();
  const fs::path set = root() / made.name;
  // The files still in the folder are not looked at: once the manifest is refused the test ends,
  // which leaves a single problem.
  test_support::write_text(set / "backup.json", R"({"format": 1, "made": "x", "files": [], "attachments": []})");
  auto outcome = test_restore_set(*data.faults, set, root(), data.daily.key, nullptr);
  EXPECT_EQ(outcome.problems,
            std::vector<std::string>{"backup.json is damaged: an earlier build of Quenmarrow made it, with one file "
                                     "per compartment, and this one cannot open it"});
  fs::remove(set / "backup.json");
  // The set is found through the list in the vault, not by looking in the folder, so a set without
  // its manifest is still tested and its failure recorded.
  auto tested = retest(made.name);
  ASSERT_TRUE(tested);
  ASSERT_EQ(tested->problems.size(), 1u);
  EXPECT_EQ(tested->problems[0],
            "backup.json: " + std::make_error_code(std::errc::no_such_file_or_directory).message());
  EXPECT_TRUE(log().ends_with(line("2026-01-31T12:00:00Z", "FAIL", made.name, "none opened; " + tested->problems[0])));
}

TEST_F(RestoreTest, AfterADailyCodeChangeOnlyThePaperCodeOpensAnOldSet) {
  BackupTest made = make_ok();
  // The set on disk keeps the recipients it was encrypted to; changing the vault's code does not
  // rewrite it. The new key therefore fails on the vault file and on each attachment.
  ASSERT_TRUE(open->begin_daily_code_change(codes::code_recipient(data.next.key)));
  ASSERT_TRUE(open->finish_daily_code_change(codes::CodeKey(data.next.key.bytes())));
  auto in_use = retest(made.name);
  ASSERT_TRUE(in_use) << base::error_text(in_use.error());
  EXPECT_FALSE(in_use->passed);
  ASSERT_EQ(in_use->problems.size(), 1u + pictures.size());
  EXPECT_EQ(in_use->problems[0],
            "vault.tar.age does not open with the code in use. An older backup may need your PAPER code.");
  // A code passed in takes the place of the vault's key for this one test, and the set passes
  // without having been changed.
  auto paper = retest(made.name, codes::CodeKey(data.paper.key.bytes()));
  ASSERT_TRUE(paper);
  EXPECT_TRUE(paper->passed) << paper->problems.front();
  EXPECT_TRUE(log().ends_with(line("2026-01-31T12:00:00Z", "OK", made.name, "3")));
}

TEST_F(RestoreTest, UnknownPlacesSetsAndUnsafeNames) {
  BackupTest made = make_ok();
  const std::string log_before = log();
  for (const auto& [folder, name] :
       std::vector<std::pair<std::string, std::string>>{{root().string(), "2026-02-01"},
                                                        {(data.dir.path / "other").string(), made.name},
                                                        {root().string(), "2026-01-31-incomplete"}}) {
    auto r = test_backup_set(parts(), folder, name, std::nullopt);
    ASSERT_FALSE(r) << folder << " " << name;
    EXPECT_EQ(r.error().kind, ErrorKind::not_found);
  }
  // The same place written with a trailing separator is the same place.
  EXPECT_TRUE(test_backup_set(parts(), root().string() + "/", made.name, std::nullopt));
  // A list brought in from elsewhere could name "../x": never joined.
  List l = list();
  l.places[0].sets.push_back(SetRecord{"../outside", "m", "m", true, {}});
  // The folder exists, so the refusal must come from the name and not from a failed read.
  fs::create_directories(root() / ".." / "outside");
  open_vault::test::commit(*open, "settings", [&](vault::Transaction& tx) {
    return vault::stage_write(tx, "app/backups.json", base::secure_copy(backup_list_text(l)));
  });
  auto unsafe = retest("../outside");
  ASSERT_FALSE(unsafe);
  EXPECT_EQ(unsafe.error().kind, ErrorKind::not_found);
  // A damaged list is answered and nothing recorded.
  open_vault::test::commit(*open, "settings", [&](vault::Transaction& tx) {
    // A lone bracket is not complete JSON, so reading the list fails before any set is looked up
    // or tested.
    return vault::stage_write(tx, "app/backups.json", base::secure_copy(std::string_view("[")));
  });
  const std::string log_now = log();
  auto damaged = retest(made.name);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().kind, ErrorKind::damaged);
  EXPECT_EQ(damaged.error().file, "app/backups.json");
  EXPECT_EQ(log(), log_now);
}

TEST_F(RestoreTest, AppendingToTheLog) {
  // A transaction over empty maps is enough here, with no vault: the first append has to start the
  // log and the second has to keep the first line.
  vault::FileMap files;
  vault::AttachmentMap attachments;
  vault::Transaction tx(files, attachments);
  ASSERT_TRUE(append_restore_test_log(tx, "- one"));
  ASSERT_TRUE(append_restore_test_log(tx, "- two"));
  auto staged = vault::read_staged(tx, "recovery/restore-test-log.md");
  ASSERT_TRUE(staged);
  EXPECT_EQ(std::string(staged->begin(), staged->end()), "- one\n- two\n");
  // The byte FF cannot occur in UTF-8, so the line shows U+FFFD instead, which is the bytes EF BF
  // BD. Without a count the line says "none opened", and the problems follow, joined with
  // semicolons.
  SetRecord set{"2026-01-31", "m", "2026-01-31T12:00:00Z", false, {"a", "b"}};
  EXPECT_EQ(restore_test_log_line(std::string("/x/\xff/Quenmarrow backup"), set, std::nullopt),
            "- 2026-01-31T12:00:00Z FAIL restore-test place=/x/\xEF\xBF\xBD/Quenmarrow backup set=2026-01-31 "
            "records: none opened; a; b");
}

}  // namespace
}  // namespace quen::backup
