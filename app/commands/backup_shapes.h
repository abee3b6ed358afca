#pragma once
// The answers about backups and exchange archives, written with the rules of
// every command answer (compact, keys in their fixed order, "or null" keys
// always written). A folder path that is not valid UTF-8 cannot be written:
// the writer answers the JsonError instead.
//
// The backup result types are kept here in the shapes the answers need
// until the backup library provides its own; the writers then take those.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/result_shapes.h"
#include "core/exchange/check.h"
#include "core/exchange/export.h"

namespace quen::commands {

// The answer of making a backup and of testing one.
struct BackupTest {
  std::string folder;  // the backup root (the place)
  std::string name;    // the set's name
  std::vector<std::string> problems;
  bool passed = false;  // exactly when `problems` is empty
  bool operator==(const BackupTest&) const = default;
};

// One recorded set as the status shows it.
struct SetStatus {
  std::string name;
  std::string made;
  std::string tested;
  bool passed = false;
  std::vector<std::string> problems;
  bool present = true;
  bool operator==(const SetStatus&) const = default;
};

// One backup place as the status shows it.
struct PlaceStatus {
  std::string folder;
  bool reachable = false;
  std::optional<std::uint64_t> size;        // none when not reachable
  std::optional<std::string> last_tested;  // none when no set passed
  std::vector<SetStatus> sets;
  bool operator==(const PlaceStatus&) const = default;
};

struct BackupStatus {
  std::uint64_t copies = 0;
  std::vector<PlaceStatus> places;
  bool operator==(const BackupStatus&) const = default;
};

// One backup set found in a folder.
struct FoundBackup {
  std::string folder;  // the set's folder
  std::string name;
  std::string made;
  bool has_password = false;
  bool operator==(const FoundBackup&) const = default;
};

// The archive answers are the exchange library's own.
using exchange::ArchiveSummary;
using exchange::ExportedArchive;

// {"folder","name","passed","problems"}.
Written backup_test_json(const BackupTest& test);
// {"copies","places":[{"folder","reachable","size","lastTested","sets":[...]}]}.
Written backup_status_json(const BackupStatus& status);
Written place_status_json(const PlaceStatus& place);
// {"name","made","tested","passed","problems","present"}.
std::string set_status_json(const SetStatus& set);
// [{"folder","name","made","hasPassword"},...].
Written found_backup_json(const FoundBackup& found);
Written found_backups_json(const std::vector<FoundBackup>& found);
// [{"file","date","records","attachments"},...].
std::string archive_summary_json(const ArchiveSummary& summary);
std::string archive_summaries_json(const std::vector<ArchiveSummary>& summaries);
// {"folder","files":[...]}.
Written exported_archive_json(const ExportedArchive& exported);

}  // namespace quen::commands
