#pragma once
// The path of one call: the dispatcher matches the name and starts the
// command's task on the worker pool; the task takes what the command needs
// of the shell, reads the arguments in order, runs the body and answers the
// call exactly once, whatever happens.
#include <cstddef>
#include <string>
#include <string_view>

#include "app/commands/catalogue.h"
#include "app/commands/command_call.h"
#include "app/commands/shell_services.h"
#include "app/commands/worker_pool.h"

namespace quen::commands {

class Dispatcher {
 public:
  // `shell` must outlive the dispatcher. The pool's threads start with the
  // first call; destroying the dispatcher waits for the calls under way.
  explicit Dispatcher(ShellServices& shell, std::size_t base_workers = 2);

  // True when the call was taken (moved out of `call`; its task will answer
  // it); false when the name is none of the 56: `call` is left as it was,
  // unanswered, for the shell to refuse. Never runs a body, reads an
  // argument or waits.
  bool dispatch_command(CommandCall& call);

  std::size_t workers() const { return pool_.workers(); }

 private:
  ShellServices& shell_;
  WorkerPool pool_;
};

// Runs one command's task on the calling thread and answers the call. Any
// exception ends in the answer internal_error_text(command). Every string of
// a JSON payload is wiped before the task returns.
void command_task(const CommandEntry& entry, CommandCall& call, ShellServices& shell);

// The refusal of a command whose task finds no state registered.
std::string refuse_unmanaged_state(std::string_view command);

// The shell's refusal of a name that dispatch_command did not take.
std::string command_not_found_text(std::string_view command);

}  // namespace quen::commands
