#pragma once
// The vault settings kept in "app/settings.json" inside the vault: the
// support level and the owner's first name. Nothing is cached: every call
// reads the file map again. No locking of its own (the session lock
// serialises callers).
#include <optional>
#include <string>
#include <string_view>

#include "core/base/vault_error.h"
#include "core/index/borrowed_vault.h"
#include "core/vault/runners.h"

namespace quen::records {
class SchemaSet;
}
namespace quen::index {
class Index;
}
namespace quen::base {
class Clock;
}
namespace quen::vault {
class VaultStore;
struct LoadedVault;
struct Vault;
}

namespace quen::settings {

inline constexpr std::string_view kSettingsPath = "app/settings.json";
inline constexpr std::size_t kMaxNameLength = 60;  // UTF-16 code units

// How much of the interface the owner sees, from most to least.
enum class SupportLevel { standard, simple, guided };

// The stored text of a level: "standard", "simple" or "guided".
std::string_view level_text(SupportLevel level);
// The level of exactly one of the three texts; none for any other text.
std::optional<SupportLevel> level_of_text(std::string_view text);

struct Settings {
  SupportLevel level = SupportLevel::standard;
  std::optional<std::string> name;  // trimmed, never empty
  bool operator==(const Settings&) const = default;
};

// Settings as the owner chose them, before they are checked: the level is
// the text given.
struct ChosenSettings {
  std::string level;
  std::optional<std::string> name;
};

// Reads the settings file's bytes: a JSON object (or an array of exactly two
// elements, level then name) with "level" a string and "name" missing, null
// or a string; other keys are ignored, a key given twice and anything but
// white space after the value are errors (`damaged`, file
// "app/settings.json", the reader's error text as the reason). An unknown
// level reads as "standard"; the name is trimmed, and empty means none.
base::Result<Settings> parse_settings(std::string_view bytes);

// The settings of a vault: standard with no name when `vault` is null (the
// vault is unreadable) or holds no settings file; else parse_settings.
base::Result<Settings> read_settings(const vault::LoadedVault* vault);

// The vault's level; an unreadable vault (null) or damaged settings count as
// guided. Never fails.
SupportLevel support_level(const vault::LoadedVault* vault);
base::Result<Settings> read_settings(const vault::Vault& vault);
SupportLevel support_level(const vault::Vault& vault);

// The settings as they would be stored: the level must be one of the three
// texts exactly, the name is trimmed (empty means none) and may hold at most
// 60 UTF-16 code units; otherwise `invalid` with the one problem.
base::Result<Settings> settings_to_store(const ChosenSettings& chosen);

// The stored text: pretty JSON, keys "level" then "name" (null when there is
// none), two-space indent, no line break after the closing brace.
std::string settings_text(const Settings& settings);

// Stages `text` as "app/settings.json" with the audit action "settings" and
// commits it (`notOpen` when `vault` is null).
base::Result<vault::TransactionOutcome<vault::Nothing>> settings_transaction(const vault::VaultStore& store,
                                                                                vault::LoadedVault* vault,
                                                                                const base::Clock& clock,
                                                                                std::string text);

// Checks and stores the chosen settings, then re-indexes the changed paths;
// gives the settings as stored. The checks come first: `invalid` leaves the
// vault untouched, then any transaction error (`notOpen` for an unreadable
// vault) is returned as it is, with the index and file map unchanged.
base::Result<Settings> write_settings(const vault::VaultStore& store, vault::LoadedVault* vault,
                                         index::Index& index, const records::SchemaSet& schemas,
                                         const base::Clock& clock, const ChosenSettings& chosen);
base::Result<Settings> write_settings(const index::MutableBorrowedVault& open, const ChosenSettings& chosen);

}  // namespace quen::settings
