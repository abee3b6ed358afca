/*
 * Turns backup and archive results into JSON text, with one writer for each shape. The private
 * helpers append to a JsonOut that the caller owns, so the same helper serves a single answer and
 * an element of a list; the public functions create the JsonOut, call the helpers and take the
 * finished text. Folder paths are checked for UTF-8 before they are written, and a helper that
 * meets a bad one returns false. The public function then returns the invalid_path error and drops
 * its partial output.
 */
#include "app/commands/backup_shapes.h"

#include "core/base/utf8.h"
#include "core/query/json_out.h"

namespace quen::commands {

namespace {

using query::JsonOut;

// A folder path text, checked: false when it is not valid UTF-8.
bool folder(JsonOut& out, const std::string& text) {
  if (!base::is_valid_utf8(text)) return false;
  out.text(text);
  return true;
}

// Returned in place of out.take() once a folder was refused, so half-written JSON does not leave
// the function.
Written invalid_path() { return base::fail(JsonError{std::string(kInvalidPathReason)}); }

// An empty vector still gives a JSON list, because the begin and end calls run whatever the loop
// does.
void texts(JsonOut& out, const std::vector<std::string>& list) {
  out.begin_list();
  for (const std::string& text : list) out.text(text);
  out.end_list();
}

// Returns nothing to check, because a set has no folder to refuse; this is why set_status_json
// gives a plain string and place_status_json a Written.
void write_set(JsonOut& out, const SetStatus& set) {
  out.begin_object();
  out.key("name");
  out.text(set.name);
  out.key("made");
  out.text(set.made);
  out.key("tested");
  out.text(set.tested);
  out.key("passed");
  out.boolean(set.passed);
  out.key("problems");
  texts(out, set.problems);
  out.key("present");
  out.boolean(set.present);
  out.end_object();
}

// After false, out holds an open object and a key without its value, so the caller must drop it
// and write nothing more to it.
bool write_place(JsonOut& out, const PlaceStatus& place) {
  out.begin_object();
  out.key("folder");
  if (!folder(out, place.folder)) return false;
  out.key("reachable");
  out.boolean(place.reachable);
  out.key("size");
  // An absent size is written as null, which a reader can tell from a known size of 0.
  if (place.size) {
    out.count(*place.size);
  } else {
    out.null();
  }
  out.key("lastTested");
  out.text_or_null(place.last_tested);
  out.key("sets");
  out.begin_list();
  for (const SetStatus& set : place.sets) write_set(out, set);
  out.end_list();
  out.end_object();
  return true;
}

bool write_found(JsonOut& out, const FoundBackup& found) {
  out.begin_object();
  out.key("folder");
  if (!folder(out, found.folder)) return false;
  out.key("name");
  out.text(found.name);
  out.key("made");
  out.text(found.made);
  out.key("hasPassword");
  out.boolean(found.has_password);
  out.end_object();
  return true;
}

void write_summary(JsonOut& out, const ArchiveSummary& summary) {
  out.begin_object();
  out.key("file");
  out.text(summary.file);
  out.key("date");
  out.text(summary.date);
  out.key("records");
  out.count(summary.records);
  out.key("attachments");
  out.count(summary.attachments);
  out.end_object();
}

}  // namespace

Written backup_test_json(const BackupTest& test) {
  JsonOut out;
  out.begin_object();
  out.key("folder");
  if (!folder(out, test.folder)) return invalid_path();
  out.key("name");
  out.text(test.name);
  out.key("passed");
  out.boolean(test.passed);
  out.key("problems");
  texts(out, test.problems);
  out.end_object();
  return out.take();
}

Written backup_status_json(const BackupStatus& status) {
  JsonOut out;
  out.begin_object();
  out.key("copies");
  out.count(status.copies);
  out.key("places");
  out.begin_list();
  for (const PlaceStatus& place : status.places) {
    // One bad folder refuses the whole status, including the places already written, since out is
    // local and goes with the return.
    if (!write_place(out, place)) return invalid_path();
  }
  out.end_list();
  out.end_object();
  return out.take();
}

Written place_status_json(const PlaceStatus& place) {
  JsonOut out;
  if (!write_place(out, place)) return invalid_path();
  return out.take();
}

std::string set_status_json(const SetStatus& set) {
  JsonOut out;
  write_set(out, set);
  return out.take();
}

Written found_backup_json(const FoundBackup& found) {
  JsonOut out;
  if (!write_found(out, found)) return invalid_path();
  return out.take();
}

Written found_backups_json(const std::vector<FoundBackup>& found) {
  JsonOut out;
  out.begin_list();
  for (const FoundBackup& one : found) {
    // The list is refused as a whole and not shortened by the bad entry, so the page never takes a
    // partial list for a full one.
    if (!write_found(out, one)) return invalid_path();
  }
  out.end_list();
  return out.take();
}

std::string archive_summary_json(const ArchiveSummary& summary) {
  JsonOut out;
  write_summary(out, summary);
  return out.take();
}

std::string archive_summaries_json(const std::vector<ArchiveSummary>& summaries) {
  JsonOut out;
  out.begin_list();
  for (const ArchiveSummary& summary : summaries) write_summary(out, summary);
  out.end_list();
  return out.take();
}

Written exported_archive_json(const ExportedArchive& exported) {
  JsonOut out;
  out.begin_object();
  out.key("folder");
  // Only the folder can refuse this answer; the entries of files go through texts, which has no
  // check.
  if (!folder(out, exported.folder)) return invalid_path();
  out.key("files");
  texts(out, exported.files);
  out.end_object();
  return out.take();
}

}  // namespace quen::commands
