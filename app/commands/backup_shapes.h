#pragma once
// The answers about backups and exchange archives, written with the rules of
// every command answer (compact, keys in their fixed order, "or null" keys
// always written). A folder path that is not valid UTF-8 cannot be written:
// the writer answers the JsonError instead.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/result_shapes.h"
#include "core/backup/backup_status.h"
#include "core/backup/backup_test_result.h"
#include "core/backup/found_backup.h"
#include "core/exchange/check.h"
#include "core/exchange/export.h"

namespace quen::commands {

// The backup answers are the backup library's own.
using backup::BackupStatus;
using backup::BackupTest;
using backup::FoundBackup;
using backup::PlaceStatus;
using backup::SetStatus;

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
