/*
 * Takes a call from its name to its answer. The lookup and the hand-over run on the caller's
 * thread, the rest on a pool worker: fetch the state if the entry takes it, read the arguments in
 * order, run the body. The first step that fails answers with a refusal text and ends the task.
 */
#include "app/commands/dispatch.h"

#include <memory>
#include <vector>

namespace quen::commands {

Dispatcher::Dispatcher(ShellServices& shell, std::size_t base_workers) : shell_(shell), pool_(base_workers) {}

bool Dispatcher::dispatch_command(CommandCall& call) {
  const CommandEntry* entry = find_command(call.name);
  if (entry == nullptr) return false;
  // A CommandCall can be moved but not copied, because of its AnswerChannel; the shared pointer
  // makes the lambda copyable and keeps the call alive while the task runs.
  auto taken = std::make_shared<CommandCall>(std::move(call));
  pool_.submit([entry, taken, &shell = shell_] { command_task(*entry, *taken, shell); });
  return true;
}

std::string refuse_unmanaged_state(std::string_view command) {
  return "no state of type AppState was registered with the shell for argument `state` of command `" +
         std::string(command) + "`";
}

std::string command_not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

namespace {

void answer_task(const CommandEntry& entry, CommandCall& call, ShellServices& shell) {
  state::AppState* state = nullptr;
  if (entry.takes == Takes::state) {
    state = shell.registered_state();
    if (state == nullptr) {
      call.answer.answer(reject_text(refuse_unmanaged_state(entry.name)));
      return;
    }
  }
  std::vector<ArgumentValue> arguments;
  arguments.reserve(entry.arguments.size());
  for (const ArgumentSpec& spec : entry.arguments) {
    auto value = read_argument_value(entry.name, spec, call);
    if (!value) {
      call.answer.answer(reject_text(argument_refusal_text(entry.name, spec.key, value.error().reason)));
      return;
    }
    arguments.push_back(std::move(*value));
  }
  CommandContext context{entry.name, shell, state, arguments, call};
  call.answer.answer(entry.body(context));
}

}  // namespace

void command_task(const CommandEntry& entry, CommandCall& call, ShellServices& shell) {
  try {
    answer_task(entry, call, shell);
  } catch (...) {
    // When the exception came after an answer was given, the channel drops this one.
    call.answer.answer(reject_text(internal_error_text(entry.name)));
  }
  // Comes last, because the arguments and the body read from the payload.
  if (!call.raw_payload()) wipe_json_strings(std::get<Json>(call.payload));
}

}  // namespace quen::commands
