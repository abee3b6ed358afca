#pragma once
// The shell of the desktop program: what the command layer needs of the
// application (ShellServices) and what the window asks of the shell
// (WindowHandler), joined over the window runtime.
#include <atomic>
#include <memory>

#include "app/commands/dispatch.h"
#include "app/commands/shell_services.h"
#include "app/shell/context.h"
#include "app/shell/transport.h"
#include "platform/window/window_runtime.h"

namespace quen::shell {

class WindowShell final : public commands::ShellServices, public window::WindowHandler {
 public:
  // Both must outlive the shell (in the program they are never destroyed).
  WindowShell(const Context& context, window::WindowRuntime& runtime);

  void place_state(state::AppState& state) { state_.store(&state); }
  // Opens the main window with the page from the page scheme.
  std::optional<std::string> build_main_window();

  // ShellServices
  bool run_on_main_thread(std::function<void()> task) override;
  std::optional<std::filesystem::path> pick_folder_on_main_thread() override;
  void send_event(std::string_view name, const nlohmann::ordered_json& payload) override;
  std::optional<std::filesystem::path> documents_folder() override;
  std::optional<std::filesystem::path> home_folder() override;
  state::AppState* registered_state() override { return state_.load(); }

  // WindowHandler
  bool allow_navigation(const std::string& address) override;
  void deny_new_window(const std::string& address) override;
  std::optional<window::PageReply> page_request(const std::string& path) override;
  void command_message(const std::string& text, const std::string& view_address, window::Reply reply) override;
  void ipc_request(window::IpcRequest request, window::IpcReply reply) override;
  void load_committed() override { gate_.load_committed(); }

 private:
  const Context& context_;
  window::WindowRuntime& runtime_;
  std::atomic<state::AppState*> state_{nullptr};
  commands::Dispatcher dispatcher_;
  CallGate gate_;  // main thread only
};

}  // namespace quen::shell
