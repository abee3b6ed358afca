// The desktop program: the context on its own thread, the window runtime,
// then the setup step on the loop's first idle callback. It ends with _exit:
// the state, the dispatcher and the shell are never destroyed, because the
// detached threads outlive main.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include "app/commands/idle_lock.h"
#include "app/shell/context.h"
#include "app/shell/desktop/window_shell.h"
#include "app/shell/startup.h"
#include "app/state/app_state.h"
#include "app/shell/startup_environment.h"
#include "platform/window/window_runtime.h"
#ifdef QUEN_TEST_CONTROLS
#include <string>
#include <vector>

#include "platform/window/automation/automation.h"
#endif

namespace {

void write_line(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

}  // namespace

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  using namespace quen;
#ifdef QUEN_TEST_CONTROLS
  // The test build: WebKitWebDriver starts it with the inspector variables
  // set, and its options drive the window.
  std::string option_error;
  std::optional<window::TestControls> controls =
      window::parse_test_controls(std::vector<std::string>(argv + 1, argv + argc), option_error);
  if (!controls) {
    write_line("quenmarrow-e2e: " + option_error);
    return 2;
  }
#else
  // Before any web context exists: no inspector port in this program, and
  // its arguments are never read.
  shell::remove_inspector_variables();
#endif
  shell::Context* context = nullptr;
  window::WindowRuntime* runtime = nullptr;
  shell::RunSteps steps;
  steps.build_context = [&context] { context = new shell::Context(shell::generate_context()); };
  steps.start_window_runtime = [&] {
    runtime = window::WindowRuntime::start().release();
#ifdef QUEN_TEST_CONTROLS
    if (runtime != nullptr) window::install_test_controls(*controls);
#endif
    return runtime != nullptr;
  };
  steps.write_line = write_line;
  steps.run_loop = [&context, &runtime] {
    auto* shell_services = new shell::WindowShell(*context, *runtime);
    runtime->run_on_main_thread([context = context, shell_services] {
      shell::SetupSteps setup;
      setup.environment = shell::process_environment();
      setup.identifier = context->identity.identifier;
      // Released, never destroyed: the detached threads outlive main.
      setup.place_state = [shell_services](std::unique_ptr<state::AppState> state) {
        shell_services->place_state(*state.release());
      };
      setup.build_main_window = [shell_services] { return shell_services->build_main_window(); };
      // The idle-lock thread: detached, it runs for the life of the process.
      setup.spawn_idle_thread = [shell_services] {
        try {
          std::thread(commands::idle_lock_loop, std::ref(*shell_services)).detach();
          return true;
        } catch (const std::system_error&) {
          return false;
        }
      };
      if (std::optional<std::string> error = shell::setup(setup)) {
        write_line(*error);
        _exit(shell::kStartFailureExit);
      }
    });
    runtime->run_loop();
    shell::on_run_event(shell_services->registered_state(), shell::RunEvent::exit);
    runtime->close_window();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
    return 0;
  };
  return shell::run(steps);
}
