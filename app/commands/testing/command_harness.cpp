/*
 * Test calls travel from CommandHarness::start through the real Dispatcher and come back as an
 * Answer in a future, while a fake idle clock and a fake shell take the place of time and the
 * window system. The harness sets up folders, state, shell settings and dispatcher in that order,
 * and takes the dispatcher down before it ends the session. FakeShell runs the tasks handed to it
 * on one thread of its own; its mutex guards the scripted answers, flags and recorded events, so
 * the test and other threads can use them at once.
 */
#include "app/commands/testing/command_harness.h"

#include <stdexcept>

#include "app/commands/idle_lock.h"

namespace quen::commands::testing {

// ---- FakeIdleClock ----

state::IdleClock FakeIdleClock::clock() {
  // The closure holds a share of the readings, not a pointer to this object, so it stays usable
  // after the FakeIdleClock is gone, and later set or advance calls show through it.
  return [shared = shared_] {
    std::lock_guard<std::mutex> lock(shared->mutex);
    // With throw_in at 2, the first reading lowers it to 1 and returns, the second lowers it to 0
    // and throws; after that, 0 lets readings succeed again.
    if (shared->throw_in > 0 && --shared->throw_in == 0) {
      throw std::runtime_error("the test's idle clock was told to fail");
    }
    return shared->now;
  };
}

void FakeIdleClock::set(state::Moment now) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->now = now;
}

namespace {
// Moves whole seconds and keeps the fraction, except that a step back past zero gives the empty
// span: 5.5 s moved by -3 is 2.5 s, moved by -7 is 0. The sign is tested first because the
// comparison is unsigned.
state::Span moved(state::Span span, std::int64_t seconds) {
  if (seconds < 0 && static_cast<std::uint64_t>(-seconds) > span.seconds) return {};
  span.seconds = static_cast<std::uint64_t>(static_cast<std::int64_t>(span.seconds) + seconds);
  return span;
}
}  // namespace

void FakeIdleClock::advance(std::int64_t monotonic_seconds, std::int64_t wall_seconds) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->now.monotonic = moved(shared_->now.monotonic, monotonic_seconds);
  shared_->now.wall = moved(shared_->now.wall, wall_seconds);
}

void FakeIdleClock::throw_at_next_reading() { throw_at_reading(1); }

// A new count replaces one still pending, and 0 cancels it.
void FakeIdleClock::throw_at_reading(unsigned n) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->throw_in = n;
}

state::Moment FakeIdleClock::now() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->now;
}

// ---- FakeShell ----

FakeShell::FakeShell() : main_thread_([this] { main_loop(); }) {}

FakeShell::~FakeShell() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so the loop cannot miss it between testing its condition and going to
    // sleep.
    stopping_ = true;
  }
  wake_.notify_all();
  main_thread_.join();
}

void FakeShell::main_loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !main_tasks_.empty(); });
    // The wait ends with an empty queue only when stopping, so tasks queued before the stop still
    // run before the thread ends.
    if (main_tasks_.empty()) return;
    std::function<void()> task = std::move(main_tasks_.front());
    main_tasks_.pop_front();
    // The mutex is free while the task runs, since a task may call back into this shell, for
    // example to pick a folder, and would otherwise deadlock.
    lock.unlock();
    task();
    lock.lock();
  }
}

bool FakeShell::run_on_main_thread(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (refuse_hand_over_ || stopping_) return false;
    if (drop_main_tasks_) return true;  // `task` is dropped unrun as this returns
    main_tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
  return true;
}

std::optional<std::filesystem::path> FakeShell::pick_folder_on_main_thread() {
  std::function<std::optional<std::filesystem::path>()> picker;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied out so that a picker which stays open blocks its own thread only, while other shell
    // calls still get the mutex.
    picker = folder_picker_;
  }
  if (picker) return picker();
  std::lock_guard<std::mutex> lock(mutex_);
  if (folder_answers_.empty()) return std::nullopt;
  std::optional<std::filesystem::path> answer = std::move(folder_answers_.front());
  folder_answers_.pop_front();
  return answer;
}

void FakeShell::send_event(std::string_view name, const nlohmann::ordered_json& payload) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Turned into text at once, so the record does not depend on the payload after this call.
  events_.push_back({std::string(name), payload.dump()});
}

std::optional<std::filesystem::path> FakeShell::documents_folder() {
  std::lock_guard<std::mutex> lock(mutex_);
  return documents_;
}

std::optional<std::filesystem::path> FakeShell::home_folder() {
  std::lock_guard<std::mutex> lock(mutex_);
  return home_;
}

state::AppState* FakeShell::registered_state() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_lookup_throws_) throw std::runtime_error("the test's shell was told to fail");
  return state_;
}

void FakeShell::register_state(state::AppState* state) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = state;
}

void FakeShell::set_state_lookup_throws(bool throws) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_lookup_throws_ = throws;
}

void FakeShell::set_refuse_hand_over(bool refuse) {
  std::lock_guard<std::mutex> lock(mutex_);
  refuse_hand_over_ = refuse;
}

void FakeShell::push_folder_answer(std::optional<std::filesystem::path> answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  folder_answers_.push_back(std::move(answer));
}

void FakeShell::set_folder_picker(std::function<std::optional<std::filesystem::path>()> picker) {
  std::lock_guard<std::mutex> lock(mutex_);
  folder_picker_ = std::move(picker);
}

void FakeShell::set_drop_main_tasks(bool drop) {
  std::lock_guard<std::mutex> lock(mutex_);
  drop_main_tasks_ = drop;
}

void FakeShell::set_known_folders(std::optional<std::filesystem::path> documents,
                                  std::optional<std::filesystem::path> home) {
  std::lock_guard<std::mutex> lock(mutex_);
  documents_ = std::move(documents);
  home_ = std::move(home);
}

bool FakeShell::on_main_thread() const { return std::this_thread::get_id() == main_thread_.get_id(); }

std::vector<Event> FakeShell::take_events() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Event> out;
  out.swap(events_);
  return out;
}

// ---- CommandHarness ----

std::filesystem::path CommandHarness::folder(const std::optional<std::filesystem::path>& given,
                                             std::string_view prefix) {
  if (given) return *given;
  // temp_ keeps the folder's owner for the life of the harness; a given folder is used as it
  // stands.
  temp_.push_back(std::make_unique<test_support::TempDir>(prefix));
  return temp_.back()->path;
}

CommandHarness::CommandHarness(HarnessOptions options)
    : core_clock_(std::make_shared<base::FixedClock>(
          options.time.value_or(*records::parse_rfc3339("2026-01-31T12:00:00Z")))) {
  profile_ = folder(options.profile, "quen-profile");
  data_ = folder(options.data, "quen-data");
  documents_ = folder(options.documents, "quen-documents");
  home_ = folder(options.home, "quen-home");
  std::optional<std::filesystem::path> override;
  if (options.data_override) override = data_;
  state_ = std::make_unique<state::AppState>(profile_, override, idle_clock_.clock(), core_clock_, options.file_system);
  shell_.set_known_folders(options.documents_known ? std::optional(documents_) : std::nullopt,
                           options.home_known ? std::optional(home_) : std::nullopt);
  // Registered before the dispatcher exists, so no call can look for the state too early.
  if (options.register_state) shell_.register_state(state_.get());
  dispatcher_ = std::make_unique<Dispatcher>(shell_, options.workers);
}

CommandHarness::~CommandHarness() {
  // The workers may still use the state, so they are joined first; a call under way then cannot
  // open a session after lock has ended it.
  dispatcher_.reset();
  lock();
}

void CommandHarness::lock() {
  // The mutex is not recursive, so the caller must not hold it already.
  std::lock_guard<std::mutex> hold(state_->session_mutex);
  state::end_session(state_->current_session);
}

bool CommandHarness::idle_tick() { return idle_lock_tick(*state_, shell_); }

std::future<Answer> CommandHarness::start(std::string_view name, const Json& args,
                                          std::map<std::string, std::string> headers,
                                          std::optional<base::SecureBytes> bytes) {
  // The callback may run after start has returned, so it holds a share of the promise. A second
  // set_value would throw: a call may be answered once only.
  auto promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> future = promise->get_future();
  CommandCall call;
  call.name = std::string(name);
  // A byte body takes the place of the JSON arguments; args are then not sent.
  if (bytes) {
    call.payload = std::move(*bytes);
  } else {
    call.payload = args;
  }
  call.headers = std::move(headers);
  call.answer = AnswerChannel(call.name, [promise](Answer answer) { promise->set_value(std::move(answer)); });
  // Without an answer here, the future of an untaken call would end in a broken promise instead of
  // an Answer.
  if (!dispatcher_->dispatch_command(call)) {
    // The shell refuses what the dispatcher did not take.
    call.answer.answer(reject_text(command_not_found_text(name)));
  }
  return future;
}

Answer CommandHarness::call(std::string_view name, const Json& args, std::map<std::string, std::string> headers,
                            std::optional<base::SecureBytes> bytes) {
  return start(name, args, std::move(headers), std::move(bytes)).get();
}

std::string describe(const Answer& answer) {
  switch (answer.form) {
    case Answer::Form::json:
      return "json: " + std::string(answer.view());
    case Answer::Form::bytes:
      return "bytes: " + std::to_string(answer.content.size());
    case Answer::Form::failure:
      return "failure: " + std::string(answer.view());
    case Answer::Form::text:
      break;
  }
  return "text: " + std::string(answer.view());
}

}  // namespace quen::commands::testing
