/*
 * Builds the error value that commands answer with and writes it as JSON. A command-layer code is
 * looked up in the table for its kind and message template, and the template is filled from the
 * caller's values; a core error takes its text from describe_error and only its kind is decided
 * here. Both ways end in the same Failure, which failure_json writes without caring where it came
 * from.
 */
#include "app/state/failure.h"

#include <algorithm>

#include "core/query/json_out.h"

namespace quen::state {

std::string_view kind_text(Kind kind) {
  switch (kind) {
    case Kind::locked:
      return "locked";
    case Kind::notFound:
      return "notFound";
    case Kind::invalid:
      return "invalid";
    case Kind::conflict:
      break;
  }
  return "conflict";
}

// The array size must follow the number of rows, here and in the header. With too few rows the
// rest would be value-initialised: an empty code with the first kind, locked. A name in braces,
// such as {reason} or {group}, has to match the name of a value the caller passes.
const std::array<FailureCode, 29> FAILURE_CODES = {{
    {"locked", Kind::locked, "Quenmarrow is locked."},
    {"couldNotBeFound", Kind::notFound, "That could not be found."},
    {"noDataFolder", Kind::conflict, "No data folder has been chosen."},
    {"folderWindow", Kind::conflict, "The folder window could not be opened."},
    {"pictureWithoutRecord", Kind::conflict, "The picture came without its record."},
    {"pictureWrongForm", Kind::conflict, "The picture came in the wrong form."},
    {"placeNotSaved", Kind::conflict, "The data folder's place could not be saved on this computer: {reason}"},
    {"appearanceNotSaved", Kind::conflict, "The choice of light or dark could not be saved on this computer: {reason}"},
    {"languageNotSaved", Kind::conflict, "The choice of language could not be saved on this computer: {reason}"},
    {"notALanguage", Kind::conflict, "That is not a language Quenmarrow knows."},
    {"homeOrderNotSaved", Kind::conflict, "The order of Home could not be saved on this computer: {reason}"},
    {"codeNotSaved", Kind::conflict, "The code could not be saved on this computer: {reason}"},
    {"oldCodeNotRemoved", Kind::conflict, "The removal of the old code could not be saved on this computer: {reason}"},
    {"noPasswordCodeMissing", Kind::conflict, "The code that opens this without a password is missing."},
    {"alreadyHasFolder", Kind::conflict, "This computer already has a data folder."},
    {"setupStartAgain", Kind::conflict, "Setting up has to start again."},
    {"notLastGroup", Kind::conflict, "That is not the last group on the printed page. Nothing was made yet."},
    {"writtenStopsBefore", Kind::conflict, "The code stops before group {group} ends. Nothing was made yet."},
    {"writtenGroupDiffers", Kind::conflict, "Group {group} is not the same as the code. Nothing was made yet."},
    {"writtenTooLong", Kind::conflict, "There is more than the code. Nothing was made yet."},
    {"nothingToStartOver", Kind::conflict,
     "Your data folder is here and opens, so there is nothing to start over from. Nothing was changed."},
    {"archiveNeedsNewFolder", Kind::conflict,
     "This computer already has a data folder. An archive can only become a new one."},
    {"archiveWrongCode", Kind::conflict, "That code does not open this archive. Nothing was made."},
    {"restoreOnlyInStandard", Kind::conflict,
     "Restoring can only be started at the Standard support level. Nothing was changed."},
    {"folderIsBackup", Kind::conflict,
     "That folder is a backup. Backups are never changed, so choose Restore from a backup, which makes a copy to "
     "work in."},
    {"folderFromEarlierBuild", Kind::conflict,
     "An earlier build of Quenmarrow made that folder, with one file per compartment, and this one cannot open it. "
     "Export an archive with that build, then bring the archive in here."},
    {"folderHoldsNoData", Kind::conflict,
     "That folder holds no Quenmarrow data. It should have a file named vault.tar.age."},
    {"passwordChangeOnlyInStandard", Kind::conflict,
     "The password can only be changed at the Standard support level. Nothing was changed."},
    {"passwordRemoveOnlyInStandard", Kind::conflict,
     "The password can only be removed at the Standard support level. Nothing was changed."},
}};

namespace {

// Compares exactly, case included, and returns the first match or null. The pointer leads into the
// static table, so it stays valid after the call.
const FailureCode* find_code(std::string_view code) {
  for (const FailureCode& row : FAILURE_CODES) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

}  // namespace

// The caller's kind is used as it is, even where the table gives the code another one; the
// overload without a kind is the one that follows the table.
Failure make_failure(Kind kind, std::vector<std::pair<std::string, std::string>> values, std::string_view code) {
  const FailureCode* row = find_code(code);
  // An unknown code becomes its own template, so its placeholders are filled in the message while
  // failure.code keeps the raw text.
  std::string_view templ = row ? row->message : code;
  std::vector<base::ErrorParam> params;
  params.reserve(values.size());
  // Built before the values are sorted and moved away below, so the message is filled from the
  // pairs in the caller's order, repeated names included.
  for (const auto& [name, text] : values) params.push_back({name, text});

  Failure failure;
  failure.kind = kind;
  failure.message = base::fill_template(templ, params);
  failure.code = std::string(code);
  // A map by name: the first pair of a name holds.
  std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Unique drops only neighbours, hence the sort first, and it keeps the first of each run, hence
  // a stable sort. For example zeta=1, alpha=2, zeta=3 is sorted to alpha=2, zeta=1, zeta=3 and
  // ends as alpha=2, zeta=1, the same zeta that filled the message.
  values.erase(std::unique(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
               values.end());
  failure.values = std::move(values);
  return failure;
}

Failure make_failure(std::string_view code, std::vector<std::pair<std::string, std::string>> values) {
  const FailureCode* row = find_code(code);
  // Looks the code up for its kind only; the call then looks it up again for the template.
  return make_failure(row ? row->kind : Kind::conflict, std::move(values), code);
}

Failure failure_from_core(base::VaultError error) {
  // Conflict is the fallback for core errors not named below. Locked is never chosen here, so that
  // kind comes only from the command layer.
  Kind kind = Kind::conflict;
  if (error.is(base::ErrorKind::invalid) || error.is(base::ErrorKind::coded_invalid)) {
    kind = Kind::invalid;
  } else if (error.is(base::ErrorKind::not_found)) {
    kind = Kind::notFound;
  }
  // The description is a local value, so its strings and lists can be moved into the failure
  // instead of copied.
  base::ErrorDescription described = base::describe_error(error);
  Failure failure;
  failure.kind = kind;
  failure.message = std::move(described.message);
  failure.code = std::move(described.code);
  failure.values = std::move(described.values);
  failure.problems = std::move(described.problems);
  failure.nothing_written = described.nothingWritten;
  return failure;
}

// The members are written in a fixed order that the tests compare as exact text, so moving one
// changes the output they expect.
std::string failure_json(const Failure& failure) {
  query::JsonOut out;
  out.begin_object();
  out.key("kind");
  out.text(kind_text(failure.kind));
  out.key("message");
  out.text(failure.message);
  out.key("code");
  out.text(failure.code);
  out.key("values");
  out.begin_object();
  // Names are written in the order held, with no check for repeats. make_failure has already
  // removed those; values from a core error are passed on as described.
  for (const auto& [name, text] : failure.values) {
    out.key(name);  // parameter names are the program's own identifiers
    out.text(text);
  }
  out.end_object();
  out.key("problems");
  out.begin_list();
  for (const std::string& problem : failure.problems) out.text(problem);
  out.end_list();
  out.key("nothingWritten");
  out.boolean(failure.nothing_written);
  out.end_object();
  return out.take();
}

}  // namespace quen::state
