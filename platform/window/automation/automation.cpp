// The test build's controls of the window: WebKit automation for
// WebKitWebDriver, and printing the page to a PDF file.
#include "platform/window/automation/automation.h"

#include "platform/window/gtk_hooks.h"

namespace quen::window {
namespace {

// The signal detail in content_made and the script below spell this name out again; all three must
// match or the page's message does not arrive.
constexpr const char* kPrintHandler = "quenmarrowPrint";
// Under automation WebKit returns from window.print() at once without
// emitting the view's print signal, so the page's call is carried to the
// shell by a script message instead.
constexpr const char* kPrintScript =
    "window.print = function () { window.webkit.messageHandlers.quenmarrowPrint.postMessage('print'); };";

// Turns the parsed options into WebKit calls at the points where the runtime calls the hooks. Its
// address is the user data of the signals it connects, so it must outlive the context, the content
// manager and the view.
class TestHooks final : public GtkHooks {
 public:
  explicit TestHooks(TestControls controls) : controls_(std::move(controls)) {}

  bool controlled_by_automation() override { return controls_.automation; }

  void context_made(WebKitWebContext* context) override {
    if (!controls_.automation) return;
    webkit_web_context_set_automation_allowed(context, TRUE);
    // This starts a chain: a new session brings on_automation_started, which connects the request
    // for a view that on_create_web_view answers.
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  void content_made(WebKitUserContentManager* content) override {
    if (!controls_.print_to) return;
    webkit_user_content_manager_register_script_message_handler(content, kPrintHandler);
    g_signal_connect(content, "script-message-received::quenmarrowPrint", G_CALLBACK(on_print_message), this);
    // Injection at document start replaces window.print before the page's own scripts can call it.
    // Only the top frame gets the replacement.
    WebKitUserScript* script =
        webkit_user_script_new(kPrintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                               nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The content manager keeps its own reference to the script.
    webkit_user_script_unref(script);
  }

  void view_made(WebKitWebView* view, GtkWidget* window) override {
    view_ = view;
    window_ = window;
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), this);
    // WebDriver's DELETE /session closes the view; without this the program
    // would outlive the session.
    if (controls_.automation) g_signal_connect(view, "close", G_CALLBACK(on_close), this);
  }

 private:
  // Both pointers are borrowed from the runtime, so they are cleared here; later callbacks then
  // find null and not a destroyed widget.
  static void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<TestHooks*>(data);
    self->view_ = nullptr;
    self->window_ = nullptr;
  }

  static void on_close(WebKitWebView*, gpointer data) {
    auto* self = static_cast<TestHooks*>(data);
    // Destroying the window also runs the runtime's own destroy handler, which ends the main loop.
    if (self->window_ != nullptr) gtk_widget_destroy(self->window_);
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Quenmarrow");
    webkit_application_info_set_version(info, 0, 1, 3);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
  }

  // The session gets the main view once; the program has no second one.
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<TestHooks*>(data);
    // A null answer gives the session no view, both on a second request and once the window is
    // gone.
    if (self->view_given_ || self->view_ == nullptr) return nullptr;
    self->view_given_ = true;
    return self->view_;
  }

  static void on_print_message(WebKitUserContentManager*, JSCValue*, gpointer data) {
    auto* self = static_cast<TestHooks*>(data);
    if (self->view_ == nullptr || !self->controls_.print_to) return;
    std::string uri = *self->controls_.print_to;
    if (uri.rfind("file:", 0) != 0) {
      gchar* made = g_filename_to_uri(uri.c_str(), nullptr, nullptr);
      if (made == nullptr) return;
      uri = made;
      g_free(made);
    }
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri.c_str());
    WebKitPrintOperation* operation = webkit_print_operation_new(self->view_);
    webkit_print_operation_set_print_settings(operation, settings);
    // Printing goes on after this function returns, so the operation keeps its reference until
    // "finished" drops it. The plus sign turns the lambda into the plain function pointer that
    // G_CALLBACK can cast.
    g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer) { g_object_unref(op); }),
                     nullptr);
    // This call prints with the settings given and opens no dialog.
    webkit_print_operation_print(operation);
    g_object_unref(settings);
  }

  TestControls controls_;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  bool view_given_ = false;
};

}  // namespace

// Stops at the first argument it does not know and names it in error; on success error is left
// untouched. No arguments give the defaults, with both controls off.
std::optional<TestControls> parse_test_controls(const std::vector<std::string>& arguments, std::string& error) {
  TestControls controls;
  const std::string print_flag = "--print-to=";
  for (const std::string& argument : arguments) {
    if (argument == "--automation") {
      controls.automation = true;
    } else if (argument.rfind(print_flag, 0) == 0 && argument.size() > print_flag.size()) {
      // The value is what follows the 11 characters of the flag, so --print-to=/tmp/a.pdf gives
      // /tmp/a.pdf. The flag with nothing after it is refused as unknown, and when it is repeated
      // the last value wins.
      controls.print_to = argument.substr(print_flag.size());
    } else {
      error = "unknown option " + argument;
      return std::nullopt;
    }
  }
  return controls;
}

void install_test_controls(const TestControls& controls) {
  // Kept for the life of the process, like the runtime it hooks into.
  install_gtk_hooks(new TestHooks(controls));
}

}  // namespace quen::window
