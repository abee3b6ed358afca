#pragma once
// The core error of every record, vault, backup and archive operation: a kind
// with its fields. Errors are values: every fallible core call returns a
// Result<T> or a Status. The English texts are in error_messages.h.
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/base/expected.h"

namespace quen::base {

struct ErrorParam {
  std::string name;
  std::string value;
  bool operator==(const ErrorParam&) const = default;
};

// A code with its parameters, in the order the raiser added them.
struct CodedMessage {
  std::string code;
  std::vector<ErrorParam> params;

  CodedMessage with_param(std::string_view name, std::string_view value) &&;
  CodedMessage with_param_owned(std::string_view name, std::string value) &&;
  CodedMessage with_param_shown(std::string_view name, const std::string& value) &&;
  CodedMessage with_param_number(std::string_view name, std::uint64_t value) &&;
  bool operator==(const CodedMessage&) const = default;
};

// A coded message with a code and no params yet.
CodedMessage coded(std::string_view code);

enum class ErrorKind {
  io,
  wrong_code,
  invalid_code,
  wrong_password,
  password_too_short,
  folder_not_empty,
  damaged,
  invalid_path,
  encryption,
  already_open,
  read_only,
  not_open,
  no_recipients,
  changed_on_disk,
  read_back_failed,
  save_uncertain,
  coded_conflict,
  invalid,
  coded_refusal,
  not_found,
  coded_invalid,
};

// The message code of a kind ("io", "wrongCode", ...); empty for the coded
// kinds, whose code is their message's.
std::string_view kind_code(ErrorKind kind);

// One struct for all kinds; only the fields of `kind` are meaningful:
//   io: file, os_error          damaged: file, reason       invalid_path: path
//   encryption: reason          password_too_short: minimum
//   changed_on_disk / read_back_failed / save_uncertain: file
//   invalid: problems           coded_conflict / coded_invalid: message
//   coded_refusal: message, problems
// Build one with the constructor of its kind below.
struct VaultError {
  ErrorKind kind = ErrorKind::not_found;
  std::string file;
  std::string reason;
  std::error_code os_error;
  std::string path;
  std::uint64_t minimum = 0;
  CodedMessage message;
  std::vector<std::string> problems;

  bool is(ErrorKind k) const { return kind == k; }
  // The coded message's code for coded kinds, else the kind's own code.
  bool has_code(std::string_view code) const;
};

template <class T>
using Result = Expected<T, VaultError>;
using Status = Expected<void, VaultError>;

// One constructor per kind.
VaultError io_error(std::string_view file, std::error_code os_error);
VaultError wrong_code_error();
VaultError invalid_code_error();
VaultError wrong_password_error();
VaultError password_too_short_error(std::uint64_t minimum);
VaultError folder_not_empty_error();
VaultError damaged_error(std::string_view file, std::string_view reason);
VaultError invalid_path_error(std::string_view path);
VaultError encryption_error(std::string_view reason);
VaultError already_open_error();
VaultError read_only_error();
VaultError not_open_error();
VaultError no_recipients_error();
VaultError changed_on_disk_error(std::string_view file);
VaultError read_back_failed_error(std::string_view file);
VaultError save_uncertain_error(std::string_view file);
VaultError coded_conflict_error(CodedMessage message);
VaultError invalid_error(std::vector<std::string> problems);
VaultError coded_refusal_error(CodedMessage message, std::vector<std::string> problems = {});
VaultError not_found_error();
VaultError coded_invalid_error(CodedMessage message);

}  // namespace quen::base
