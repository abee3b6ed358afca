#pragma once
// The backup status: for each recorded place, whether it can be reached now,
// how much it holds, when a set there last passed a test and which sets are
// still there; and how many places hold a good copy. It works on a copy of
// the list, without the session, has no lock or thread of its own, and never
// fails: what cannot be read counts as absent or adds nothing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/backup/backup_list.h"
#include "platform/file_system.h"

namespace quen::backup {

struct SetStatus {
  std::string name;
  std::string made;
  std::string tested;
  bool passed = false;
  std::vector<std::string> problems;
  // The place holds a folder of this name, or the place cannot be reached
  // (a set is reported gone only when its place can be seen without it).
  bool present = true;
  bool operator==(const SetStatus&) const = default;
};

struct PlaceStatus {
  std::string folder;
  bool reachable = false;                  // the folder exists and is a folder (a link to one counts)
  std::optional<std::uint64_t> size;       // bytes of all files below it; only when reachable
  std::optional<std::string> last_tested;  // greatest `tested` among passed sets, byte order
  std::vector<SetStatus> sets;
  bool operator==(const PlaceStatus&) const = default;
};

struct BackupStatus {
  std::vector<PlaceStatus> places;
  std::uint64_t copies = 0;  // places with a set both present and passed
  bool operator==(const BackupStatus&) const = default;
};

BackupStatus backup_places_status(const List& list, platform::FileSystem& file_system = platform::real_file_system());
PlaceStatus place_status(const Place& place, platform::FileSystem& file_system = platform::real_file_system());
std::optional<std::string> last_passed_test(const std::vector<SetRecord>& sets);
// `reachable` is the place's; a name that is not one folder name is never
// joined and so is not present on a reachable place.
SetStatus set_with_presence(const SetRecord& set, const std::filesystem::path& folder, bool reachable,
                            platform::FileSystem& file_system = platform::real_file_system());
// The bytes of every entry below the folder that is not a folder, walked with
// an explicit work list; links below it are counted as entries, never
// followed; folders that cannot be listed add nothing.
std::uint64_t folder_size(const std::filesystem::path& folder, platform::FileSystem& file_system = platform::real_file_system());

}  // namespace quen::backup
