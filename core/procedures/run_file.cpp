/*
 * Writes, reads, stages and archives the run files of procedures. Reading goes from a path through
 * the file map to parse_run_file, whose plain error text is turned into a `damaged` error that
 * names the file. The two functions that change files work on a transaction: each stages its file
 * changes and then appends one audit entry to the same transaction. archive_run_file moves the
 * bytes that the transaction holds, so changes to a run must go through save_run_file first to
 * reach the archive.
 */
#include "core/procedures/run_file.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "core/audit/audit.h"
#include "core/base/json_strict.h"
#include "core/base/sha256.h"
#include "core/records/timestamp.h"
#include "core/base/secure_bytes.h"

namespace quen::procedures {

namespace {
// Quotes and escapes one text. The `replace` handler puts U+FFFD for invalid UTF-8, where the
// default would throw; other non-ASCII text is kept as it is.
std::string json_string(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A step key is the plain decimal text of a non-negative integer.
std::optional<std::uint64_t> step_key(std::string_view key) {
  // A lone "0" passes but "007" does not, so each step number has just one spelling and two
  // different keys can't mean the same step.
  if (key.empty() || (key.size() > 1 && key[0] == '0')) return std::nullopt;
  std::uint64_t n = 0;
  auto [ptr, ec] = std::from_chars(key.data(), key.data() + key.size(), n);
  // The pointer check refuses trailing characters, as in "1x"; the error code refuses texts
  // without digits and numbers beyond 64 bits, such as 18446744073709551616.
  if (ec != std::errc() || ptr != key.data() + key.size()) return std::nullopt;
  return n;
}
}  // namespace

// The current run lies beside the archive folder, not in it, so listing the folder does not pick
// it up.
std::string current_run_path(std::string_view id) { return "app/runs/" + std::string(id) + ".json"; }
std::string archived_runs_folder(std::string_view id) { return "app/runs/" + std::string(id); }

std::string run_file_text(const RunFile& run) {
  std::string out = "{\n";
  out += "  \"procedure\": " + json_string(run.procedure) + ",\n";
  out += "  \"procedure_sha256\": " + json_string(run.procedure_sha256) + ",\n";
  out += "  \"started\": " + json_string(run.started) + ",\n";
  if (run.steps_done.empty()) {
    out += "  \"steps_done\": {},\n";
  } else {
    out += "  \"steps_done\": {\n";
    std::size_t i = 0;
    for (const auto& [step, when] : run.steps_done) {
      out += "    \"" + std::to_string(step) + "\": " + json_string(when);
      // `i` is raised before the comparison, so with two steps the first gets a comma (1 < 2) and
      // the last does not (2 < 2 is false).
      out += ++i < run.steps_done.size() ? ",\n" : "\n";
    }
    out += "  },\n";
  }
  out += "  \"finished\": " + (run.finished ? json_string(*run.finished) : std::string("null")) + "\n";
  out += "}";
  return out;
}

base::Expected<RunFile, std::string> parse_run_file(std::string_view text) {
  // Doubled members have to be refused at this point: the lookups below don't detect them, and
  // emplace would silently keep the first of two equal steps.
  auto parsed = base::parse_json_strict(text);
  if (!parsed) return base::fail(std::move(parsed).error());
  const nlohmann::ordered_json& doc = *parsed;
  if (!doc.is_object()) return base::fail(std::string("a run file must hold one JSON object"));
  RunFile run;
  // All three are checked before any is read, because operator[] on a const object must not be
  // given a missing key.
  for (const char* name : {"procedure", "procedure_sha256", "started"}) {
    auto it = doc.find(name);
    if (it == doc.end()) return base::fail("missing member \"" + std::string(name) + "\"");
    if (!it->is_string()) return base::fail("member \"" + std::string(name) + "\" must be a text");
  }
  run.procedure = doc["procedure"].get<std::string>();
  run.procedure_sha256 = doc["procedure_sha256"].get<std::string>();
  run.started = doc["started"].get<std::string>();
  if (auto it = doc.find("steps_done"); it != doc.end()) {
    if (!it->is_object()) return base::fail(std::string("member \"steps_done\" must be an object"));
    for (const auto& [key, value] : it->items()) {
      auto step = step_key(key);
      if (!step) return base::fail("\"" + key + "\" is not a step number");
      if (!value.is_string()) return base::fail("the time of step " + key + " must be a text");
      run.steps_done.emplace(*step, value.get<std::string>());
    }
  }
  // A missing `finished` and a null one both leave the field empty, meaning the run is not
  // finished.
  if (auto it = doc.find("finished"); it != doc.end() && !it->is_null()) {
    if (!it->is_string()) return base::fail(std::string("member \"finished\" must be a text or null"));
    run.finished = it->get<std::string>();
  }
  return run;
}

// The minus of a UTC offset goes too: "2026-01-31T12:00:00-05:00" becomes "20260131T1200000500".
// That is why archive_run_file reformats the start time before calling this.
std::string compact_timestamp(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '-' && c != ':') out.push_back(c);
  }
  return out;
}

namespace {
base::Result<RunFile> read_run_at(const std::string& path, const base::SecureBytes& bytes) {
  auto run = parse_run_file(base::as_text(bytes));
  if (!run) return base::fail(base::damaged_error(path, run.error()));
  return std::move(*run);
}
}  // namespace

base::Result<std::optional<RunFile>> load_current_run(const vault::FileMap& files, std::string_view id) {
  const std::string path = current_run_path(id);
  auto checked = vault::vault_path(path);
  if (!checked) return base::fail(std::move(checked).error());
  const base::SecureBytes* bytes = files.find(path);
  // No file is a normal state and gives an empty optional; only a file that can't be read as a run
  // is an error.
  if (bytes == nullptr) return std::optional<RunFile>();
  auto run = read_run_at(path, *bytes);
  if (!run) return base::fail(std::move(run).error());
  return std::optional<RunFile>(std::move(*run));
}

base::Result<std::vector<RunProgress>> list_archived_runs(const vault::FileMap& files, std::string_view id) {
  const std::string folder = archived_runs_folder(id);
  std::vector<RunProgress> runs;
  // The names are relative to the folder, so the folder is put in front again for the lookup.
  for (const std::string& name : vault::list_paths_under(files, folder)) {
    if (!name.ends_with(".json")) continue;
    const std::string path = folder + "/" + name;
    auto checked = vault::vault_path(path);
    if (!checked) return base::fail(std::move(checked).error());
    const base::SecureBytes* bytes = files.find(path);
    if (bytes == nullptr) continue;
    auto run = read_run_at(path, *bytes);
    if (!run) return base::fail(std::move(run).error());
    runs.push_back(RunProgress{run->started, run->finished, run->steps_done.size()});
  }
  // Compares the started texts byte by byte, not as times, so the order follows time only when the
  // texts share one format and offset.
  std::stable_sort(runs.begin(), runs.end(), [](const RunProgress& a, const RunProgress& b) { return a.started > b.started; });
  return runs;
}

base::Status save_run_file(vault::Transaction& tx, const base::Clock& clock, const records::Record& record,
                              const RunFile& run, std::string_view action) {
  const std::string path = current_run_path(record.id);
  std::optional<std::string> before;
  // Must be read before the write is staged; afterwards the transaction would return the new text
  // and `before` would equal `after`.
  if (auto staged = vault::read_staged(tx, path)) before = base::sha256_hex(*staged);
  const std::string text = run_file_text(run);
  std::string after = base::sha256_hex(text);
  if (auto st = vault::stage_write(tx, path, base::secure_copy(text)); !st) return st;
  audit::EntryFields fields;
  fields.id = record.id;
  fields.source = path;
  fields.before = std::move(before);
  fields.after = std::move(after);
  return audit::append_audit_entry(tx, clock, action, fields);
}

base::Status archive_run_file(vault::Transaction& tx, const base::Clock& clock, const records::Record& record,
                                 const RunFile& run, std::string_view action) {
  const std::string current = current_run_path(record.id);
  // Checked ahead of any staging, so a bad start time leaves the transaction untouched.
  auto started = records::parse_rfc3339(run.started);
  if (!started) {
    return base::fail(base::damaged_error(current, "the start time \"" + run.started +
                                                                  "\" is not an RFC 3339 date and time"));
  }
  const std::string base = archived_runs_folder(record.id) + "/" + compact_timestamp(records::format_rfc3339_seconds(*started));
  std::string target = base + ".json";
  // Looks for a free name so that an earlier archive isn't overwritten. If base.json is taken it
  // tries base-2.json, then base-3.json; files staged in this transaction count as taken.
  for (int n = 2; vault::read_staged(tx, target).has_value(); ++n) target = base + "-" + std::to_string(n) + ".json";
  // The content comes from the transaction, not from `run`, which supplies only the start time for
  // the name.
  auto bytes = vault::read_staged(tx, current);
  if (!bytes) return base::fail(base::not_found_error());
  base::SecureBytes copy(bytes->begin(), bytes->end());
  const std::string hash = base::sha256_hex(*bytes);
  if (auto st = vault::stage_write(tx, target, std::move(copy)); !st) return st;
  if (auto st = vault::stage_removal(tx, current); !st) return st;
  audit::EntryFields fields;
  fields.id = record.id;
  fields.source = target;
  // Both hashes are the same because the move leaves the bytes unchanged; the entry's source is
  // the new path.
  fields.before = hash;
  fields.after = hash;
  return audit::append_audit_entry(tx, clock, action, fields);
}

}  // namespace quen::procedures
