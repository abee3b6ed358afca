// The real GTK runtime under a virtual display: the folder picker answered
// through the toolkit, once with a folder, once by cancelling, and each time
// a command message of the page is answered while the picker is open; and a
// reload reported as a new committed load (which clears the page load's
// event subscriptions).
// Run by ctest under xvfb-run and dbus-run-session (label e2e).
#include <gtk/gtk.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/window/window_runtime.h"

namespace quen::window {
namespace {

constexpr char kPage[] = "<!doctype html><title>p</title><p>picker</p>";

class StubHandler final : public WindowHandler {
 public:
  bool allow_navigation(const std::string&) override { return true; }
  void deny_new_window(const std::string&) override {}
  std::optional<PageReply> page_request(const std::string&) override {
    return PageReply{"text/html", std::vector<std::uint8_t>(kPage, kPage + sizeof kPage - 1), std::nullopt};
  }
  void command_message(const std::string& text, const std::string&, Reply reply) override {
    messages.push_back(text);
    // Answered from another thread, as the command layer's workers do.
    std::thread([reply = std::move(reply)] {
      const std::string answer = "pong";
      reply(base::SecureBytes(answer.begin(), answer.end()));
    }).detach();
  }
  void ipc_request(IpcRequest, IpcReply) override {}
  void load_committed() override { ++loads; }

  std::vector<std::string> messages;
  int loads = 0;
};

// Runs the loop until `done` or a few seconds passed.
template <typename Done>
bool spin_until(Done done, int seconds = 20) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

GtkWidget* open_chooser_dialog() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_WIDGET(item->data);
    }
  }
  g_list_free(windows);
  return found;
}

struct Answerer {
  StubHandler* handler = nullptr;
  WindowRuntime* runtime = nullptr;
  std::string folder;  // empty: cancel
  bool pinged = false;
  bool folder_set = false;
  bool answered = false;
  bool dialog_was_folder_mode = false;
  bool dialog_was_transient = false;
  std::string title;
};

gboolean answer_when_open(gpointer data) {
  auto* a = static_cast<Answerer*>(data);
  GtkWidget* dialog = open_chooser_dialog();
  if (dialog == nullptr) return G_SOURCE_CONTINUE;
  if (!a->pinged) {
    a->pinged = true;
    a->dialog_was_folder_mode =
        gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    a->dialog_was_transient = gtk_window_get_transient_for(GTK_WINDOW(dialog)) != nullptr;
    const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
    a->title = title != nullptr ? title : "";
    // The page asks something while the picker is open, and tells us the answer.
    a->runtime->evaluate_script(
        "window.webkit.messageHandlers.quenmarrow.postMessage('ping')"
        ".then(r => window.webkit.messageHandlers.quenmarrow.postMessage('got ' + r))");
    return G_SOURCE_CONTINUE;
  }
  bool got = false;
  for (const std::string& m : a->handler->messages) got = got || m == "got pong";
  if (!got) return G_SOURCE_CONTINUE;
  if (a->folder.empty()) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  } else {
    // In folder mode, with nothing selected, the chooser answers the folder
    // it shows; accept once it shows the chosen one.
    char* shown = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
    const bool there = shown != nullptr && a->folder == shown;
    g_free(shown);
    if (!there) {
      if (!a->folder_set) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), a->folder.c_str());
      a->folder_set = true;
      return G_SOURCE_CONTINUE;
    }
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  }
  a->answered = true;
  return G_SOURCE_REMOVE;
}

class PickerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime_ = WindowRuntime::start().release();
    ASSERT_NE(runtime_, nullptr) << "no display: run under xvfb-run";
    WindowSpec spec;
    spec.title = "Quenmarrow";
    spec.width = 640;
    spec.height = 480;
    spec.start_address = "quenmarrow://localhost/";
    ASSERT_EQ(runtime_->open_main_window(spec, "quenmarrow", "ipc", 1024, handler_), std::nullopt);
    ASSERT_TRUE(spin_until([] { return handler_.loads > 0; }));
  }

  std::optional<std::string> pick(const std::string& folder, Answerer& answerer) {
    answerer = Answerer{};
    answerer.handler = &handler_;
    answerer.runtime = runtime_;
    answerer.folder = folder;
    handler_.messages.clear();
    const guint source = g_timeout_add(50, answer_when_open, &answerer);
    std::optional<std::string> chosen = runtime_->pick_folder();
    if (!answerer.answered) g_source_remove(source);
    return chosen;
  }

  static inline WindowRuntime* runtime_ = nullptr;
  static inline StubHandler handler_;
};

TEST_F(PickerTest, AnswersTheChosenFolder) {
  char pattern[] = "/tmp/quen-picker-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = std::filesystem::path(pattern) / "Chosen folder";
  std::filesystem::create_directory(folder);
  Answerer answerer;
  std::optional<std::string> chosen = pick(folder, answerer);
  EXPECT_TRUE(answerer.answered);
  EXPECT_TRUE(answerer.dialog_was_folder_mode);
  EXPECT_TRUE(answerer.dialog_was_transient);
  EXPECT_EQ(chosen, folder);
  EXPECT_EQ(handler_.messages, (std::vector<std::string>{"ping", "got pong"}));
  std::filesystem::remove_all(pattern);
}

TEST_F(PickerTest, CancellingAnswersNothing) {
  Answerer answerer;
  std::optional<std::string> chosen = pick("", answerer);
  EXPECT_TRUE(answerer.answered);
  EXPECT_EQ(chosen, std::nullopt);
  EXPECT_EQ(handler_.messages, (std::vector<std::string>{"ping", "got pong"}));
}

TEST_F(PickerTest, AReloadIsANewCommittedLoad) {
  const int before = handler_.loads;
  runtime_->evaluate_script("location.reload()");
  EXPECT_TRUE(spin_until([before] { return handler_.loads == before + 1; }));
}

}  // namespace
}  // namespace quen::window
