/*
 * Turns environment variables and the user database into the start-up folders, or into an error
 * text fit for display. Lookups go through the two functions held by Environment:
 * process_environment binds them to the real process, and the resolving functions call them afresh
 * each time and cache nothing. Removing the inspector variables bypasses Environment and edits the
 * process itself.
 */
#include "app/shell/startup_environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quen::shell {

Environment process_environment() {
  Environment environment;
  environment.variable = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  environment.password_home = []() -> std::optional<std::string> {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system names no limit, and a negative size must not reach the
    // cast, so 16384 bytes are used instead.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null result when the user has no entry, so both are checked.
    // pw_dir points into buffer, hence the string copy made before the lambda returns.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
      return std::nullopt;
    }
    return std::string(found->pw_dir);
  };
  return environment;
}

std::variant<std::filesystem::path, std::string> resolve_profile_folder(const Environment& environment,
                                                                       std::string_view identifier) {
  if (std::optional<std::string> profile = environment.variable("QUENMARROW_PROFILE")) {
    return std::filesystem::path(*profile);
  }
  std::optional<std::filesystem::path> config;
  // A relative or empty value falls through to HOME instead of failing: "cfg" with HOME="/home/u"
  // gives /home/u/.config.
  if (std::optional<std::string> xdg = environment.variable("XDG_CONFIG_HOME");
      xdg && std::filesystem::path(*xdg).is_absolute()) {
    config = std::filesystem::path(*xdg);
  } else if (std::optional<std::string> home = environment.variable("HOME"); home && !home->empty()) {
    config = std::filesystem::path(*home) / ".config";
  } else if (std::optional<std::string> database_home =
                 environment.password_home ? environment.password_home() : std::nullopt) {
    config = std::filesystem::path(*database_home) / ".config";
  }
  if (!config) return std::string("no configuration folder: neither XDG_CONFIG_HOME nor a home folder is known");
  return *config / std::string(identifier);
}

std::optional<std::filesystem::path> data_folder_override(const Environment& environment) {
  if (std::optional<std::string> data = environment.variable("QUENMARROW_DATA")) return std::filesystem::path(*data);
  return std::nullopt;
}

std::string setup_failure_text(std::string_view display_text) {
  return "Failed to setup app: " + std::string(display_text);
}

void remove_inspector_variables() {
  unsetenv("WEBKIT_INSPECTOR_SERVER");
  unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

}  // namespace quen::shell
