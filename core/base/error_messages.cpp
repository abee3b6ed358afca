/*
 * Turns a VaultError into fixed English text, or into a fuller description with its code, values
 * and problems. Both error_text and describe_error first ask error_code for a code with named
 * parameters, look the code up with template_for, and put the parameters into the text with
 * fill_template, so the two give the same message for one error. The table is constant and is the
 * only data they share. The placeholder names in a row must match the parameter names given with
 * its code, or the braces stay in the message.
 */
#include "core/base/error_messages.h"

#include <algorithm>

namespace quen::base {

// The size is fixed here and in the extern declaration, so adding a row means changing both; one
// row too many does not compile.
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

// Compares codes exactly, case included, and the first matching row wins.
std::string_view template_for(std::string_view code) {
  for (const auto& row : ERROR_MESSAGES) {
    if (row.code == code) return row.text;
  }
  // A code without a row becomes its own text. This view points into the caller's string rather
  // than the table, so that string must outlive the use of the result.
  return code;
}

// Makes one pass over the whole text per parameter, in list order, replacing every occurrence of
// its placeholder. With "{file}: {reason}", file "a.age" gives "a.age: {reason}", and reason
// "denied" then gives "a.age: denied". A placeholder with no parameter stays as written, and a
// parameter with no placeholder changes nothing.
std::string fill_template(std::string_view templ, const std::vector<ErrorParam>& params) {
  std::string current(templ);
  for (const auto& p : params) {
    const std::string placeholder = "{" + p.name + "}";
    std::string next;
    std::size_t pos = 0;
    while (true) {
      std::size_t hit = current.find(placeholder, pos);
      if (hit == std::string::npos) break;
      next.append(current, pos, hit - pos);
      next.append(p.value);
      // Goes on behind the placeholder in the old text, so a value that holds its own placeholder
      // is not searched again in this pass and cannot make it loop forever.
      pos = hit + placeholder.size();
    }
    // Copies what follows the last hit; without a hit, pos is still 0 and this is the whole text.
    next.append(current, pos, std::string::npos);
    current = std::move(next);
  }
  return current;
}

CodedMessage error_code(const VaultError& e) {
  // A kind without a code of its own carries its code and parameters ready-made in e.message.
  if (kind_code(e.kind).empty()) return e.message;
  CodedMessage m = coded(kind_code(e.kind));
  switch (e.kind) {
    case ErrorKind::io:
      return std::move(m).with_param("file", e.file).with_param_owned("reason", e.os_error.message());
    case ErrorKind::password_too_short:
      return std::move(m).with_param_number("minimum", e.minimum);
    case ErrorKind::damaged:
      return std::move(m).with_param("file", e.file).with_param("reason", e.reason);
    case ErrorKind::invalid_path:
      return std::move(m).with_param("path", e.path);
    case ErrorKind::encryption:
      return std::move(m).with_param("reason", e.reason);
    case ErrorKind::changed_on_disk:
    case ErrorKind::read_back_failed:
    case ErrorKind::save_uncertain:
      return std::move(m).with_param("file", e.file);
    default:
      return m;
  }
}

std::string error_text(const VaultError& e) {
  CodedMessage m = error_code(e);
  return fill_template(template_for(m.code), m.params);
}

ErrorDescription describe_error(const VaultError& e) {
  CodedMessage m = error_code(e);
  ErrorDescription d;
  d.message = fill_template(template_for(m.code), m.params);
  if (e.kind == ErrorKind::invalid || e.kind == ErrorKind::coded_refusal) {
    d.problems = e.problems;
  } else if (e.kind == ErrorKind::coded_invalid) {
    // The message itself stands as the one problem here; kinds outside these two branches leave
    // the list empty.
    d.problems = {d.message};
  }
  d.code = m.code;
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto& p : m.params) {
    // This agrees with fill_template, where the first value has already replaced the placeholder
    // when a repeat comes up.
    bool seen = std::any_of(values.begin(), values.end(), [&](const auto& v) { return v.first == p.name; });
    if (!seen) values.emplace_back(p.name, p.value);  // the first value of a repeated name is kept
  }
  std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  d.values = std::move(values);
  // A new kind counts as nothing written unless it is excepted here too, as save_uncertain is
  // because its save may have gone through.
  d.nothingWritten = e.kind != ErrorKind::save_uncertain;
  return d;
}

}  // namespace quen::base
