#pragma once
// The core error of every record, vault, backup and archive operation: a kind
// with its fields, rendered through the fixed English message table.
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/base/expected.h"

namespace quen::records {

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

// In declaration order; the index is the kind's position.
enum class ErrorKind {
  io,
  wrongCode,
  invalidCode,
  wrongPassword,
  passwordTooShort,
  folderNotEmpty,
  damaged,
  invalidPath,
  encryption,
  alreadyOpen,
  readOnly,
  notOpen,
  noRecipients,
  changedOnDisk,
  readBackFailed,
  saveUncertain,
  CodedConflict,
  invalid,
  CodedRefusal,
  notFound,
  CodedInvalid,
};

// One struct for all kinds; only the fields of `kind` are meaningful:
//   io: file, os_error          damaged: file, reason       invalidPath: path
//   encryption: reason          passwordTooShort: minimum
//   changedOnDisk / readBackFailed / saveUncertain: file
//   invalid: problems           CodedConflict / CodedInvalid: message
//   CodedRefusal: message, problems
struct VaultError {
  ErrorKind kind = ErrorKind::notFound;
  std::string file;
  std::string reason;
  std::error_code os_error;
  std::string path;
  std::uint64_t minimum = 0;
  CodedMessage message;
  std::vector<std::string> problems;

  // The coded message's code for coded kinds, else the kind's own code.
  bool is(ErrorKind k) const { return kind == k; }
  bool has_code(std::string_view code) const;
};

template <class T>
using Result = base::Expected<T, VaultError>;
using Status = base::Expected<void, VaultError>;

struct ErrorDescription {
  std::string message;
  std::string code;
  std::vector<std::pair<std::string, std::string>> values;  // by name, byte order, one per name
  std::vector<std::string> problems;
  bool nothingWritten = true;
};

// The 38 (code, template) rows, searched in order.
struct MessageRow {
  std::string_view code;
  std::string_view text;
};
extern const MessageRow ERROR_MESSAGES[38];

std::string_view template_for(std::string_view code);
std::string fill_template(std::string_view templ, const std::vector<ErrorParam>& params);
CodedMessage error_code(const VaultError& error);
ErrorDescription describe_error(const VaultError& error);
std::string error_text(const VaultError& error);

// Constructors.
VaultError simple_error(ErrorKind kind);  // kinds without fields
VaultError io_error_at(const std::string& file, std::error_code os_error);
VaultError io_error_for(std::string_view file, std::error_code os_error);
VaultError damaged_error(std::string_view file, std::string_view reason);
VaultError damaged_owned(std::string file, std::string reason);
VaultError damaged_with_reason(std::string_view file, std::string reason);
VaultError damaged_by_io_error(std::string_view file, std::error_code os_error);
VaultError damaged_by_json_error(std::string file, std::string_view json_error_text);
VaultError damaged_by_json_error_at(std::string_view file, std::string_view json_error_text);
VaultError damaged_by_date_error(std::string_view file, std::string_view date_error_text);
VaultError damaged_by_decrypt_error(std::string_view file, std::string_view decrypt_error_text);
VaultError damaged_by_utf8_error(std::string_view file, std::string_view utf8_error_text);
VaultError damaged_by_error(std::string_view file, std::string_view error_text);
VaultError invalid_path(std::string_view path);
VaultError encryption_error(std::string_view reason);
VaultError password_too_short(std::uint64_t minimum);
VaultError file_error(ErrorKind kind, std::string_view file);  // changedOnDisk, readBackFailed, saveUncertain
VaultError invalid_record(std::vector<std::string> problems);
VaultError coded_conflict(CodedMessage message);
VaultError coded_refusal(CodedMessage message, std::vector<std::string> problems = {});
VaultError coded_invalid(CodedMessage message);

}  // namespace quen::records
