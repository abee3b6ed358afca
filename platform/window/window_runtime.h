#pragma once
// The window runtime: the one seam between the shell and the desktop's
// toolkit and web view. Nothing outside this folder sees the toolkit.
//
// Threads: every call of WindowHandler, and every call below except
// run_on_main_thread and a Reply, happens on the main thread (the one that
// called start()).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/secure_bytes.h"

namespace quen::window {

struct PageReply {
  std::string content_type;
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> content_security_policy;
};

struct WindowSpec {
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::string start_address;
  std::vector<std::uint8_t> icon_svg;  // drawn at 16 to 256 px; empty: no icon
  std::vector<std::string> preferred_languages;  // BCP 47 tags, best first
};

// Answers one command message with its reply envelope. May be called from
// any thread, once; the envelope is handed to the page on the main thread.
using Reply = std::function<void(base::SecureBytes envelope)>;

// One byte request of the ipc scheme, as the page sent it.
struct IpcRequest {
  std::string command;  // the path without its leading '/', percent-decoded
  bool from_main_view = false;  // the main view sent it, with method POST
  std::string view_address;
  std::vector<std::pair<std::string, std::string>> headers;
  base::SecureBytes body;  // at most max_ipc_body bytes were read
};

struct IpcAnswer {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  base::SecureBytes body;
};

// Answers one ipc request. May be called from any thread, once; the answer
// is handed to the web view on the main thread.
using IpcReply = std::function<void(IpcAnswer answer)>;

// What the window asks of the shell.
class WindowHandler {
 public:
  virtual ~WindowHandler() = default;
  // Every navigation of the main view: true loads it.
  virtual bool allow_navigation(const std::string& address) = 0;
  // A request for a new window (link target, window.open); always refused.
  virtual void deny_new_window(const std::string& address) = 0;
  // A GET of the page scheme at host localhost from the main view, with the
  // request path still percent-encoded. Nothing: not found.
  virtual std::optional<PageReply> page_request(const std::string& path) = 0;
  // A command message from the main view's page, showing `view_address`.
  virtual void command_message(const std::string& text, const std::string& view_address, Reply reply) = 0;
  // A request of the ipc scheme at host localhost.
  virtual void ipc_request(IpcRequest request, IpcReply reply) = 0;
  // A new page load was committed in the main view.
  virtual void load_committed() = 0;
};

class WindowRuntime {
 public:
  virtual ~WindowRuntime() = default;

  // Starts the toolkit without looking at the program's arguments. Null
  // when it cannot start (no display, for example).
  static std::unique_ptr<WindowRuntime> start();

  // The user's locale names as the C library lists them, best first.
  virtual std::vector<std::string> language_names() = 0;

  // Makes the one main window with a private (ephemeral) web view and
  // developer tools off, serving page files under `page_scheme`. The handler
  // must outlive the runtime. Nothing on success, else the error text.
  // The ipc scheme carries byte requests; at most `max_ipc_body` bytes of a
  // body are read.
  virtual std::optional<std::string> open_main_window(const WindowSpec& spec, const std::string& page_scheme,
                                                      const std::string& ipc_scheme, std::size_t max_ipc_body,
                                                      WindowHandler& handler) = 0;

  // Runs `task` once on the main thread when the loop gets to it.
  // Thread-safe; false when it could not be handed over.
  virtual bool run_on_main_thread(std::function<void()> task) = 0;

  // Runs the event loop until the window closes, quit() is called, or the
  // process gets SIGTERM, SIGHUP or SIGINT.
  virtual void run_loop() = 0;
  virtual void quit() = 0;
  // After the loop: destroys the window and its web view, so that WebKit's
  // helper processes are told to end, and lets pending events run.
  virtual void close_window() = 0;

  // Runs a script in the main view's page; failures are ignored.
  virtual void evaluate_script(const std::string& script) = 0;

  // Shows the system folder picker over the main window (select folder, no
  // title, no start folder) and waits for it while the loop keeps running.
  // Nothing when the user cancelled.
  virtual std::optional<std::string> pick_folder() = 0;

  // The user's Documents and home folders, when the system knows them.
  virtual std::optional<std::string> documents_folder() = 0;
  virtual std::optional<std::string> home_folder() = 0;

  // Hands an address to the desktop's default handler for its kind; returns
  // at once, errors ignored, never through a shell.
  virtual void launch_default_handler(const std::string& address) = 0;
};

}  // namespace quen::window
