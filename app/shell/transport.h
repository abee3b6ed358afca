#pragma once
// The page transport, without the window toolkit: the command message the
// page sends and the envelope it gets back, the byte requests of the ipc
// scheme and their answers, and the checks every call passes before the
// dispatcher sees it.
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/commands/command_call.h"
#include "app/shell/context.h"
#include "core/base/secure_bytes.h"

namespace quen::shell {

// A command message, parsed: `{"cmd":…,"args":{…},"headers":{…}}`, with
// the members of args in received order. Absent args or headers are empty.
struct CommandMessage {
  std::string cmd;
  commands::Json args = commands::Json::object();
  std::map<std::string, std::string> headers;
};

// The message, or the plain text of its rejection when it is malformed (not
// JSON, not an object, cmd not a string, args not an object, a header not a
// string). The text names what is wrong and never repeats the message.
std::variant<CommandMessage, std::string> parse_command_message(std::string_view text);

// The reply envelope of an answer: {"ok":true,"value":<JSON text>},
// {"ok":true,"bytes":"<base64>"}, {"ok":false,"error":<Failure object>} or
// {"ok":false,"error":"<text>"}. Held in secure memory: answers can carry
// secrets.
base::SecureBytes reply_envelope(const commands::Answer& answer);

// Padded standard base64 (what the page's atob reads).
std::string base64_padded(std::span<const std::uint8_t> bytes);

// The largest ipc body read: one byte over the largest picture, so that an
// oversized picture still reaches its command and is refused there.
inline constexpr std::size_t kMaxIpcBodyBytes = 20'971'521;

// The call of a byte request `POST ipc://localhost/<command>`: an
// application/json body (parameters after ';' allowed, any case) is the JSON
// payload, any other body the raw bytes. The headers are the request's, names
// lower-cased. A JSON body that does not parse is the rejection text.
std::variant<commands::CommandCall, std::string> call_from_ipc_request(std::string_view command,
                                                                       std::map<std::string, std::string> headers,
                                                                       base::SecureBytes body);

// What the ipc handler answers: always status 200; `x-answer` is
// "resolved" or "rejected"; the body is the answer's content.
struct IpcResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // in this order
  base::SecureBytes body;
};
IpcResponse ipc_response(const commands::Answer& answer);

// Who sent a call: whether it came from the main window's view, and the
// address that view shows at that moment.
struct Sender {
  bool main_view = false;
  std::string address;
};

// "Command {command} not allowed by ACL"
std::string not_allowed_text(std::string_view command);

// The checks before dispatch, and this page load's event subscriptions.
// Used on the main thread only.
class CallGate {
 public:
  using Dispatch = std::function<bool(commands::CommandCall&)>;

  // `capability` must outlive the gate. `dispatch` takes the call and
  // answers it later (true), or leaves it unanswered (false).
  CallGate(const Capability& capability, Dispatch dispatch);

  // Checks in order: the sender is the main view at an internal address and
  // the capability allows the name, else "Command {c} not allowed by ACL";
  // the two event commands are answered here (null) and edit the
  // subscriptions; a name the dispatcher does not take gets "Command {c} not
  // found". Every call is answered exactly once.
  void route(commands::CommandCall call, const Sender& sender);

  // A new page load was committed: its subscriptions start empty.
  void load_committed() { subscriptions_.clear(); }

  bool subscribed(std::string_view event) const { return subscriptions_.contains(std::string(event)); }

 private:
  const Capability& capability_;
  Dispatch dispatch_;
  std::set<std::string> subscriptions_;
};

}  // namespace quen::shell
