#pragma once
// What the command layer needs of the application shell. The window shell
// implements it; tests and the JSON-lines driver use a stand-in.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quen::state {
class AppState;
}

namespace quen::commands {

class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // Hands `task` to the main thread, which runs it later; false when it could
  // not be handed over (the task is then dropped without running).
  virtual bool run_on_main_thread(std::function<void()> task) = 0;

  // Shows the system folder picker and answers the chosen folder, or none
  // when the user cancelled. Called on the main thread only.
  virtual std::optional<std::filesystem::path> pick_folder_on_main_thread() = 0;

  // Sends the named event with its payload to the page; a failure to send is
  // the shell's to ignore.
  virtual void send_event(std::string_view name, const nlohmann::ordered_json& payload) = 0;

  // The user's Documents and home folders, when the system knows them.
  virtual std::optional<std::filesystem::path> documents_folder() = 0;
  virtual std::optional<std::filesystem::path> home_folder() = 0;

  // The application state registered at start-up, or null before that.
  virtual state::AppState* registered_state() = 0;
};

}  // namespace quen::commands
