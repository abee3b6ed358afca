/*
 * Checks the folder rules against made-up environments, and the variable access against the real
 * process. The table-driven test feeds fake() into resolve_profile_folder and compares either the
 * path or the kind of result. The last two tests change real process variables, so they unset the
 * ones they leave behind and must not run beside threads that read the environment.
 */
#include "app/shell/startup_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace quen::shell {
namespace {

constexpr std::string_view kId = "app.quenmarrow.desktop";

// Both lambdas capture copies, so the returned Environment stays usable after the arguments are
// gone. A name missing from the map reads as not set, while a name mapped to "" reads as set but
// empty.
Environment fake(std::map<std::string, std::string> variables, std::optional<std::string> database_home) {
  Environment environment;
  environment.variable = [variables](const char* name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  environment.password_home = [database_home] { return database_home; };
  return environment;
}

TEST(ProfileFolder, Resolution) {
  struct Case {
    std::map<std::string, std::string> variables;
    std::optional<std::string> database_home;
    std::string expected;  // empty with `fails`
    bool fails = false;
  };
  // The rows go down the order of precedence. A relative or empty XDG_CONFIG_HOME must fall to
  // HOME, and an empty HOME to the database home; only when that is missing too does the lookup
  // fail.
  const Case cases[] = {
      {{{"QUENMARROW_PROFILE", "/p/q"}, {"XDG_CONFIG_HOME", "/x"}}, "/h", "/p/q"},
      {{{"QUENMARROW_PROFILE", "relative/./p/"}}, std::nullopt, "relative/./p/"},
      {{{"QUENMARROW_PROFILE", ""}, {"HOME", "/home/u"}}, "/h", ""},
      {{{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/home/u"}}, "/h", "/x/cfg/app.quenmarrow.desktop"},
      {{{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}}, "/h", "/home/u/.config/app.quenmarrow.desktop"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/h", "/home/u/.config/app.quenmarrow.desktop"},
      {{{"HOME", "/home/u"}}, "/h", "/home/u/.config/app.quenmarrow.desktop"},
      {{{"HOME", ""}}, "/db/u", "/db/u/.config/app.quenmarrow.desktop"},
      {{{"XDG_CONFIG_HOME", "rel"}}, "/db/u", "/db/u/.config/app.quenmarrow.desktop"},
      {{}, "/db/u", "/db/u/.config/app.quenmarrow.desktop"},
      {{}, std::nullopt, "", true},
      {{{"XDG_CONFIG_HOME", "rel"}, {"HOME", ""}}, std::nullopt, "", true},
  };
  for (const Case& c : cases) {
    const auto got = resolve_profile_folder(fake(c.variables, c.database_home), kId);
    if (c.fails) {
      // This has to be an ASSERT: std::get on the next line throws when the variant holds the
      // path.
      ASSERT_TRUE(std::holds_alternative<std::string>(got));
      EXPECT_FALSE(std::get<std::string>(got).empty());
    } else {
      ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(got)) << c.expected;
      // native() compares the exact spelling. Path equality goes element by element and would miss
      // a change in repeated separators.
      EXPECT_EQ(std::get<std::filesystem::path>(got).native(), c.expected);
    }
  }
  EXPECT_EQ(setup_failure_text("no folder"), "Failed to setup app: no folder");
}

TEST(ProfileFolder, DataOverrideIsPresentEvenWhenEmpty) {
  EXPECT_EQ(data_folder_override(fake({}, "/h")), std::nullopt);
  // An optional holding an empty path differs from nullopt, so this fails if an empty value is
  // treated as not set.
  EXPECT_EQ(data_folder_override(fake({{"QUENMARROW_DATA", ""}}, "/h")), std::filesystem::path());
  EXPECT_EQ(data_folder_override(fake({{"QUENMARROW_DATA", "/d"}}, "/h")), std::filesystem::path("/d"));
}

TEST(ProfileFolder, ProcessEnvironmentReadsTheRealOne) {
  setenv("QUENMARROW_TEST_SET_EMPTY", "", 1);
  // Clears a value that may have been inherited from the shell running the test.
  unsetenv("QUENMARROW_TEST_UNSET");
  const Environment environment = process_environment();
  EXPECT_EQ(environment.variable("QUENMARROW_TEST_SET_EMPTY"), std::string());
  EXPECT_EQ(environment.variable("QUENMARROW_TEST_UNSET"), std::nullopt);
  unsetenv("QUENMARROW_TEST_SET_EMPTY");
}

TEST(InspectorVariables, AreRemoved) {
  setenv("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9222", 1);
  setenv("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:9223", 1);
  // A third name with the same prefix shows that removal goes by exact name.
  setenv("WEBKIT_INSPECTOR_OTHER", "kept", 1);
  remove_inspector_variables();
  EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_SERVER"), nullptr);
  EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_HTTP_SERVER"), nullptr);
  ASSERT_NE(std::getenv("WEBKIT_INSPECTOR_OTHER"), nullptr);
  unsetenv("WEBKIT_INSPECTOR_OTHER");
  remove_inspector_variables();  // nothing to remove is fine
}

}  // namespace
}  // namespace quen::shell
