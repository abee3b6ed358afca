/*
 * Checks how errors turn into text and descriptions for a caller. Each test builds VaultError
 * values with the constructors of vault_error.h, then compares what error_text and describe_error
 * make of them: the full English message, the named values, the list of problems and the
 * nothingWritten flag. The first test also ties its cases to the size of the message table, so the
 * two have to grow together. Placeholder filling is tested by itself through fill_template, and
 * again through errors with repeated params or a code the table lacks.
 */
#include "core/base/error_messages.h"

#include <gtest/gtest.h>

namespace quen::base {
namespace {

// Every code of the table with params for each of its placeholders.
TEST(ErrorMessages, EveryCodeFillsItsTemplate) {
  struct Case {
    VaultError error;
    std::string message;
  };
  // Returns a fresh temporary, which the with_param calls need, so a case can write
  // c("noSuchRecord").with_param("id", "X") in one expression.
  auto c = [](std::string_view code) { return coded(code); };
  // The texts are spelled out in full, so a changed wording in the table has to be changed here
  // too. Where an error carries problems, as invalid_error and othersPointHere do, the expected
  // message does not include them.
  const std::vector<Case> cases = {
      {damaged_error("unlock.age", "it holds no code"), "unlock.age is damaged: it holds no code"},
      {wrong_code_error(), "That code does not open your records."},
      {invalid_code_error(), "That does not look like your code. Check it for typing mistakes."},
      {wrong_password_error(), "That password is not right."},
      {password_too_short_error(12), "A password needs at least 12 characters."},
      {folder_not_empty_error(),
       "That folder already holds something. Choose an empty folder, or a new one."},
      {invalid_path_error("a/../b"), "Not a place inside your records: a/../b"},
      {encryption_error("no key"), "Could not encrypt: no key"},
      {already_open_error(), "This data folder is already open in another copy of Quenmarrow."},
      {read_only_error(), "This store is read-only. Nothing was saved."},
      {not_open_error(), "Your records could not be opened. Nothing was saved."},
      {no_recipients_error(), "Your records do not say which codes open them. Nothing was saved."},
      {changed_on_disk_error("vault.tar.age"),
       "Another program changed vault.tar.age after Quenmarrow opened it. Nothing was saved; lock Quenmarrow and "
       "open it again."},
      {read_back_failed_error("vault.tar.age"),
       "vault.tar.age did not read back correctly. Nothing was replaced."},
      {save_uncertain_error("vault.tar.age"),
       "The save of vault.tar.age may not have finished. Lock Quenmarrow and open it again to see what was kept."},
      {invalid_error({"title: is required"}), "The record was not saved because it has problems."},
      {not_found_error(), "Not found."},
      {coded_refusal_error(c("backupInsideData")),
       "A backup has to be somewhere other than the data folder. Nothing was changed."},
      {coded_refusal_error(c("backupNotWhole")),
       "Your records could not be opened, so a backup would not be whole. Older backups were not touched."},
      {coded_refusal_error(c("restoreInsideBackup")),
       "A restored data folder has to be somewhere other than the backup folder. Nothing was changed."},
      {coded_conflict_error(c("alreadyReplaced").with_param("by", "01J0000000000000000000000B")),
       "This record was already replaced by 01J0000000000000000000000B."},
      {coded_refusal_error(c("pictureKind")), "Only JPEG and PNG pictures can be added. Nothing was saved."},
      {coded_refusal_error(c("pictureTooLarge")), "A picture can be at most 20 MB. Nothing was saved."},
      {coded_refusal_error(c("pictureOffInGuided")),
       "Pictures cannot be taken off a record in Guided. Nothing was changed."},
      {coded_conflict_error(c("noSuchPicture")), "This record does not have that picture. Nothing was changed."},
      {coded_refusal_error(c("deleteOnlyInStandard")), "Records can be deleted only in Standard. Nothing was removed."},
      {coded_refusal_error(c("othersPointHere"), {"a"}),
       "Other records point to this one. Change them first; nothing was removed."},
      {coded_conflict_error(c("noSuchRecord").with_param("id", "01J0000000000000000000000A")),
       "No record with id 01J0000000000000000000000A."},
      {coded_conflict_error(c("severalFilesForId").with_param("id", "X")),
       "Several files use the id X; fix that by hand first."},
      {coded_conflict_error(c("recordChanged")),
       "The record changed since you opened it. Nothing was saved; reload to see the new version."},
      {coded_refusal_error(c("noArchive")),
       "That folder holds no archive. It should have a file named like vault-2026-01-31.tar.age."},
      {coded_refusal_error(c("archivesDiffer").with_param("first", "a").with_param("second", "b").with_param("path", "p")),
       "a and b both hold p, with different contents. Nothing was brought in, because choosing one is for you to "
       "decide."},
      {coded_refusal_error(c("archiveNotWhole")),
       "Your records could not be opened, so an archive would not be whole. Nothing was written."},
      {coded_refusal_error(c("archiveThere").with_param("name", "vault-2026-01-31.tar.age")),
       "vault-2026-01-31.tar.age is already there. Nothing was written."},
      {coded_invalid_error(c("carefulStep").with_param_number("step", 3)),
       "Step 3 erases or cancels something. Tick \u201CI understand\u201D first. Nothing was saved."},
      {coded_refusal_error(c("codeCannotChange")),
       "Your records could not be opened, so the code cannot change yet. Nothing was changed."},
      {coded_refusal_error(c("notDamaged")), "Your records are not damaged. Nothing was changed."},
  };
  // A message added to the table without a case here fails at this line, before any text is
  // compared. Only the numbers are compared, so each code should appear in one case: a repeated
  // code could hide a lacking one.
  ASSERT_EQ(cases.size() + 1, std::size(ERROR_MESSAGES));  // io is checked on its own below
  for (const auto& tc : cases) {
    // The code is printed on failure, since the loop would otherwise not tell which of the cases
    // went wrong.
    EXPECT_EQ(error_text(tc.error), tc.message) << error_code(tc.error).code;
    EXPECT_EQ(describe_error(tc.error).message, tc.message);
  }
}

TEST(ErrorMessages, IoNamesTheFileAndTheSystemText) {
  // The system's wording for permission_denied depends on the platform's library, so this test
  // checks the file name in front and not the whole message.
  VaultError e = io_error("vault.tar.age", std::make_error_code(std::errc::permission_denied));
  ErrorDescription d = describe_error(e);
  EXPECT_EQ(d.code, "io");
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the message begins with this prefix.
  EXPECT_EQ(d.message.rfind("vault.tar.age: ", 0), 0u);
  // Something must follow the prefix, or the system's reason was lost.
  EXPECT_GT(d.message.size(), std::string("vault.tar.age: ").size());
  // An assert and not an expect, because the next lines index into values and must not run when it
  // is shorter.
  ASSERT_EQ(d.values.size(), 2u);
  EXPECT_EQ(d.values[0].first, "file");
  EXPECT_EQ(d.values[1].first, "reason");
}

TEST(ErrorMessages, Descriptions) {
  ErrorDescription p = describe_error(password_too_short_error(12));
  ASSERT_EQ(p.values.size(), 1u);
  // The minimum is a number in the error but comes out as decimal text among the named values.
  EXPECT_EQ(p.values[0], (std::pair<std::string, std::string>{"minimum", "12"}));

  // This refusal is expected to list its own message as its single problem, unlike the conflict
  // further down, whose problems stay empty.
  ErrorDescription careful = describe_error(coded_invalid_error(coded("carefulStep").with_param_number("step", 3)));
  ASSERT_EQ(careful.problems.size(), 1u);
  EXPECT_EQ(careful.problems[0], careful.message);

  ErrorDescription inv = describe_error(invalid_error({"one"}));
  EXPECT_EQ(inv.problems, std::vector<std::string>{"one"});
  // The problems of an invalid record travel in their own list and are not repeated as named
  // values.
  EXPECT_TRUE(inv.values.empty());

  ErrorDescription conflict = describe_error(coded_conflict_error(coded("noSuchRecord").with_param("id", "X")));
  EXPECT_TRUE(conflict.problems.empty());
  EXPECT_TRUE(conflict.nothingWritten);

  // The params are added as first, second, path but expected back as first, path, second: the
  // values are ordered by name, not by when they were added.
  ErrorDescription differ = describe_error(
      coded_refusal_error(coded("archivesDiffer").with_param("first", "a").with_param("second", "b").with_param("path", "p")));
  ASSERT_EQ(differ.values.size(), 3u);
  EXPECT_EQ(differ.values[0].first, "first");
  EXPECT_EQ(differ.values[1].first, "path");
  EXPECT_EQ(differ.values[2].first, "second");

  // Of these three file errors only the uncertain save must not claim that nothing was written,
  // since its own text says the save may not have finished.
  EXPECT_FALSE(describe_error(save_uncertain_error("vault.tar.age")).nothingWritten);
  EXPECT_TRUE(describe_error(changed_on_disk_error("vault.tar.age")).nothingWritten);
  EXPECT_TRUE(describe_error(read_back_failed_error("vault.tar.age")).nothingWritten);
}

TEST(ErrorMessages, RepeatedParamKeepsFirstValue) {
  // The message holds both id entries, as with_param does not drop repeats. The description must
  // still give one value, the first, and the text must agree with it: once A has filled the
  // placeholder, none is left for B.
  ErrorDescription d = describe_error(coded_conflict_error(coded("noSuchRecord").with_param("id", "A").with_param("id", "B")));
  ASSERT_EQ(d.values.size(), 1u);
  EXPECT_EQ(d.values[0].second, "A");
  EXPECT_EQ(d.message, "No record with id A.");
}

TEST(FillTemplate, Rules) {
  struct Case {
    std::string templ;
    std::vector<ErrorParam> params;
    std::string expected;
  };
  // Params are applied one after another in list order. In the fourth case {a} becomes {b}, giving
  // "{b}|{b}", and then b fills both for "y|y". In the fifth the inserted {a}{a} stays as it is;
  // scanning it again for a would never end.
  const std::vector<Case> cases = {
      {"{a} and {a}", {{"a", "x"}}, "x and x"},
      {"{missing} stays", {}, "{missing} stays"},
      {"none", {{"a", "x"}}, "none"},
      {"{a}|{b}", {{"a", "{b}"}, {"b", "y"}}, "y|y"},       // a later param fills an earlier value
      {"{a}", {{"a", "{a}{a}"}}, "{a}{a}"},                  // a value is not rescanned for itself
      {"[{a}]", {{"a", ""}}, "[]"},
  };
  for (const auto& tc : cases) EXPECT_EQ(fill_template(tc.templ, tc.params), tc.expected) << tc.templ;
}

TEST(ErrorMessages, UnknownCodeIsItsOwnTemplate) {
  // No table entry has this code, so the code itself serves as the template and its {id} is filled
  // with 7. An unlisted code thus still gives a readable text and not an empty one.
  VaultError e = coded_conflict_error(coded("some{id}Code").with_param("id", "7"));
  EXPECT_EQ(error_text(e), "some7Code");
}

}  // namespace
}  // namespace quen::base
