/*
 * Builds the one fixed description of the application: generate_context parses the built-in
 * version and bundles it with the content security policy, the command permissions and the
 * embedded page files. Policy::header turns the directives into header text, and
 * Capability::allows answers whether a command is granted. The list and the lookup are tied by
 * order: allows searches by halving, so permitted_commands has to give its names in byte order.
 */
#include "app/shell/context.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quen::shell {
namespace {

constexpr std::string_view kVersion = "0.1.3";

// The page's command client calls these named commands; the last two of the
// runtime's own let the page subscribe to and unsubscribe from events. No
// other runtime command (windows, web views, paths, menus) is granted.
const std::vector<std::string>& permitted_commands() {
  // Keep the names in byte order: '_' comes before the lower-case letters, so set_password
  // precedes settings, and a shorter name precedes one it begins, as unlock does
  // unlock_with_password. A misplaced name could be refused although it is listed.
  static const std::vector<std::string> names = {
      "add_picture",      "attention",       "backup_status",        "begin_setup",         "cancel_setup",
      "changes",          "check_archive",   "choose_folder",        "create",              "export_archive",
      "find_backups",     "finish_run",      "finish_setup",         "forget_archive",      "history",
      "lock",             "make_backup",     "open_without_password", "photo",              "picture",
      "pictures",         "plugin:event|listen", "plugin:event|unlisten", "procedure",      "procedures",
      "read_me_language", "recent",          "record",               "records",             "remove",
      "remove_password",  "remove_picture",  "restart_run",          "restore_backup",      "save_settings",
      "search",           "session",         "set_appearance",       "set_home_layout",     "set_language",
      "set_password",     "settings",        "start_over",           "suggest_folder",      "suggest_password",
      "supersede",        "test_backup",     "tick",                 "timeline",            "unlock",
      "unlock_with_password", "update",      "use_existing",         "use_previous_copy",   "vault",
      "verify",           "version",         "write_read_me",
  };
  return names;
}

Policy configured_policy() {
  // default-src 'none' blocks the kinds of loading not listed here, but base-uri and form-action
  // do not fall back to it and need lines of their own.
  return Policy{{
      {"default-src", {"'none'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"font-src", {"'self'"}},
      {"img-src", {"'self'", "blob:", "data:"}},
      // The command transport is the runtime's ipc scheme; no http origin of
      // localhost is listed, which would let the page reach local services.
      {"connect-src", {"ipc:", "ipc://localhost"}},
      {"base-uri", {"'none'"}},
      {"form-action", {"'none'"}},
      {"frame-src", {"'none'"}},
      {"object-src", {"'none'"}},
  }};
}

}  // namespace

std::string Policy::header(std::span<const std::string> extra_script_sources) const {
  std::string text;
  for (const Directive& d : directives) {
    if (!text.empty()) text += "; ";
    text += d.name;
    for (const std::string& s : d.sources) text += " " + s;
    // The extra sources are copied as given, so the caller supplies the single quotes; without a
    // script-src directive they would be dropped.
    if (d.name == "script-src")
      for (const std::string& s : extra_script_sources) text += " " + s;
  }
  return text;
}

bool Capability::allows(std::string_view command) const {
  return std::binary_search(permissions.begin(), permissions.end(), command,
                            [](std::string_view a, std::string_view b) { return a < b; });
}

Context generate_context() {
  auto version = parse_semantic_version(kVersion);
  if (!version) {
    std::fprintf(stderr, "quenmarrow: the built-in version \"%.*s\" is not a semantic version\n",
                 static_cast<int>(kVersion.size()), kVersion.data());
    std::abort();
  }
  // Aggregate members are filled by position, so these values must follow the member order in
  // context.h.
  return Context{
      Identity{"Quenmarrow", std::string(kVersion), std::move(*version), "app.quenmarrow.desktop", {}},
      configured_policy(),
      Capability{"quenmarrow-app",
                 "The Quenmarrow window: the screens, the named commands they may call, and the idle lock.",
                 {"main"},
                 CapabilityContext::local,
                 permitted_commands()},
      PageFileTable::embedded(),
  };
}

}  // namespace quen::shell
