#pragma once
// One call from the page as the shell hands it over: the command name, the
// payload (a JSON value with its members in received order, or raw bytes),
// the request headers, and the channel on which it is answered exactly once.
//
// Every answer's content is held in secure memory: some answers carry a
// secret (the PAPER code, a suggested password, picture bytes), and one type
// for all keeps the rule simple. The receiver wipes it by dropping it.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/base/secure_bytes.h"

namespace quen::commands {

using Json = nlohmann::ordered_json;

struct Answer {
  enum class Form {
    json,     // resolved with a JSON text
    bytes,    // resolved with raw bytes
    failure,  // rejected with a Failure written as JSON
    text,     // rejected with a plain text
  };
  Form form = Form::text;
  base::SecureBytes content;

  std::string_view view() const { return base::as_text(content); }
  bool operator==(const Answer&) const = default;
};

Answer resolve_json(std::string_view json);
Answer resolve_secret_json(base::SecureBytes json);
Answer resolve_null();
Answer resolve_bytes(base::SecureBytes bytes);
Answer reject_failure_json(std::string_view failure_json);
Answer reject_text(std::string_view text);

// Answers a call once: the first answer is handed to the receiver, later
// ones are dropped. A channel destroyed unanswered answers with the internal
// error text of its command, so that no call is left waiting. Thread-safe.
class AnswerChannel {
 public:
  using Receiver = std::function<void(Answer)>;
  AnswerChannel() = default;
  AnswerChannel(std::string command, Receiver receiver);
  AnswerChannel(AnswerChannel&&) noexcept;
  AnswerChannel& operator=(AnswerChannel&&) noexcept;
  ~AnswerChannel();

  // True when this was the first answer.
  bool answer(Answer answer);
  bool answered() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// "Command {command} stopped on an internal error. Lock Quenmarrow and open
// it again to see what was kept."
std::string internal_error_text(std::string_view command);

struct CommandCall {
  std::string name;
  std::variant<Json, base::SecureBytes> payload = Json::object();
  std::map<std::string, std::string> headers;
  AnswerChannel answer;

  bool raw_payload() const { return payload.index() == 1; }
};

}  // namespace quen::commands
