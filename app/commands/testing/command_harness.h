#pragma once
// A command harness for tests: temporary profile, data, Documents and home
// folders, an AppState over them, a fake idle clock, a fixed clock for the
// core and a fake shell, with calls driven through the real dispatcher.
// Test code only.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <condition_variable>

#include "app/commands/command_call.h"
#include "app/commands/dispatch.h"
#include "app/commands/shell_services.h"
#include "app/state/app_state.h"
#include "core/base/test_support.h"
#include "core/records/timestamp.h"
#include "core/base/clock.h"

namespace quen::commands::testing {

// An idle clock set by the test: monotonic and wall move apart, the wall
// also backwards; it can throw at its next reading. Thread-safe.
class FakeIdleClock {
 public:
  state::IdleClock clock();
  void set(state::Moment now);
  // Moves both parts by the given seconds; a part never goes below zero.
  void advance(std::int64_t monotonic_seconds, std::int64_t wall_seconds);
  void throw_at_next_reading();
  // The `n`-th reading from now (1: the next) throws; the ones before it do
  // not. A vault command's frame reads the clock before it takes the mutex
  // and again once the core call returned: n = 2 throws inside the frame.
  void throw_at_reading(unsigned n);
  state::Moment now() const;

 private:
  struct Shared {
    mutable std::mutex mutex;
    state::Moment now{{0, 0}, {1'769'860'800, 0}};  // 2026-01-31T12:00:00Z
    unsigned throw_in = 0;  // readings left until the one that throws; 0: none
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

struct Event {
  std::string name;
  std::string payload_json;
  bool operator==(const Event&) const = default;
};

// The shell's stand-in: main-thread tasks run on a thread of its own, the
// folder picker answers from a scripted queue, events are recorded in order.
class FakeShell final : public ShellServices {
 public:
  FakeShell();
  ~FakeShell() override;

  bool run_on_main_thread(std::function<void()> task) override;
  std::optional<std::filesystem::path> pick_folder_on_main_thread() override;
  void send_event(std::string_view name, const nlohmann::ordered_json& payload) override;
  std::optional<std::filesystem::path> documents_folder() override;
  std::optional<std::filesystem::path> home_folder() override;
  state::AppState* registered_state() override;

  // Settings of the stand-in (set before the calls that use them).
  void register_state(state::AppState* state);
  void set_state_lookup_throws(bool throws);
  void set_refuse_hand_over(bool refuse);
  void push_folder_answer(std::optional<std::filesystem::path> answer);
  // A picker that runs in place of the scripted queue (called on the main
  // thread, without the stand-in's mutex held), for a picker that stays open.
  void set_folder_picker(std::function<std::optional<std::filesystem::path>()> picker);
  // Main-thread tasks are taken and then dropped without running, as when
  // the window closes before running them.
  void set_drop_main_tasks(bool drop);
  void set_known_folders(std::optional<std::filesystem::path> documents, std::optional<std::filesystem::path> home);
  bool on_main_thread() const;

  // The events sent so far, taken out.
  std::vector<Event> take_events();

 private:
  void main_loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> main_tasks_;
  std::deque<std::optional<std::filesystem::path>> folder_answers_;
  std::vector<Event> events_;
  std::optional<std::filesystem::path> documents_;
  std::optional<std::filesystem::path> home_;
  state::AppState* state_ = nullptr;
  bool state_lookup_throws_ = false;
  bool refuse_hand_over_ = false;
  bool drop_main_tasks_ = false;
  std::function<std::optional<std::filesystem::path>()> folder_picker_;
  bool stopping_ = false;
  std::thread main_thread_;
};

struct HarnessOptions {
  // Folders to use instead of new temporary ones.
  std::optional<std::filesystem::path> profile;
  std::optional<std::filesystem::path> data;
  std::optional<std::filesystem::path> documents;
  std::optional<std::filesystem::path> home;
  bool data_override = true;  // the data folder is the state's override
  bool documents_known = true;
  bool home_known = true;
  bool register_state = true;
  std::optional<records::Timestamp> time;  // the core clock; none: 2026-01-31T12:00:00Z
  std::size_t workers = 2;
  // What the folder store of every opening goes through; none: the real one.
  std::shared_ptr<vault::FileSystem> file_system;
};

class CommandHarness {
 public:
  explicit CommandHarness(HarnessOptions options = {});
  ~CommandHarness();  // waits for calls under way, then ends any session
  CommandHarness(const CommandHarness&) = delete;
  CommandHarness& operator=(const CommandHarness&) = delete;

  // Drives dispatch_command and waits for the answer; a name the dispatcher
  // did not take answers the shell's "Command {command} not found".
  Answer call(std::string_view name, const Json& args = Json::object(),
              std::map<std::string, std::string> headers = {}, std::optional<base::SecureBytes> bytes = {});
  std::future<Answer> start(std::string_view name, const Json& args = Json::object(),
                            std::map<std::string, std::string> headers = {},
                            std::optional<base::SecureBytes> bytes = {});

  // One iteration of the idle-lock thread; true when it ended the session.
  bool idle_tick();
  // Ends any open session (the run loop's exit).
  void lock();

  FakeIdleClock& idle_clock() { return idle_clock_; }
  base::FixedClock& core_clock() { return *core_clock_; }
  FakeShell& shell() { return shell_; }
  state::AppState& state() { return *state_; }
  Dispatcher& dispatcher() { return *dispatcher_; }
  const std::filesystem::path& profile_folder() const { return profile_; }
  const std::filesystem::path& data_folder() const { return data_; }
  const std::filesystem::path& documents_folder() const { return documents_; }
  const std::filesystem::path& home_folder() const { return home_; }

 private:
  std::filesystem::path folder(const std::optional<std::filesystem::path>& given, std::string_view prefix);

  std::vector<std::unique_ptr<test_support::TempDir>> temp_;
  std::filesystem::path profile_, data_, documents_, home_;
  FakeIdleClock idle_clock_;
  std::shared_ptr<base::FixedClock> core_clock_;
  std::unique_ptr<state::AppState> state_;
  FakeShell shell_;
  std::unique_ptr<Dispatcher> dispatcher_;  // destroyed first: joins the workers
};

// Answers for test messages: "json: ...", "bytes: <n>", "failure: ...", "text: ...".
std::string describe(const Answer& answer);

}  // namespace quen::commands::testing
