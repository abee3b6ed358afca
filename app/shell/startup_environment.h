#pragma once
// What start-up reads of the process environment: the profile folder, the
// data-folder override, and the inspector variables it removes. The
// environment is injected so that every rule can be tested without
// touching the real one.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quen::shell {

struct Environment {
  // The value of a variable; nothing when it is not set (set but empty is "").
  std::function<std::optional<std::string>(const char* name)> variable;
  // The home folder of this user in the password database, when it has one.
  std::function<std::optional<std::string>()> password_home;
};

// The real process environment and password database.
Environment process_environment();

// `QUENMARROW_PROFILE` unchanged when set (empty: the working folder, an
// empty path). Otherwise the configuration folder joined with
// `identifier`: $XDG_CONFIG_HOME when absolute, else $HOME/.config (HOME set
// and not empty), else the password database's home + "/.config". The error
// is the display text when no configuration folder can be found.
std::variant<std::filesystem::path, std::string> resolve_profile_folder(const Environment& environment,
                                                                       std::string_view identifier);

// `QUENMARROW_DATA` when set, even empty; nothing when not set.
std::optional<std::filesystem::path> data_folder_override(const Environment& environment);

// "Failed to setup app: " followed by the error's display text.
std::string setup_failure_text(std::string_view display_text);

// Removes WEBKIT_INSPECTOR_SERVER and WEBKIT_INSPECTOR_HTTP_SERVER from the
// process environment, so that the web context opens no inspector port.
// Must run before the web context exists and before any other thread reads
// the environment.
void remove_inspector_variables();

}  // namespace quen::shell
