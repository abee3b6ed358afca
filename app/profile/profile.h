#pragma once
// The per-computer profile: what this computer remembers outside the data
// folder, kept as two files in the profile folder. `settings.json` holds the
// data folder, the appearance, the interface language and the Home layout;
// `daily-code.txt` holds the daily code of a data folder that opens without
// a password. Every call reads the files afresh; nothing is cached.
//
// The profile knows files only: each operation takes the profile folder and
// answers the system's error, which the caller turns into its own failure.
// Files are replaced through a sibling "<stem>.new" made exclusively with
// mode 0600, flushed, renamed into place, and the folder flushed after.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "core/base/expected.h"
#include "core/base/vault_error.h"
#include "core/codes/code_key.h"

namespace quen::profile {

using Path = std::filesystem::path;
using IoStatus = base::Expected<void, std::error_code>;

enum class Appearance { system, light, dark };

// "system", "light", "dark".
std::string_view appearance_text(Appearance appearance);

// The arrangement of the four Home sections.
struct HomeLayout {
  std::vector<std::string> order;
  std::vector<std::string> hidden;
  bool operator==(const HomeLayout&) const = default;
};

// The known section names in their default order.
inline constexpr std::string_view kHomeSections[] = {"glance", "comingUp", "toCheck", "important"};

// The content of settings.json.
struct Stored {
  std::optional<Path> data_folder;
  Appearance appearance = Appearance::system;
  std::optional<std::string> language;
  std::optional<HomeLayout> home_layout;
  bool operator==(const Stored&) const = default;
};

inline constexpr std::string_view kSettingsFile = "settings.json";
inline constexpr std::string_view kDailyCodeFile = "daily-code.txt";

// settings.json of the folder; any error (missing, unreadable, not the
// expected shape) gives the defaults for the whole file.
Stored load_profile(const Path& profile_folder);

// The pretty JSON text of settings.json (no line feed at the end); fails
// only for a path that is not valid UTF-8.
base::Expected<std::string, std::error_code> profile_text(const Stored& stored);

// Creates the folder (0700 when new) and replaces settings.json.
IoStatus save_profile(const Path& profile_folder, const Stored& stored);

// Replaces the file at `path` with `bytes` through the sibling whose
// extension is replaced by "new": a stale sibling is removed first, the new
// one created exclusively (mode 0600, a link never followed), flushed and
// renamed over the file, and the folder flushed. On an error the file is
// untouched (unless only the folder flush failed) and the sibling may stay.
IoStatus write_atomically(const Path& path, std::span<const std::uint8_t> bytes);

// "-"-separated parts: the first 2 or 3 letters a-z, each further one 2 to 8
// ASCII letters or digits.
bool check_language_tag(std::string_view text);

// Known names only, each once; missing ones appended in the default order;
// hidden names in the default order.
HomeLayout normalise_home_layout(const HomeLayout& layout);
bool is_default_home_layout(const HomeLayout& layout);
// The stored layout, normalised; none when absent or the default.
std::optional<HomeLayout> stored_home_layout(const Path& profile_folder);

IoStatus set_data_folder(const Path& profile_folder, const Path& data_folder);
// Nothing to do when there is no settings.json file.
IoStatus forget_data_folder(const Path& profile_folder);

// Why the daily code could not be read: the file did not read (missing, no
// access, not UTF-8), or its text is no code (the core's invalidCode).
struct DailyCodeUnreadable {};
using DailyCodeError = std::variant<DailyCodeUnreadable, base::VaultError>;

// The daily code of daily-code.txt, read leniently (white space dropped,
// letters upper-cased); the text read is wiped.
base::Expected<codes::CodeKey, DailyCodeError> read_daily_code(const Path& profile_folder);
// Writes the code's text and one line feed to daily-code.txt (mode 0600).
IoStatus write_daily_code(const Path& profile_folder, const codes::CodeKey& key);
// Deletes daily-code.txt; a missing file counts as deleted.
IoStatus remove_daily_code(const Path& profile_folder);

}  // namespace quen::profile
