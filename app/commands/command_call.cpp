/*
 * Builds the answers of a call and delivers one of them to its receiver. The channel keeps the
 * command name, the receiver and the answered flag in a shared block under a mutex; answer claims
 * the flag under the lock and calls the receiver after releasing it. The destructor and move
 * assignment use the same method, so a channel given up unanswered sends the internal error text.
 */
#include "app/commands/command_call.h"

namespace quen::commands {

Answer resolve_json(std::string_view json) { return {Answer::Form::json, base::secure_copy(json)}; }
Answer resolve_secret_json(base::SecureBytes json) { return {Answer::Form::json, std::move(json)}; }
Answer resolve_null() { return resolve_json("null"); }
Answer resolve_bytes(base::SecureBytes bytes) { return {Answer::Form::bytes, std::move(bytes)}; }
Answer reject_failure_json(std::string_view failure_json) {
  return {Answer::Form::failure, base::secure_copy(failure_json)};
}
Answer reject_text(std::string_view text) { return {Answer::Form::text, base::secure_copy(text)}; }

std::string internal_error_text(std::string_view command) {
  return "Command " + std::string(command) +
         " stopped on an internal error. Lock Quenmarrow and open it again to see what was kept.";
}

struct AnswerChannel::Shared {
  std::string command;
  Receiver receiver;
  std::mutex mutex;
  bool answered = false;
};

AnswerChannel::AnswerChannel(std::string command, Receiver receiver) : shared_(std::make_shared<Shared>()) {
  shared_->command = std::move(command);
  shared_->receiver = std::move(receiver);
}

AnswerChannel::AnswerChannel(AnswerChannel&&) noexcept = default;

AnswerChannel& AnswerChannel::operator=(AnswerChannel&& other) noexcept {
  if (this != &other) {
    // The old call would lose its channel in the next step, so it is answered first.
    if (shared_ && !answered()) answer(reject_text(internal_error_text(shared_->command)));
    shared_ = std::move(other.shared_);
  }
  return *this;
}

AnswerChannel::~AnswerChannel() {
  // A moved-from channel has no shared block and stays silent; the new owner answers.
  if (shared_ && !answered()) {
    try {
      answer(reject_text(internal_error_text(shared_->command)));
    } catch (...) {
      // A receiver that throws while the channel goes away has nowhere to go.
    }
  }
}

bool AnswerChannel::answer(Answer given) {
  if (!shared_) return false;
  Receiver receiver;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->answered) return false;
    shared_->answered = true;
    receiver = std::move(shared_->receiver);
  }
  // Runs with the mutex free, so a receiver may call answered() without locking it twice.
  if (receiver) receiver(std::move(given));
  return true;
}

bool AnswerChannel::answered() const {
  // An empty channel counts as answered, since there is no receiver left to wait.
  if (!shared_) return true;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->answered;
}

}  // namespace quen::commands
