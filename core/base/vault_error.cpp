/*
 * Builds VaultError values and answers which code each one carries. The public constructors start
 * from of_kind, directly or through with_file and with_message, and fill only the fields their
 * kind uses; the rest keep their defaults. Plain kinds take their code from a table indexed by the
 * enum, while the three coded kinds carry it in a CodedMessage, which is started by coded,
 * extended by the with_param calls and then moved into the error.
 */
#include "core/base/vault_error.h"

namespace quen::base {

namespace {
// By ErrorKind's declaration order.
constexpr std::string_view kKindCodes[] = {
    "io",           "wrongCode",      "invalidCode",   "wrongPassword", "passwordTooShort", "folderNotEmpty",
    "damaged",      "invalidPath",    "encryption",    "alreadyOpen",   "readOnly",         "notOpen",
    "noRecipients", "changedOnDisk",  "readBackFailed", "saveUncertain", "",                 "invalid",
    "",             "notFound",       "",
};
// Stops the build when a kind is added without a table entry, as long as coded_invalid stays the
// last enumerator: its value 20 plus one matches the 21 entries. Only the count is checked, so two
// swapped codes would still compile.
static_assert(std::size(kKindCodes) == static_cast<std::size_t>(ErrorKind::coded_invalid) + 1);

// These are the kinds whose table entry is empty. A new coded kind has to be added here too, or
// has_code would compare against that empty entry instead of the message's code.
bool is_coded(ErrorKind k) {
  return k == ErrorKind::coded_conflict || k == ErrorKind::coded_refusal || k == ErrorKind::coded_invalid;
}

VaultError of_kind(ErrorKind kind) {
  VaultError e;
  e.kind = kind;
  return e;
}
VaultError with_file(ErrorKind kind, std::string_view file) {
  VaultError e = of_kind(kind);
  e.file = std::string(file);
  return e;
}
VaultError with_message(ErrorKind kind, CodedMessage message) {
  VaultError e = of_kind(kind);
  e.message = std::move(message);
  return e;
}
}  // namespace

// The enum value is used as the index without a bounds check, so kind must be a declared
// enumerator; not_found is 19 and gives "notFound".
std::string_view kind_code(ErrorKind kind) { return kKindCodes[static_cast<int>(kind)]; }

CodedMessage coded(std::string_view code) { return CodedMessage{std::string(code), {}}; }

// Callable only on a temporary or a moved message, which lets calls chain straight after
// coded(...). The parameter is appended without a look for an equal name, so a repeated name is
// kept twice, in the order added.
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
// The number is kept as decimal text, 3 as "3", because a param value is a string whatever it came
// from.
CodedMessage CodedMessage::with_param_number(std::string_view name, std::uint64_t value) && {
  params.push_back({std::string(name), std::to_string(value)});
  return std::move(*this);
}

bool VaultError::has_code(std::string_view code) const {
  if (is_coded(kind)) return message.code == code;
  return kind_code(kind) == code;
}

VaultError io_error(std::string_view file, std::error_code os_error) {
  VaultError e = with_file(ErrorKind::io, file);
  e.os_error = os_error;
  return e;
}
VaultError wrong_code_error() { return of_kind(ErrorKind::wrong_code); }
VaultError invalid_code_error() { return of_kind(ErrorKind::invalid_code); }
VaultError wrong_password_error() { return of_kind(ErrorKind::wrong_password); }
VaultError password_too_short_error(std::uint64_t minimum) {
  VaultError e = of_kind(ErrorKind::password_too_short);
  e.minimum = minimum;
  return e;
}
VaultError folder_not_empty_error() { return of_kind(ErrorKind::folder_not_empty); }
VaultError damaged_error(std::string_view file, std::string_view reason) {
  VaultError e = with_file(ErrorKind::damaged, file);
  e.reason = std::string(reason);
  return e;
}
VaultError invalid_path_error(std::string_view path) {
  VaultError e = of_kind(ErrorKind::invalid_path);
  e.path = std::string(path);
  return e;
}
VaultError encryption_error(std::string_view reason) {
  VaultError e = of_kind(ErrorKind::encryption);
  e.reason = std::string(reason);
  return e;
}
VaultError already_open_error() { return of_kind(ErrorKind::already_open); }
VaultError read_only_error() { return of_kind(ErrorKind::read_only); }
VaultError not_open_error() { return of_kind(ErrorKind::not_open); }
VaultError no_recipients_error() { return of_kind(ErrorKind::no_recipients); }
VaultError changed_on_disk_error(std::string_view file) { return with_file(ErrorKind::changed_on_disk, file); }
VaultError read_back_failed_error(std::string_view file) { return with_file(ErrorKind::read_back_failed, file); }
VaultError save_uncertain_error(std::string_view file) { return with_file(ErrorKind::save_uncertain, file); }
VaultError coded_conflict_error(CodedMessage message) {
  return with_message(ErrorKind::coded_conflict, std::move(message));
}
VaultError invalid_error(std::vector<std::string> problems) {
  VaultError e = of_kind(ErrorKind::invalid);
  e.problems = std::move(problems);
  return e;
}
// Both arguments are taken by value and moved on, so a caller that passes temporaries pays for no
// copy of the strings.
VaultError coded_refusal_error(CodedMessage message, std::vector<std::string> problems) {
  VaultError e = with_message(ErrorKind::coded_refusal, std::move(message));
  e.problems = std::move(problems);
  return e;
}
VaultError not_found_error() { return of_kind(ErrorKind::not_found); }
VaultError coded_invalid_error(CodedMessage message) {
  return with_message(ErrorKind::coded_invalid, std::move(message));
}

}  // namespace quen::base
