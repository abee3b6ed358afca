#pragma once
// The one user-facing error of the command layer: a kind that tells the page
// how to treat it, the English message, the code, the named values that
// filled the message, the record's problems and whether nothing was written.
// Made from the command layer's own codes (make_failure) or from a core error
// (failure_from_core). A Failure never carries a code, password or key.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/error_messages.h"

namespace quen::state {

enum class Kind { locked, notFound, invalid, conflict };

// "locked", "notFound", "invalid", "conflict".
std::string_view kind_text(Kind kind);

struct Failure {
  Kind kind = Kind::conflict;
  std::string message;
  std::string code;
  std::vector<std::pair<std::string, std::string>> values;  // by name, byte order
  std::vector<std::string> problems;
  bool nothing_written = true;
  bool operator==(const Failure&) const = default;
};

// One row of the command layer's own codes.
struct FailureCode {
  std::string_view code;
  Kind kind;
  std::string_view message;  // a template: "{name}" is filled from the values
};

// The 29 codes, searched in this order.
extern const std::array<FailureCode, 29> FAILURE_CODES;

// The failure of `code`: its template from the table (a code not in it is
// its own template), placeholders filled from `values` in their order, the
// values kept ordered by name, no problems, nothing written.
Failure make_failure(Kind kind, std::vector<std::pair<std::string, std::string>> values, std::string_view code);

// make_failure with the kind the table gives the code (conflict when absent).
Failure make_failure(std::string_view code, std::vector<std::pair<std::string, std::string>> values = {});

// A core error as the page sees it: the core's message, code, values,
// problems and nothingWritten (false only for saveUncertain); Kind invalid
// for the core's invalid errors, notFound for its notFound, else conflict.
// The error is dropped afterwards.
Failure failure_from_core(base::VaultError error);

// {"kind","message","code","values":{...},"problems":[...],"nothingWritten"}:
// compact, values in name order, empty values and problems as {} and [].
std::string failure_json(const Failure& failure);

}  // namespace quen::state
