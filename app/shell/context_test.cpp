/*
 * Pins the constants that generate_context returns to literal copies written out here: identity,
 * policy text and command permissions. Each test builds its own context, and the permissions are
 * compared with kPermitted, a second list, so a change to the granted commands has to be made in
 * both places. The last test then asks Capability::allows about the same names and about names
 * that must be refused.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/shell/context.h"

namespace quen::shell {
namespace {

using namespace std::string_view_literals;

TEST(Context, Identity) {
  const Context context = generate_context();
  EXPECT_EQ(context.identity.product_name, "Quenmarrow");
  EXPECT_EQ(context.identity.version_text, "0.1.3");
  EXPECT_EQ(context.identity.version, (SemanticVersion{0, 1, 3, "", ""}));
  EXPECT_EQ(context.identity.identifier, "app.quenmarrow.desktop");
  EXPECT_TRUE(context.identity.configured_windows.empty());
}

TEST(Context, PolicyIsTheTenDirectivesInOrder) {
  const Context context = generate_context();
  EXPECT_EQ(context.policy.header(),
            "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
            "img-src 'self' blob: data:; connect-src ipc: ipc://localhost; base-uri 'none'; form-action 'none'; "
            "frame-src 'none'; object-src 'none'");
  const std::vector<std::string> extra = {"'sha256-A'", "'nonce-B'"};
  const std::string with = context.policy.header(extra);
  // The text searched for runs from the end of the directive before script-src to the end of
  // style-src, which shows that the extra sources land after 'self' in script-src and that
  // style-src gains none.
  EXPECT_NE(with.find("; script-src 'self' 'sha256-A' 'nonce-B'; style-src 'self' 'unsafe-inline'; "), std::string::npos)
      << with;
}

// The permitted names as the application's design lists them.
const std::vector<std::string> kPermitted = {
    "add_picture", "attention", "backup_status", "begin_setup", "cancel_setup", "changes", "check_archive",
    "choose_folder", "create", "export_archive", "find_backups", "finish_run", "finish_setup", "forget_archive",
    "history", "lock", "make_backup", "open_without_password", "photo", "picture", "pictures",
    "plugin:event|listen", "plugin:event|unlisten", "procedure", "procedures", "read_me_language", "recent",
    "record", "records", "remove", "remove_password", "remove_picture", "restart_run", "restore_backup",
    "save_settings", "search", "session", "set_appearance", "set_home_layout", "set_language", "set_password",
    "settings", "start_over", "suggest_folder", "suggest_password", "supersede", "test_backup", "tick", "timeline",
    "unlock", "unlock_with_password", "update", "use_existing", "use_previous_copy", "vault", "verify", "version",
    "write_read_me"};

TEST(Context, CapabilityGrantsTheFiftyEightNamesToTheMainWindowOnly) {
  const Capability capability = generate_context().capability;
  EXPECT_EQ(capability.identifier, "quenmarrow-app");
  EXPECT_EQ(capability.description,
            "The Quenmarrow window: the screens, the named commands they may call, and the idle lock.");
  EXPECT_EQ(capability.windows, std::vector<std::string>{"main"});
  EXPECT_EQ(capability.context, CapabilityContext::local);
  EXPECT_EQ(capability.permissions.size(), 58u);
  // allows uses a binary search and is only right for sorted names; sorting also puts equal names
  // side by side, so adjacent_find below detects any duplicate.
  EXPECT_TRUE(std::is_sorted(capability.permissions.begin(), capability.permissions.end()));
  EXPECT_EQ(std::adjacent_find(capability.permissions.begin(), capability.permissions.end()),
            capability.permissions.end());
  EXPECT_EQ(capability.permissions, kPermitted);
  // The application's own commands are all but the runtime's two event commands.
  const auto own = std::count_if(capability.permissions.begin(), capability.permissions.end(),
                                 [](const std::string& n) { return !n.starts_with("plugin:"); });
  // 58 granted names less the two that begin with "plugin:".
  EXPECT_EQ(own, 56);
}

TEST(Context, AllowsMatchesNamesByteForByte) {
  const Capability capability = generate_context().capability;
  for (const std::string& name : kPermitted) EXPECT_TRUE(capability.allows(name)) << name;
  // "lock\0"sv keeps its zero byte and is five bytes long; as a plain C string it would end at the
  // zero and equal the permitted "lock". "unlock_with" is only the start of a permitted name, and
  // "Lock" differs in case alone.
  for (const std::string_view name : std::initializer_list<std::string_view>{"", "Lock", "lock ", " lock", "lock\0"sv, "unlock_with", "plugin:event|emit", "plugin:window|close",
        "plugin:webview|create", "plugin:path|resolve", "plugin:app|version", "dispatch_command", "write_read_me\n"})
    EXPECT_FALSE(capability.allows(name)) << ::testing::PrintToString(std::string(name));
}

}  // namespace
}  // namespace quen::shell
