/*
 * Carries commands between the page and the dispatcher over two routes. Page messages are parsed
 * into a CommandMessage and answered with a JSON envelope; ipc requests become a CommandCall
 * directly and are answered with a typed response. CallGate checks the sender and the command name
 * first, handles the event commands itself and hands the rest to the dispatcher. Bad input comes
 * back as a text in the variant, while the gate answers through the call's own channel.
 */
#include "app/shell/transport.h"

#include <openssl/evp.h>

#include <algorithm>

#include "app/commands/dispatch.h"
#include "app/shell/navigation_policy.h"

namespace quen::shell {
namespace {

using commands::Answer;
using commands::Json;

constexpr std::string_view kListen = "plugin:event|listen";
constexpr std::string_view kUnlisten = "plugin:event|unlisten";

void append(base::SecureBytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// Changes only A to Z, so the result does not depend on the locale and bytes of UTF-8 text stay as
// they are.
std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

bool is_json_content_type(std::string_view type) {
  // find gives npos when there is no ';', and min turns that into the full length.
  // "Application/JSON; charset=utf-8" is cut to "Application/JSON", then trimmed and lowered for
  // the comparison.
  const std::string_view essence = type.substr(0, std::min(type.find(';'), type.size()));
  std::string_view trimmed = essence;
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
  return lowered(trimmed) == "application/json";
}

}  // namespace

std::variant<CommandMessage, std::string> parse_command_message(std::string_view text) {
  // With exceptions off, a syntax error gives a discarded value instead of a throw. Text after the
  // closing brace counts as such an error.
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::string("Malformed command message: not JSON");
  if (!parsed.is_object()) return std::string("Malformed command message: not a JSON object");
  CommandMessage message;
  const auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string()) return std::string("Malformed command message: cmd is not a string");
  message.cmd = cmd->get<std::string>();
  if (const auto args = parsed.find("args"); args != parsed.end()) {
    // An explicit null is refused here; only a missing args keeps the default empty object.
    if (!args->is_object()) return std::string("Malformed command message: args is not an object");
    message.args = std::move(*args);
  }
  if (const auto headers = parsed.find("headers"); headers != parsed.end()) {
    if (!headers->is_object()) return std::string("Malformed command message: headers is not an object");
    for (auto& [name, value] : headers->items()) {
      if (!value.is_string()) return std::string("Malformed command message: a header is not a string");
      // Names that differ only in case share one key, and the one visited last wins.
      message.headers[lowered(name)] = value.get<std::string>();
    }
  }
  return message;
}

std::string base64_padded(std::span<const std::uint8_t> bytes) {
  // Every started group of three bytes takes four characters: 7 bytes give 4 * ((7 + 2) / 3) = 12.
  // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator, and
  // leaves it out of the returned count.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  // EVP_EncodeBlock takes an int length; the ipc limit keeps answers far below it.
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(std::max(written, 0)));
  return out;
}

// Opens the object in the branch for the answer's form and closes it once after the switch, so a
// new form must leave its final brace out.
base::SecureBytes reply_envelope(const Answer& answer) {
  base::SecureBytes out;
  switch (answer.form) {
    case Answer::Form::json:
      append(out, R"({"ok":true,"value":)");
      // The view is already JSON text and goes in as it is; quoting it would turn the value into a
      // string.
      append(out, answer.view());
      break;
    case Answer::Form::bytes: {
      append(out, R"({"ok":true,"bytes":")");
      std::string encoded = base64_padded(std::span<const std::uint8_t>(answer.content.data(), answer.content.size()));
      append(out, encoded);
      std::fill(encoded.begin(), encoded.end(), '\0');
      append(out, "\"");
      break;
    }
    case Answer::Form::failure:
      append(out, R"({"ok":false,"error":)");
      append(out, answer.view());
      break;
    case Answer::Form::text: {
      append(out, R"({"ok":false,"error":)");
      // Plain text has to be quoted and escaped. The replace handler swaps invalid UTF-8 for
      // U+FFFD, where the default handler would throw and leave the call without an envelope.
      append(out, Json(std::string(answer.view())).dump(-1, ' ', false, Json::error_handler_t::replace));
      break;
    }
  }
  append(out, "}");
  return out;
}

std::variant<commands::CommandCall, std::string> call_from_ipc_request(std::string_view command,
                                                                       std::map<std::string, std::string> headers,
                                                                       base::SecureBytes body) {
  std::map<std::string, std::string> lowered_headers;
  for (auto& [name, value] : headers) lowered_headers[lowered(name)] = std::move(value);
  commands::CommandCall call;
  call.name = std::string(command);
  const auto type = lowered_headers.find("content-type");
  // A missing content type is not an error: the body then goes on as raw bytes, even when it is
  // empty.
  if (type != lowered_headers.end() && is_json_content_type(type->second)) {
    const std::string_view text = base::as_text(body);
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::string("Malformed command body: not JSON");
    call.payload = std::move(parsed);
  } else {
    call.payload = std::move(body);
  }
  call.headers = std::move(lowered_headers);
  return call;
}

IpcResponse ipc_response(const Answer& answer) {
  IpcResponse response;
  // The status stays 200 for rejections too, so this flag is what tells the page the outcome.
  const bool resolved = answer.form == Answer::Form::json || answer.form == Answer::Form::bytes;
  switch (answer.form) {
    case Answer::Form::json:
    case Answer::Form::failure:
      response.content_type = "application/json";
      break;
    case Answer::Form::bytes:
      response.content_type = "application/octet-stream";
      break;
    case Answer::Form::text:
      response.content_type = "text/plain; charset=utf-8";
      break;
  }
  response.headers = {
      {"x-answer", resolved ? "resolved" : "rejected"},
      {"Access-Control-Allow-Origin", "quenmarrow://localhost"},
      {"Access-Control-Expose-Headers", "x-answer"},
      {"Cache-Control", "no-store"},
  };
  response.body = answer.content;
  return response;
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

CallGate::CallGate(const Capability& capability, Dispatch dispatch)
    : capability_(capability), dispatch_(std::move(dispatch)) {}

void CallGate::route(commands::CommandCall call, const Sender& sender) {
  // The three refusals share one text, so the page cannot tell a wrong sender from a name that is
  // not allowed. The event commands below pass this check as well and need the capability's
  // permission.
  if (!sender.main_view || !is_internal_url(sender.address) || !capability_.allows(call.name)) {
    call.answer.answer(commands::reject_text(not_allowed_text(call.name)));
    return;
  }
  if (call.name == kListen || call.name == kUnlisten) {
    // Points into call.payload, so the payload must not be moved or changed before the name has
    // been copied out below.
    const Json* event = nullptr;
    if (const Json* payload = std::get_if<Json>(&call.payload); payload && payload->is_object()) {
      if (const auto found = payload->find("event"); found != payload->end() && found->is_string()) event = &*found;
    }
    if (!event) {
      call.answer.answer(commands::reject_text("Command " + call.name + " needs the event name"));
      return;
    }
    if (call.name == kListen) {
      // The set holds a name once however often it is listened to, so a single unlisten ends it.
      // Removing a name that is not there changes nothing and still answers null.
      subscriptions_.insert(event->get<std::string>());
    } else {
      subscriptions_.erase(event->get<std::string>());
    }
    call.answer.answer(commands::resolve_null());
    return;
  }
  // The call goes by reference, so after false its answer channel is still here for the rejection.
  // After true the gate must not touch it, because the dispatcher then owes the answer. An empty
  // dispatcher counts as not taking the call.
  if (!dispatch_ || !dispatch_(call)) {
    call.answer.answer(commands::reject_text(commands::command_not_found_text(call.name)));
  }
}

}  // namespace quen::shell
