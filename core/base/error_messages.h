#pragma once
// The fixed English message table of VaultError, and the error as the page
// shows it (message, code, values, problems).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/vault_error.h"

namespace quen::base {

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

}  // namespace quen::base
