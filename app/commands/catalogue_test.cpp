/*
 * Pins the command table to fixed expectations: names and order, the number of commands under each
 * session rule, what the tasks take from the shell, the secret arguments, and a body in each row.
 * The last test sends names that are not in the table through the harness and expects the
 * not-found text with no worker started. A changed row in the catalogue may therefore need a
 * matching change here.
 */
#include "app/commands/catalogue.h"

#include <gtest/gtest.h>

#include <map>

#include "app/commands/testing/command_harness.h"

namespace quen::commands {
namespace {

using testing::CommandHarness;

// Kept apart from the catalogue, so that a moved or renamed row shows as a mismatch at its index.
const std::vector<std::string_view> kNames = {
    "session",         "unlock",           "lock",           "unlock_with_password", "open_without_password",
    "suggest_folder",  "choose_folder",    "suggest_password", "begin_setup",        "read_me_language",
    "write_read_me",   "finish_setup",     "cancel_setup",   "use_existing",         "start_over",
    "set_appearance",  "set_language",     "set_home_layout", "set_password",        "remove_password",
    "backup_status",   "make_backup",      "test_backup",    "find_backups",         "restore_backup",
    "export_archive",  "check_archive",    "forget_archive", "attention",            "vault",
    "use_previous_copy", "record",         "records",        "history",              "changes",
    "version",         "search",           "verify",         "update",               "create",
    "remove",          "supersede",        "pictures",       "picture",              "photo",
    "add_picture",     "remove_picture",   "procedures",     "procedure",            "tick",
    "finish_run",      "restart_run",      "timeline",       "recent",               "settings",
    "save_settings"};

TEST(Catalogue, HoldsThe56NamesInThePageClientsOrder) {
  const auto& catalogue = command_catalogue();
  // ASSERT ends the test on a wrong size, because the loop below uses positions in kNames as
  // indexes into the catalogue and would read past the end of a shorter one.
  ASSERT_EQ(catalogue.size(), 56u);
  ASSERT_EQ(kNames.size(), 56u);
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    EXPECT_EQ(catalogue[i].name, kNames[i]) << i;
    // Compares addresses, so the lookup must reach this very row. It also fails for a name outside
    // the length limits of find_command.
    EXPECT_EQ(find_command(kNames[i]), &catalogue[i]);
  }
}

TEST(Catalogue, CountsBySessionRule) {
  std::map<SessionRule, int> counts;
  for (const CommandEntry& entry : command_catalogue()) ++counts[entry.rule];
  // The six counts add up to 56, so no command is left out of them.
  EXPECT_EQ(counts[SessionRule::vault], 32);
  EXPECT_EQ(counts[SessionRule::session], 4);
  EXPECT_EQ(counts[SessionRule::idle_check], 1);
  EXPECT_EQ(counts[SessionRule::opens], 4);
  EXPECT_EQ(counts[SessionRule::ends], 1);
  EXPECT_EQ(counts[SessionRule::none], 14);
}

TEST(Catalogue, WhatEachTaskTakesFromTheShell) {
  std::map<Takes, std::vector<std::string_view>> takes;
  for (const CommandEntry& entry : command_catalogue()) takes[entry.takes].push_back(entry.name);
  // The 52 here and the two names in each list below make 56. The lists keep the order of the
  // table, as the loop visits it from start to end.
  EXPECT_EQ(takes[Takes::state].size(), 52u);
  EXPECT_EQ(takes[Takes::app], (std::vector<std::string_view>{"suggest_folder", "choose_folder"}));
  EXPECT_EQ(takes[Takes::nothing], (std::vector<std::string_view>{"suggest_password", "find_backups"}));
}

TEST(Catalogue, TheSevenSecretArguments) {
  std::vector<std::string> secret;
  for (const CommandEntry& entry : command_catalogue()) {
    for (const ArgumentSpec& spec : entry.arguments) {
      if (spec.secret) secret.push_back(std::string(entry.name) + "." + std::string(spec.key));
    }
  }
  // A secret flag that is lost or added changes this list, which is ordered by row and then by
  // argument.
  EXPECT_EQ(secret, (std::vector<std::string>{"unlock.code", "unlock_with_password.password", "begin_setup.password",
                                              "finish_setup.typed", "set_password.password", "test_backup.code",
                                              "check_archive.code"}));
}

TEST(Catalogue, EveryCommandHasItsBody) {
  // The task calls entry.body without a null check, so each row must have one.
  for (const CommandEntry& entry : command_catalogue()) EXPECT_NE(entry.body, nullptr) << entry.name;
}

TEST(Dispatch, NamesOutsideTheCatalogueRunNothingAndAreNotFound) {
  CommandHarness harness;
  // The names miss in different ways: other case, one byte too many as in "lock_" and "records ",
  // too short as in "abc", "tic" and the empty name, or one byte over the longest length.
  for (std::string_view name : {"Session", "SESSION", "lock_", "unknown", "abc", "open_without_password_",
                                "", "tic", "records "}) {
    EXPECT_EQ(find_command(name), nullptr) << name;
    Answer answer = harness.call(name);
    EXPECT_EQ(answer.form, Answer::Form::text) << name;
    EXPECT_EQ(answer.view(), "Command " + std::string(name) + " not found");
  }
  EXPECT_EQ(std::string_view("open_without_password_").size(), 22u);
  // The pool has no thread before its first task, so 0 shows that none of these names got as far
  // as submit.
  EXPECT_EQ(harness.dispatcher().workers(), 0u) << "no task was started";
}

}  // namespace
}  // namespace quen::commands
