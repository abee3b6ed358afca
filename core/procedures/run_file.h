#pragma once
// Procedure runs as stored in the vault: the current run of a procedure in
// app/runs/<ID>.json, finished and restarted runs under app/runs/<ID>/.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"
#include "core/base/vault_error.h"
#include "core/records/record.h"
#include "core/base/clock.h"
#include "core/vault/file_map.h"
#include "core/vault/transaction.h"

namespace quen::procedures {

struct RunFile {
  std::string procedure;         // record id of the procedure
  std::string procedure_sha256;  // the record's sha256 when the run began
  std::string started;           // time stamp text
  std::map<std::uint64_t, std::string> steps_done;  // step number -> time stamp text, ascending
  std::optional<std::string> finished;
  bool operator==(const RunFile&) const = default;
};

// What the page gets of an archived run.
struct RunProgress {
  std::string started;
  std::optional<std::string> finished;
  std::uint64_t stepsDone = 0;
  bool operator==(const RunProgress&) const = default;
};

std::string current_run_path(std::string_view id);
std::string archived_runs_folder(std::string_view id);

// The stored text: pretty JSON with a two-space indent, members in their
// fixed order, steps in ascending numeric order, no final line feed.
std::string run_file_text(const RunFile& run);

// Strict reading: the three text members required; steps_done optional (its
// keys plain decimal numbers: no sign, no leading zero); finished optional or
// null; other members skipped; any member given twice, a wrong type, or
// anything but white space after the object is refused. The error is a text.
base::Expected<RunFile, std::string> parse_run_file(std::string_view text);

// The text with every "-" and ":" removed (20260131T120000Z).
std::string compact_timestamp(std::string_view text);

// The committed current run of a procedure: none when there is no file;
// `damaged` {path, reason} when it cannot be read as a run.
base::Result<std::optional<RunFile>> load_current_run(const vault::FileMap& files, std::string_view id);

// The archived runs, newest started first (a stable sort on the started text,
// descending, over the file names in path order); any unreadable run file
// fails the whole list with `damaged` naming it.
base::Result<std::vector<RunProgress>> list_archived_runs(const vault::FileMap& files, std::string_view id);

// Stages the run as the current run file of the record's procedure and its
// audit entry (before: the staged or committed bytes' SHA-256, if any).
base::Status save_run_file(vault::Transaction& tx, const base::Clock& clock, const records::Record& record,
                              const RunFile& run, std::string_view action);

// Moves the current run file's bytes, as the transaction sees them, unchanged
// to app/runs/<ID>/<stamp>[-n].json (stamp: the run's started time in UTC)
// and removes the current file, with its audit entry. `damaged` when the
// started text is no RFC 3339 time, `notFound` when no current run is staged
// or committed; nothing is staged then.
base::Status archive_run_file(vault::Transaction& tx, const base::Clock& clock, const records::Record& record,
                                 const RunFile& run, std::string_view action);

}  // namespace quen::procedures
