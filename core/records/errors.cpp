/*
 * Builds errors and turns them into text. The constructors at the end fill the VaultError fields
 * their kind uses. error_code reduces such a value to a code with named parameters, template_for
 * finds the code's sentence and fill_template puts the parameters in. error_text stops at that
 * sentence, while describe_error also returns the code, values and problem list.
 */
#include "core/records/errors.h"

#include <algorithm>

namespace quen::records {

// The names in braces must match the parameter names given by error_code or by the raiser of a
// coded error, letter for letter; a placeholder without a parameter stays visible in the sentence.
// The first row with a code wins, so a second row for the same code would have no effect.
const MessageRow ERROR_MESSAGES[38] = {
    {"io", "{file}: {reason}"},
    {"wrongCode", "That code does not open your records."},
    {"invalidCode", "That does not look like your code. Check it for typing mistakes."},
    {"wrongPassword", "That password is not right."},
    {"passwordTooShort", "A password needs at least {minimum} characters."},
    {"folderNotEmpty", "That folder already holds something. Choose an empty folder, or a new one."},
    {"damaged", "{file} is damaged: {reason}"},
    {"invalidPath", "Not a place inside your records: {path}"},
    {"encryption", "Could not encrypt: {reason}"},
    {"alreadyOpen", "This data folder is already open in another copy of Quenmarrow."},
    {"readOnly", "This store is read-only. Nothing was saved."},
    {"notOpen", "Your records could not be opened. Nothing was saved."},
    {"noRecipients", "Your records do not say which codes open them. Nothing was saved."},
    {"changedOnDisk",
     "Another program changed {file} after Quenmarrow opened it. Nothing was saved; lock Quenmarrow and open it "
     "again."},
    {"readBackFailed", "{file} did not read back correctly. Nothing was replaced."},
    {"saveUncertain", "The save of {file} may not have finished. Lock Quenmarrow and open it again to see what was kept."},
    {"invalid", "The record was not saved because it has problems."},
    {"notFound", "Not found."},
    {"backupInsideData", "A backup has to be somewhere other than the data folder. Nothing was changed."},
    {"backupNotWhole",
     "Your records could not be opened, so a backup would not be whole. Older backups were not touched."},
    {"restoreInsideBackup",
     "A restored data folder has to be somewhere other than the backup folder. Nothing was changed."},
    {"alreadyReplaced", "This record was already replaced by {by}."},
    {"pictureKind", "Only JPEG and PNG pictures can be added. Nothing was saved."},
    {"pictureTooLarge", "A picture can be at most 20 MB. Nothing was saved."},
    {"pictureOffInGuided", "Pictures cannot be taken off a record in Guided. Nothing was changed."},
    {"noSuchPicture", "This record does not have that picture. Nothing was changed."},
    {"deleteOnlyInStandard", "Records can be deleted only in Standard. Nothing was removed."},
    {"othersPointHere", "Other records point to this one. Change them first; nothing was removed."},
    {"noSuchRecord", "No record with id {id}."},
    {"severalFilesForId", "Several files use the id {id}; fix that by hand first."},
    {"recordChanged", "The record changed since you opened it. Nothing was saved; reload to see the new version."},
    {"noArchive", "That folder holds no archive. It should have a file named like vault-2026-01-31.tar.age."},
    {"archivesDiffer",
     "{first} and {second} both hold {path}, with different contents. Nothing was brought in, because choosing one "
     "is for you to decide."},
    {"archiveNotWhole", "Your records could not be opened, so an archive would not be whole. Nothing was written."},
    {"archiveThere", "{name} is already there. Nothing was written."},
    {"carefulStep",
     "Step {step} erases or cancels something. Tick \u201CI understand\u201D first. Nothing was saved."},
    {"codeCannotChange",
     "Your records could not be opened, so the code cannot change yet. Nothing was changed."},
    {"notDamaged", "Your records are not damaged. Nothing was changed."},
};

namespace {
// Indexed by the numeric value of ErrorKind, so both lists must keep the same order: damaged has
// value 6 and is entry 6 here. A kind inserted in the enum without an entry at the same place
// would shift the codes of the kinds after it. The coded kinds take up places only to keep the
// positions right; is_coded is checked before each lookup.
constexpr std::string_view kKindCodes[] = {
    "io",           "wrongCode",      "invalidCode",   "wrongPassword", "passwordTooShort", "folderNotEmpty",
    "damaged",      "invalidPath",    "encryption",    "alreadyOpen",   "readOnly",         "notOpen",
    "noRecipients", "changedOnDisk",  "readBackFailed", "saveUncertain", "",                 "invalid",
    "",             "notFound",       "",
};
// A new kind that carries its code in `message` must be added here, or error_code would ignore
// that message.
bool is_coded(ErrorKind k) {
  return k == ErrorKind::CodedConflict || k == ErrorKind::CodedRefusal || k == ErrorKind::CodedInvalid;
}
}  // namespace

CodedMessage coded(std::string_view code) { return CodedMessage{std::string(code), {}}; }

// Callable only on a temporary or a moved object, so that calls chain while one message is moved
// along. A repeated name is not refused; describe_error keeps its first value.
CodedMessage CodedMessage::with_param(std::string_view name, std::string_view value) && {
  params.push_back({std::string(name), std::string(value)});
  return std::move(*this);
}
CodedMessage CodedMessage::with_param_owned(std::string_view name, std::string value) && {
  params.push_back({std::string(name), std::move(value)});
  return std::move(*this);
}
CodedMessage CodedMessage::with_param_shown(std::string_view name, const std::string& value) && {
  params.push_back({std::string(name), value});
  return std::move(*this);
}
CodedMessage CodedMessage::with_param_number(std::string_view name, std::uint64_t value) && {
  params.push_back({std::string(name), std::to_string(value)});
  return std::move(*this);
}

// Compares with the same code that error_code would report, but without building the parameters.
bool VaultError::has_code(std::string_view code) const {
  if (is_coded(kind)) return message.code == code;
  return kKindCodes[static_cast<int>(kind)] == code;
}

// An unknown code comes back as its own text, so an error without a row still shows something. The
// view then points into the caller's string, not into the table, so that string must outlive the
// result.
std::string_view template_for(std::string_view code) {
  for (const auto& row : ERROR_MESSAGES) {
    if (row.code == code) return row.text;
  }
  return code;
}

// Parameters are applied in order, each to the text left by the one before. For "{file} is
// damaged: {reason}" with file = a.md, the first round finds the placeholder at 0, appends a.md,
// moves pos to 6 and copies the tail, giving "a.md is damaged: {reason}". A parameter whose
// placeholder does not occur changes nothing.
std::string fill_template(std::string_view templ, const std::vector<ErrorParam>& params) {
  std::string current(templ);
  for (const auto& p : params) {
    const std::string placeholder = "{" + p.name + "}";
    std::string next;
    std::size_t pos = 0;
    while (true) {
      // The search runs over `current` while the output grows in `next`, so a value that contains
      // its own placeholder is not expanded again and the loop ends.
      std::size_t hit = current.find(placeholder, pos);
      if (hit == std::string::npos) break;
      next.append(current, pos, hit - pos);
      next.append(p.value);
      pos = hit + placeholder.size();
    }
    next.append(current, pos, std::string::npos);
    current = std::move(next);
  }
  return current;
}

// Coded kinds return a copy of their message as raised. The parameter names used below are the
// placeholders of the matching rows in ERROR_MESSAGES, so the two must change together.
CodedMessage error_code(const VaultError& e) {
  if (is_coded(e.kind)) return e.message;
  CodedMessage m = coded(kKindCodes[static_cast<int>(e.kind)]);
  switch (e.kind) {
    case ErrorKind::io:
      return std::move(m).with_param("file", e.file).with_param_owned("reason", e.os_error.message());
    case ErrorKind::passwordTooShort:
      return std::move(m).with_param_number("minimum", e.minimum);
    case ErrorKind::damaged:
      return std::move(m).with_param("file", e.file).with_param("reason", e.reason);
    case ErrorKind::invalidPath:
      return std::move(m).with_param("path", e.path);
    case ErrorKind::encryption:
      return std::move(m).with_param("reason", e.reason);
    case ErrorKind::changedOnDisk:
    case ErrorKind::readBackFailed:
    case ErrorKind::saveUncertain:
      return std::move(m).with_param("file", e.file);
    default:
      return m;
  }
}

std::string error_text(const VaultError& e) {
  CodedMessage m = error_code(e);
  return fill_template(template_for(m.code), m.params);
}

// The problem list depends on the kind: invalid and CodedRefusal pass on the list they were raised
// with, CodedInvalid uses its finished sentence as the single problem, and other kinds leave it
// empty.
ErrorDescription describe_error(const VaultError& e) {
  CodedMessage m = error_code(e);
  ErrorDescription d;
  d.message = fill_template(template_for(m.code), m.params);
  if (e.kind == ErrorKind::invalid || e.kind == ErrorKind::CodedRefusal) {
    d.problems = e.problems;
  } else if (e.kind == ErrorKind::CodedInvalid) {
    d.problems = {d.message};
  }
  d.code = m.code;
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto& p : m.params) {
    bool seen = std::any_of(values.begin(), values.end(), [&](const auto& v) { return v.first == p.name; });
    if (!seen) values.emplace_back(p.name, p.value);  // the first value of a repeated name is kept
  }
  // Names are unique by now, so the result does not depend on the order in which parameters were
  // added: first, second, path becomes first, path, second.
  std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  d.values = std::move(values);
  // saveUncertain is the one kind that cannot promise this, because the save may have gone
  // through.
  d.nothingWritten = e.kind != ErrorKind::saveUncertain;
  return d;
}

// Leaves all fields but the kind at their defaults; for a kind with fields the caller has to fill
// them in.
VaultError simple_error(ErrorKind kind) {
  VaultError e;
  e.kind = kind;
  return e;
}
VaultError io_error_at(const std::string& file, std::error_code os_error) {
  return io_error_for(file, os_error);
}
VaultError io_error_for(std::string_view file, std::error_code os_error) {
  VaultError e = simple_error(ErrorKind::io);
  e.file = std::string(file);
  e.os_error = os_error;
  return e;
}
// The other damaged constructors all end here and differ only in how they take the file name and
// the reason.
VaultError damaged_owned(std::string file, std::string reason) {
  VaultError e = simple_error(ErrorKind::damaged);
  e.file = std::move(file);
  e.reason = std::move(reason);
  return e;
}
VaultError damaged_error(std::string_view file, std::string_view reason) {
  return damaged_owned(std::string(file), std::string(reason));
}
VaultError damaged_with_reason(std::string_view file, std::string reason) {
  return damaged_owned(std::string(file), std::move(reason));
}
// Keeps only the words of os_error; the error's own os_error field stays unset, since the kind is
// damaged and not io.
VaultError damaged_by_io_error(std::string_view file, std::error_code os_error) {
  return damaged_owned(std::string(file), os_error.message());
}
VaultError damaged_by_json_error(std::string file, std::string_view t) { return damaged_owned(std::move(file), std::string(t)); }
VaultError damaged_by_json_error_at(std::string_view file, std::string_view t) { return damaged_error(file, t); }
VaultError damaged_by_date_error(std::string_view file, std::string_view t) { return damaged_error(file, t); }
VaultError damaged_by_decrypt_error(std::string_view file, std::string_view t) { return damaged_error(file, t); }
VaultError damaged_by_utf8_error(std::string_view file, std::string_view t) { return damaged_error(file, t); }
VaultError damaged_by_error(std::string_view file, std::string_view t) { return damaged_error(file, t); }
VaultError invalid_path(std::string_view path) {
  VaultError e = simple_error(ErrorKind::invalidPath);
  e.path = std::string(path);
  return e;
}
VaultError encryption_error(std::string_view reason) {
  VaultError e = simple_error(ErrorKind::encryption);
  e.reason = std::string(reason);
  return e;
}
VaultError password_too_short(std::uint64_t minimum) {
  VaultError e = simple_error(ErrorKind::passwordTooShort);
  e.minimum = minimum;
  return e;
}
// Suits kinds that need a file and nothing else; io and damaged also read a second field, which is
// not set here.
VaultError file_error(ErrorKind kind, std::string_view file) {
  VaultError e = simple_error(kind);
  e.file = std::string(file);
  return e;
}
// The sentence for this kind is general. The problems themselves come out through describe_error,
// not through error_text.
VaultError invalid_record(std::vector<std::string> problems) {
  VaultError e = simple_error(ErrorKind::invalid);
  e.problems = std::move(problems);
  return e;
}
VaultError coded_conflict(CodedMessage message) {
  VaultError e = simple_error(ErrorKind::CodedConflict);
  e.message = std::move(message);
  return e;
}
VaultError coded_refusal(CodedMessage message, std::vector<std::string> problems) {
  VaultError e = simple_error(ErrorKind::CodedRefusal);
  e.message = std::move(message);
  e.problems = std::move(problems);
  return e;
}
VaultError coded_invalid(CodedMessage message) {
  VaultError e = simple_error(ErrorKind::CodedInvalid);
  e.message = std::move(message);
  return e;
}

}  // namespace quen::records
