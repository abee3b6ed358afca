#pragma once
// The vault settings kept in "app/settings.json" inside the vault: the
// support level and the owner's first name. Nothing is cached: every call
// reads the file map again. No locking of its own (the session lock
// serialises callers).
#include <optional>
#include <string>
#include <string_view>

#include "core/records/errors.h"

namespace quen::vault {
class FileMap;
}

namespace quen::settings {

inline constexpr std::string_view kSettingsPath = "app/settings.json";
inline constexpr std::size_t kMaxNameLength = 60;  // UTF-16 code units

struct Settings {
  std::string level = "standard";   // "standard", "simple" or "guided"
  std::optional<std::string> name;  // trimmed, never empty
  bool operator==(const Settings&) const = default;
};

// Reads the settings file's bytes: a JSON object (or an array of exactly two
// elements, level then name) with "level" a string and "name" missing, null
// or a string; other keys are ignored, a key given twice and anything but
// white space after the value are errors (`damaged`, file
// "app/settings.json", the reader's error text as the reason). An unknown
// level reads as "standard"; the name is trimmed, and empty means none.
records::Result<Settings> parse_settings(std::string_view bytes);

// The settings of a vault: standard with no name when `files` is null (the
// vault is unreadable) or holds no settings file; else parse_settings.
records::Result<Settings> read_settings(const vault::FileMap* files);

// 0 standard, 1 simple, 2 guided; an unreadable vault or damaged settings
// count as guided. Never fails.
int support_level(const vault::FileMap* files);

// The settings as they would be stored: the level must be one of the three
// texts exactly, the name is trimmed (empty means none) and may hold at most
// 60 UTF-16 code units; otherwise `invalid` with the one problem.
records::Result<Settings> settings_to_store(const Settings& chosen);

// The stored text: pretty JSON, keys "level" then "name" (null when there is
// none), two-space indent, no line break after the closing brace.
std::string settings_text(const Settings& settings);

}  // namespace quen::settings
