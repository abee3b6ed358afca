#pragma once
// The 56 named commands in the order of the page's command client: for each,
// its session rule, what its task takes from the shell, its arguments in the
// order they are read, and its body.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/arguments.h"
#include "app/commands/command_call.h"
#include "app/commands/shell_services.h"

namespace quen::state {
class AppState;
}

namespace quen::commands {

// What a command needs of the session.
enum class SessionRule {
  vault,       // works on the open vault under the idle rule
  session,     // needs an open session, no idle rule
  idle_check,  // applies the idle rule without recording activity
  opens,       // opens a new session, ending any open one first
  ends,        // ends any open session
  none,        // needs no session
};

// What the command's task takes from the shell besides its arguments.
enum class Takes { state, app, nothing };

// What a body is given: the command's name, the shell, the state (null
// unless the command takes it), the arguments read in the catalogue's order,
// and the call itself (its payload and headers, for add_picture).
struct CommandContext {
  std::string_view command;
  ShellServices& shell;
  state::AppState* state;
  std::vector<ArgumentValue>& arguments;
  CommandCall& call;
};

// A body answers the call's outcome; it may throw (the task answers the
// internal error then).
using CommandBody = Answer (*)(CommandContext&);

struct CommandEntry {
  std::string_view name;
  SessionRule rule;
  Takes takes;
  std::vector<ArgumentSpec> arguments;
  CommandBody body;
};

// The 56 commands, in the page client's order.
const std::vector<CommandEntry>& command_catalogue();

// The command of exactly this name (byte for byte), or null. Names shorter
// than 4 or longer than 21 bytes are not looked up.
const CommandEntry* find_command(std::string_view name);

// The bodies wired here.
Answer suggest_password_body(CommandContext& context);
Answer find_backups_body(CommandContext& context);

}  // namespace quen::commands
