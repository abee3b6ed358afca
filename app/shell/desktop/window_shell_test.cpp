// The desktop shell over a recording window runtime: messages in, reply
// envelopes out, through the real gate and dispatcher.
#include "app/shell/desktop/window_shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace quen::shell {
namespace {

// Stands in for the real window: it records what the shell asks for, and it holds posted tasks
// until a test calls run_pending, so each test decides when the main thread's turn comes.
class RecordingRuntime final : public window::WindowRuntime {
 public:
  // One name with both codeset and modifier, and one that yields no tag, so the window should
  // receive a single language.
  std::vector<std::string> language_names() override { return {"sr_RS.UTF-8@latin", "C"}; }
  std::optional<std::string> open_main_window(const window::WindowSpec& spec, const std::string& page_scheme,
                                              const std::string& ipc_scheme, std::size_t max_ipc_body,
                                              window::WindowHandler&) override {
    opened = spec;
    schemes = page_scheme + " " + ipc_scheme;
    max_body = max_ipc_body;
    return std::nullopt;
  }
  bool run_on_main_thread(std::function<void()> task) override {
    // Commands are answered from worker threads, which may post tasks while the test thread reads
    // the queue.
    std::lock_guard<std::mutex> lock(mutex);
    tasks.push_back(std::move(task));
    return true;
  }
  // Takes the whole queue under the lock and runs it unlocked, so a task may post another without
  // deadlock. The new task waits for the next call.
  void run_pending() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard<std::mutex> lock(mutex);
      now.swap(tasks);
    }
    for (auto& task : now) task();
  }
  void run_loop() override {}
  void quit() override {}
  void close_window() override {}
  // Needs no lock: the shell evaluates scripts inside posted tasks, and those run on the test's
  // thread.
  void evaluate_script(const std::string& script) override { scripts.push_back(script); }
  std::optional<std::string> pick_folder() override { return std::nullopt; }
  std::optional<std::string> documents_folder() override { return "/home/u/Documents"; }
  std::optional<std::string> home_folder() override { return std::nullopt; }
  void launch_default_handler(const std::string& address) override { launched.push_back(address); }

  std::optional<window::WindowSpec> opened;
  std::string schemes;
  std::size_t max_body = 0;
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  std::vector<std::string> scripts;
  std::vector<std::string> launched;
};

// Waits for one reply, which may come from a worker thread.
class ReplyBox {
 public:
  // The callback points to this box, so the box must still exist when the answer comes.
  window::Reply reply() {
    return [this](base::SecureBytes envelope) {
      std::lock_guard<std::mutex> lock(mutex_);
      text_ = std::string(base::as_text(envelope));
      // Notifying under the lock matters because the box is a local of send: the waiter cannot
      // return and destroy the condition variable before this call is done.
      done_.notify_all();
    };
  }
  std::string wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also covers a reply that came before the wait began, as refusals do. After 20
    // seconds the placeholder text is returned, so a lost answer fails a comparison and does not
    // hang the test.
    done_.wait_for(lock, std::chrono::seconds(20), [this] { return text_.has_value(); });
    return text_.value_or("(no reply)");
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<std::string> text_;
};

// Builds the shell over a generated context and the recording runtime. The shell keeps references
// to both, so they are declared before it and destroyed after it.
class WindowShellTest : public ::testing::Test {
 protected:
  WindowShellTest() : context_(generate_context()), shell_(context_, runtime_) {}

  // Sends one text message and blocks for its envelope. The default address is the program's own
  // origin, so a test names an address only to play a foreign page.
  std::string send(const std::string& text, const std::string& address = "quenmarrow://localhost/") {
    ReplyBox box;
    shell_.command_message(text, address, box.reply());
    return box.wait();
  }

  Context context_;
  RecordingRuntime runtime_;
  WindowShell shell_;
};

TEST_F(WindowShellTest, MainWindowSettings) {
  EXPECT_EQ(shell_.build_main_window(), std::nullopt);
  ASSERT_TRUE(runtime_.opened);
  EXPECT_EQ(runtime_.opened->title, "Quenmarrow");
  EXPECT_EQ(runtime_.opened->width, 1280);
  EXPECT_EQ(runtime_.opened->height, 900);
  EXPECT_EQ(runtime_.opened->min_width, 360);
  EXPECT_EQ(runtime_.opened->min_height, 480);
  EXPECT_EQ(runtime_.opened->start_address, "quenmarrow://localhost/");
  // From "sr_RS.UTF-8@latin" the codeset goes and the modifier becomes Latn; "C" adds nothing.
  EXPECT_EQ(runtime_.opened->preferred_languages, std::vector<std::string>{"sr-Latn-RS"});
  EXPECT_EQ(runtime_.schemes, "quenmarrow ipc");
  const std::string icon(runtime_.opened->icon_svg.begin(), runtime_.opened->icon_svg.end());
  EXPECT_NE(icon.find("<svg"), std::string::npos);
  // The limit is 20 * 1024 * 1024 + 1 bytes.
  EXPECT_EQ(runtime_.max_body, 20971521u);
}

TEST_F(WindowShellTest, MessagesAreCheckedAndAnswered) {
  // Text that is not JSON fails in the parse, so the answer is the parse error and not the gate's
  // refusal.
  EXPECT_EQ(send("{"), R"({"ok":false,"error":"Malformed command message: not JSON"})");
  // Command names are case-sensitive: "Session" is refused although the address is the program's
  // own.
  EXPECT_EQ(send(R"({"cmd":"Session"})"), R"({"ok":false,"error":"Command Session not allowed by ACL"})");
  // Here the name is in lower case and the address is foreign, which alone brings the same
  // refusal.
  EXPECT_EQ(send(R"({"cmd":"session"})", "https://example.com/"),
            R"({"ok":false,"error":"Command session not allowed by ACL"})");
  // A real command through the real dispatcher, answered from its worker.
  const std::string suggested = send(R"({"cmd":"suggest_password","args":{}})");
  // Only the start of the envelope is fixed; the suggested password itself is left open.
  EXPECT_TRUE(suggested.starts_with(R"({"ok":true,"value":")")) << suggested;
}

TEST_F(WindowShellTest, EventsReachOnlyThisLoadsSubscriptions) {
  // Nobody listens yet, so the posted task runs but evaluates no script. The nullptr payload
  // becomes JSON null.
  shell_.send_event("locked", nullptr);
  runtime_.run_pending();
  EXPECT_TRUE(runtime_.scripts.empty());

  EXPECT_EQ(send(R"({"cmd":"plugin:event|listen","args":{"event":"locked"}})"), R"({"ok":true,"value":null})");
  shell_.send_event("locked", nullptr);
  shell_.send_event("other", nullptr);
  runtime_.run_pending();
  // Two events were sent and one script came out: "other" has no subscription.
  EXPECT_EQ(runtime_.scripts, std::vector<std::string>{R"(window.__quenmarrowHost?.emit("locked",null))"});

  // A committed load drops the earlier subscriptions, so the same event adds no second script and
  // the count stays at one.
  shell_.load_committed();
  shell_.send_event("locked", nullptr);
  runtime_.run_pending();
  EXPECT_EQ(runtime_.scripts.size(), 1u);
}

TEST_F(WindowShellTest, NavigationAndNewWindowsUseTheDesktopHandler) {
  EXPECT_TRUE(shell_.allow_navigation("quenmarrow://localhost/records/X"));
  EXPECT_FALSE(shell_.allow_navigation("https://example.com/x?y=1"));
  // Neither loaded nor handed on: the file address is missing from the launched list below.
  EXPECT_FALSE(shell_.allow_navigation("file:///etc/passwd"));
  shell_.deny_new_window("mailto:a@b.example?subject=Hi&attach=notes.txt");
  // One list covers both methods in call order, and shows that the new-window route also strips
  // the attach parameter.
  EXPECT_EQ(runtime_.launched,
            (std::vector<std::string>{"https://example.com/x?y=1", "mailto:a@b.example?subject=Hi"}));
}

TEST_F(WindowShellTest, PageFilesAndByteRequests) {
  const std::optional<window::PageReply> page = shell_.page_request("/");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->content_type.starts_with("text/html"));
  EXPECT_TRUE(page->content_security_policy.has_value());

  std::optional<window::IpcAnswer> got;
  window::IpcRequest request;
  // The view and the address are in order here, so the command name is the only ground for the
  // refusal.
  request.command = "plugin:window|close";
  request.from_main_view = true;
  request.view_address = "quenmarrow://localhost/";
  shell_.ipc_request(std::move(request), [&got](window::IpcAnswer answer) { got = std::move(answer); });
  // Read without waiting, because a refusal is answered inside ipc_request itself.
  ASSERT_TRUE(got);
  // A refusal still has status 200; the x-answer header marks it, and the body is the bare text
  // without the JSON envelope of the message route.
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(base::as_text(got->body), "Command plugin:window|close not allowed by ACL");
  EXPECT_EQ(got->headers.at(0), (std::pair<std::string, std::string>{"x-answer", "rejected"}));

  // Not POST, or not the main view: refused before the body is looked at.
  got.reset();
  window::IpcRequest bad;
  bad.command = "add_picture";
  // The own address does not make up for this flag, and the broken JSON body must not show up as a
  // parse error in the answer.
  bad.from_main_view = false;
  bad.view_address = "quenmarrow://localhost/";
  bad.headers = {{"Content-Type", "application/json"}};
  bad.body = base::secure_copy("{");
  shell_.ipc_request(std::move(bad), [&got](window::IpcAnswer answer) { got = std::move(answer); });
  ASSERT_TRUE(got);
  EXPECT_EQ(base::as_text(got->body), "Command add_picture not allowed by ACL");
}

}  // namespace
}  // namespace quen::shell
