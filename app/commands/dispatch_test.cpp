/*
 * Tests a call from its payload to its answer: which arguments are refused and with what text,
 * that secrets are neither quoted nor left in the payload, and that a call is answered once even
 * when something throws. Most tests go through CommandHarness; those that need to see the payload
 * or the channel itself call read_argument_value or command_task on the test's own thread. The
 * worker pool is tested directly, with latches that hold its tasks, and through many calls at
 * once. The last test checks the form of a suggested password.
 */
#include "app/commands/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <set>

#include "core/setup/password_words.h"

#include "app/commands/testing/command_harness.h"

namespace quen::commands {
namespace {

using testing::CommandHarness;
using testing::HarnessOptions;

struct RefusalCase {
  std::string_view command;
  std::string_view payload;  // JSON text
  std::string_view expected;  // the refusal text; empty: the call reaches the body
};

// The description starts with the form of the answer, as in "text: ", so one comparison covers
// both the form and the content.
std::string run(CommandHarness& harness, std::string_view command, std::string_view payload) {
  return testing::describe(harness.call(command, Json::parse(payload)));
}

// A row with an expected text must match it in full. A row without one only shows that the
// arguments were accepted, so a Failure from the body passes too.
void check(CommandHarness& harness, const RefusalCase& c) {
  if (c.expected.empty()) {
    // The body ran: it answers JSON or a Failure, never a plain text.
    Answer answer = harness.call(c.command, Json::parse(c.payload));
    EXPECT_NE(answer.form, Answer::Form::text) << c.command << " " << c.payload << ": " << testing::describe(answer);
    return;
  }
  EXPECT_EQ(run(harness, c.command, c.payload), "text: " + std::string(c.expected)) << c.command << " " << c.payload;
}

// Arguments are read in the order of the catalogue row and the first bad one decides the text:
// {"baseSha":"b","body":"x"} lacks both id and meta, yet the refusal names id. An optional
// argument may be missing or null, but a value of the wrong type is still refused. Settings and
// HomeLayout may be sent as a map or as a list by position: the Settings list needs exactly two
// elements, while the HomeLayout list may be empty but not hold three.
TEST(Arguments, RefusalsBeforeTheBodyRun) {
  CommandHarness harness;
  // The number rows sit at the edges of the types. For step, 0 and 18446744073709551615, the
  // largest unsigned 64-bit value, pass and -1 does not; 3.0 and 1e2 are refused although they are
  // whole, because the point or exponent makes them floating point. For days, -9223372036854775808
  // passes and 9223372036854775808 is one too many. The date rows fail in different ways:
  // 2026-02-30 is well formed but no such day exists, 2026-2-01 has a dash where a digit belongs,
  // 2026-02 stops early, and 2026-02-01T00 goes on too long.
  const RefusalCase cases[] = {
      {"update", R"({"id":"A","baseSha":"b","body":"x"})",
       "invalid args `meta` for command `update`: command update missing required key meta"},
      {"update", R"({"baseSha":"b","body":"x"})",
       "invalid args `id` for command `update`: command update missing required key id"},
      {"records", R"({})", ""},
      {"records", R"({"includeHistory":null})", ""},
      {"records", R"({"recordType":null})", ""},
      {"records", R"({"includeHistory":"yes"})",
       "invalid args `includeHistory` for command `records`: invalid type: string \"yes\", expected a boolean"},
      {"search", R"({"text":"x"})",
       "invalid args `includeHistory` for command `search`: command search missing required key includeHistory"},
      {"search", R"({"text":"x","includeHistory":null})",
       "invalid args `includeHistory` for command `search`: invalid type: null, expected a boolean"},
      {"tick", R"({"id":"A","step":-1,"done":true,"confirmed":false})",
       "invalid args `step` for command `tick`: invalid value: integer `-1`, expected usize"},
      {"tick", R"({"id":"A","step":2.5,"done":true,"confirmed":false})",
       "invalid args `step` for command `tick`: invalid type: floating point `2.5`, expected usize"},
      {"tick", R"({"id":"A","step":3.0,"done":true,"confirmed":false})",
       "invalid args `step` for command `tick`: invalid type: floating point `3.0`, expected usize"},
      {"tick", R"({"id":"A","step":1e2,"done":true,"confirmed":false})",
       "invalid args `step` for command `tick`: invalid type: floating point `100.0`, expected usize"},
      {"tick", R"({"id":"A","step":0,"done":true,"confirmed":false})", ""},
      {"tick", R"({"id":"A","step":18446744073709551615,"done":true,"confirmed":false})", ""},
      {"tick", R"({"id":"A","step":"1","done":true,"confirmed":false})",
       "invalid args `step` for command `tick`: invalid type: string \"1\", expected usize"},
      {"recent", R"({"days":-3})", ""},
      {"recent", R"({})", ""},
      {"recent", R"({"days":"3"})", "invalid args `days` for command `recent`: invalid type: string \"3\", expected i64"},
      {"recent", R"({"days":9223372036854775808})",
       "invalid args `days` for command `recent`: invalid value: integer `9223372036854775808`, expected i64"},
      {"recent", R"({"days":-9223372036854775808})", ""},
      {"verify", R"(["A","b"])", "invalid args `id` for command `verify`: command verify missing required key id"},
      {"history", R"({"id":"A","more":[1,2]})", ""},
      {"record", R"({"id":null})", "invalid args `id` for command `record`: invalid type: null, expected a string"},
      {"record", R"({"id":""})", ""},
      {"record", R"({"id":"A","asOf":"2026-02-28"})", ""},
      {"record", R"({"id":"A","asOf":"2026-02-30"})",
       "invalid args `asOf` for command `record`: input is out of range"},
      {"record", R"({"id":"A","asOf":"2026-2-01"})",
       "invalid args `asOf` for command `record`: input contains invalid characters"},
      {"record", R"({"id":"A","asOf":"2026-02"})", "invalid args `asOf` for command `record`: premature end of input"},
      {"record", R"({"id":"A","asOf":"2026-02-01T00"})", "invalid args `asOf` for command `record`: trailing input"},
      {"record", R"({"id":"A","asOf":20260201})",
       "invalid args `asOf` for command `record`: invalid type: integer `20260201`, expected a formatted date string"},
      {"create", R"({"meta":[],"body":""})",
       "invalid args `meta` for command `create`: invalid type: sequence, expected a map"},
      {"create", R"({"meta":null,"body":""})",
       "invalid args `meta` for command `create`: invalid type: null, expected a map"},
      {"create", R"({"meta":{"z":1,"a":2},"body":""})", ""},
      {"add_picture", R"({"id":"A","baseSha":"b"})", ""},
      {"session", R"([1])", ""},
      // Settings
      {"save_settings", R"({"chosen":{"level":"standard"}})", ""},
      {"save_settings", R"({"chosen":{"level":"royal","name":null,"other":1}})", ""},
      {"save_settings", R"({"chosen":["simple",null]})", ""},
      {"save_settings", R"({})",
       "invalid args `chosen` for command `save_settings`: command save_settings missing required key chosen"},
      {"save_settings", R"({"chosen":{"name":"Ana"}})",
       "invalid args `chosen` for command `save_settings`: missing field `level`"},
      {"save_settings", R"({"chosen":{"level":3}})",
       "invalid args `chosen` for command `save_settings`: invalid type: integer `3`, expected a string"},
      {"save_settings", R"({"chosen":{"level":"simple","name":true}})",
       "invalid args `chosen` for command `save_settings`: invalid type: boolean `true`, expected a string"},
      {"save_settings", R"({"chosen":["standard"]})",
       "invalid args `chosen` for command `save_settings`: invalid length 1, expected struct Settings with 2 elements"},
      {"save_settings", R"({"chosen":[]})",
       "invalid args `chosen` for command `save_settings`: invalid length 0, expected struct Settings with 2 elements"},
      {"save_settings", R"({"chosen":["standard",null,1]})",
       "invalid args `chosen` for command `save_settings`: invalid length 3, expected fewer elements in array"},
      {"save_settings", R"({"chosen":null})",
       "invalid args `chosen` for command `save_settings`: invalid type: null, expected struct Settings"},
      {"save_settings", R"({"chosen":"standard"})",
       "invalid args `chosen` for command `save_settings`: invalid type: string \"standard\", expected struct Settings"},
      // HomeLayout
      {"set_home_layout", R"({})", ""},
      {"set_home_layout", R"({"layout":null})", ""},
      {"set_home_layout", R"({"layout":{}})", ""},
      {"set_home_layout", R"({"layout":[]})", ""},
      {"set_home_layout", R"({"layout":[["glance"],[]]})", ""},
      {"set_home_layout", R"({"layout":{"order":null}})",
       "invalid args `layout` for command `set_home_layout`: invalid type: null, expected a sequence"},
      {"set_home_layout", R"({"layout":{"hidden":["a",1]}})",
       "invalid args `layout` for command `set_home_layout`: invalid type: integer `1`, expected a string"},
      {"set_home_layout", R"({"layout":[[],[],[]]})",
       "invalid args `layout` for command `set_home_layout`: invalid length 3, expected fewer elements in array"},
      {"set_home_layout", R"({"layout":"glance"})",
       "invalid args `layout` for command `set_home_layout`: invalid type: string \"glance\", expected struct "
       "HomeLayout"},
      // Appearance
      {"set_appearance", R"({"appearance":"dark"})", ""},
      {"set_appearance", R"({"appearance":{"dark":null}})", ""},
      {"set_appearance", R"({"appearance":"Dark"})",
       "invalid args `appearance` for command `set_appearance`: unknown variant `Dark`, expected one of `system`, "
       "`light`, `dark`"},
      {"set_appearance", R"({"appearance":{"Dark":null}})",
       "invalid args `appearance` for command `set_appearance`: unknown variant `Dark`, expected one of `system`, "
       "`light`, `dark`"},
      {"set_appearance", R"({"appearance":{}})",
       "invalid args `appearance` for command `set_appearance`: invalid value: map, expected map with a single key"},
      {"set_appearance", R"({"appearance":{"dark":null,"light":null}})",
       "invalid args `appearance` for command `set_appearance`: invalid value: map, expected map with a single key"},
      {"set_appearance", R"({"appearance":null})",
       "invalid args `appearance` for command `set_appearance`: invalid type: null, expected string or map"},
      {"set_appearance", R"({"appearance":2})",
       "invalid args `appearance` for command `set_appearance`: invalid type: integer `2`, expected string or map"},
      // PaperCopy
      {"finish_setup", R"({"copy":"printed","typed":""})", ""},
      {"finish_setup", R"({"copy":{"written":null},"typed":"x"})", ""},
      {"finish_setup", R"({"copy":"Printed","typed":""})",
       "invalid args `copy` for command `finish_setup`: unknown variant `Printed`, expected `printed` or `written`"},
      {"finish_setup", R"({"copy":["printed"],"typed":""})",
       "invalid args `copy` for command `finish_setup`: invalid type: sequence, expected string or map"},
      {"finish_setup", R"({"copy":{"a":null,"b":null},"typed":""})",
       "invalid args `copy` for command `finish_setup`: invalid value: map, expected map with a single key"},
      // Paths
      {"use_existing", R"({"folder":"/srv/data"})", ""},
      {"use_existing", R"({"folder":"backups"})",
       "invalid args `folder` for command `use_existing`: invalid value: string \"backups\", expected an absolute path"},
      {"use_existing", R"({"folder":"~/backups"})",
       "invalid args `folder` for command `use_existing`: invalid value: string \"~/backups\", expected an absolute "
       "path"},
      {"use_existing", R"({"folder":""})",
       "invalid args `folder` for command `use_existing`: invalid value: string \"\", expected an absolute path"},
      {"use_existing", R"({"folder":"/srv/a\u0000b"})",
       "invalid args `folder` for command `use_existing`: invalid value: string \"/srv/a\\u{0}b\", expected an absolute "
       "path"},
      {"use_existing", R"({"folder":7})",
       "invalid args `folder` for command `use_existing`: invalid type: integer `7`, expected path string"},
      {"restore_backup", R"({"set":"/b/set","target":"t"})",
       "invalid args `target` for command `restore_backup`: invalid value: string \"t\", expected an absolute path"},
  };
  // The checks use EXPECT, so a wrong row is reported with its command and payload and the rows
  // after it still run.
  for (const RefusalCase& c : cases) check(harness, c);
}

// Being optional covers a missing key or a null, not a payload that has no keys at all. The
// refusal names area because it is the first argument in the row of records.
TEST(Arguments, ARawPayloadIsRefusedForNamedArgumentsEvenOptionalOnes) {
  CommandHarness harness;
  Answer answer = harness.call("records", Json::object(), {}, base::secure_copy(std::string_view("\xFF\xD8\xFF\xE0")));
  EXPECT_EQ(testing::describe(answer),
            "text: invalid args `area` for command `records`: command records expected a value for key area but the "
            "IPC call used a bytes payload");
  // add_picture reads no named argument: its payload goes to the body.
  Answer picture = harness.call("add_picture", Json::object(), {{"x-record", "A"}, {"x-base-sha", "B"}},
                                base::secure_copy(std::string_view("\xFF\xD8\xFF\xE0")));
  // No session is open, so the body itself answers that the vault is locked. That Failure, in
  // place of a text, shows that the call got past the reading of arguments.
  EXPECT_EQ(picture.form, Answer::Form::failure) << testing::describe(picture);
  EXPECT_NE(picture.view().find("\"code\":\"locked\""), std::string_view::npos) << testing::describe(picture);
}

TEST(Arguments, NoStateRegisteredRefusesTheCommandsThatTakeIt) {
  HarnessOptions options;
  options.register_state = false;
  CommandHarness harness(options);
  EXPECT_EQ(testing::describe(harness.call("vault")), "text: " + refuse_unmanaged_state("vault"));
  // The comparison above uses the function on both sides, so the wording is spelled out here once.
  EXPECT_EQ(refuse_unmanaged_state("vault"),
            "no state of type AppState was registered with the shell for argument `state` of command `vault`");
  // The state is looked up before any argument is read.
  EXPECT_EQ(testing::describe(harness.call("update", Json::parse("[]"))), "text: " + refuse_unmanaged_state("update"));
  // suggest_password takes nothing from the shell.
  EXPECT_EQ(harness.call("suggest_password").form, Answer::Form::json);
}

// The seven arguments that carry a code or a password, sent as wrong types:
// the refusal names the JSON type only.
TEST(Arguments, SecretArgumentsOfTheWrongTypeAreNeverQuoted) {
  CommandHarness harness;
  struct SecretCase {
    std::string_view command;
    std::string_view payload;
    std::string_view key;
  };
  // The % marks where the wrong value goes. The arguments read before the secret one are valid, as
  // folder and name are in test_backup; otherwise their refusal would come first and the secret
  // would not be reached.
  const SecretCase cases[] = {
      {"unlock", R"({"code":%})", "code"},
      {"unlock_with_password", R"({"password":%})", "password"},
      {"begin_setup", R"({"folder":"/srv/new","password":%,"language":"en"})", "password"},
      {"set_password", R"({"password":%,"newDaily":true})", "password"},
      {"finish_setup", R"({"copy":"written","typed":%})", "typed"},
      {"test_backup", R"({"folder":"/srv/b","name":"2026-01-31","code":%})", "code"},
      {"check_archive", R"({"folder":"/srv/a","code":%})", "code"},
  };
  // Pairs a JSON value with the type name that the refusal may show. The numbers contain 734 and
  // the list and map contain SECRETWORD, so a quoted value can be found in the text. Strings are
  // left out as the right type, and null because two of the seven arguments are optional.
  const std::pair<std::string_view, std::string_view> values[] = {
      {"734125981", "integer"},     {"-734125981", "integer"}, {"7341.25981", "floating point"},
      {"true", "boolean"},          {"false", "boolean"},      {R"(["SECRETWORD"])", "sequence"},
      {R"({"SECRETWORD":"SECRETWORD"})", "map"},
  };
  // Seven arguments with seven values each make 49 calls.
  for (const SecretCase& c : cases) {
    for (const auto& [value, type] : values) {
      std::string payload(c.payload);
      // Replaces just the one character, so {"code":%} with the value true becomes {"code":true}.
      payload.replace(payload.find('%'), 1, value);
      std::string text = run(harness, c.command, payload);
      std::string expected = "text: invalid args `" + std::string(c.key) + "` for command `" +
                             std::string(c.command) + "`: invalid type: " + std::string(type) + ", expected a string";
      EXPECT_EQ(text, expected) << payload;
      // The comparison above already fixes the whole text. These two searches state the rule
      // itself, and would still catch a leak if the expected wording were changed.
      EXPECT_EQ(text.find("734"), std::string::npos);
      EXPECT_EQ(text.find("SECRETWORD"), std::string::npos);
    }
  }
}

TEST(Arguments, ASecretTextIsTakenIntoSecureMemoryAndWipedInThePayload) {
  CommandCall call;
  call.name = "unlock";
  call.payload = Json::parse(R"({"code":"AGE-SECRET-KEY-1ABC"})");
  // Calls the reader directly, without a task, so the payload can be looked at right after the
  // argument was read. The true in the spec marks the argument as secret.
  auto value = read_argument_value("unlock", {"code", ArgumentKind::text, true}, call);
  ASSERT_TRUE(value);
  // Checked with ASSERT, since the std::get below would throw if the text had come back as an
  // ordinary string.
  ASSERT_TRUE(std::holds_alternative<base::SecureBytes>(*value));
  EXPECT_EQ(base::as_text(std::get<base::SecureBytes>(*value)), "AGE-SECRET-KEY-1ABC");
  // The key is still there with an empty text. No task has run, so the wipe at the end of
  // command_task cannot have done this: the reader wiped the string as it took it.
  EXPECT_EQ(std::get<Json>(call.payload)["code"], "");
}

TEST(Arguments, EveryPayloadStringIsWipedWhenTheTaskEnds) {
  // A shell that offers nothing is enough here, because suggest_password has Takes::nothing and
  // the task does not ask for the state.
  struct Shell final : ShellServices {
    bool run_on_main_thread(std::function<void()>) override { return false; }
    std::optional<std::filesystem::path> pick_folder_on_main_thread() override { return {}; }
    void send_event(std::string_view, const nlohmann::ordered_json&) override {}
    std::optional<std::filesystem::path> documents_folder() override { return {}; }
    std::optional<std::filesystem::path> home_folder() override { return {}; }
    state::AppState* registered_state() override { return nullptr; }
  } shell;
  CommandCall call;
  call.name = "suggest_password";
  // The command has no arguments, so nothing reads these strings. They must be wiped all the same,
  // also inside a list and a map within that list.
  call.payload = Json::parse(R"({"x":"private","y":["words",{"z":"more"}]})");
  std::optional<Answer> got;
  call.answer = AnswerChannel("suggest_password", [&](Answer a) { got = std::move(a); });
  // Runs the task on this thread, so the answer and the payload can be read on the next lines
  // without waiting.
  command_task(*find_command("suggest_password"), call, shell);
  ASSERT_TRUE(got);
  // Only the string values are emptied; the keys and the nesting stay as they were.
  EXPECT_EQ(std::get<Json>(call.payload).dump(), R"({"x":"","y":["",{"z":""}]})");
}

// ---- Every call is answered exactly once ----

TEST(Dispatch, AShellWhoseStateLookupThrowsIsAnsweredOnceWithTheFixedText) {
  CommandHarness harness;
  // Makes the task fail at its first step, before any argument or body. The catch in command_task
  // has to turn that into the answer, or the exception would leave the worker with the call still
  // open.
  harness.shell().set_state_lookup_throws(true);
  EXPECT_EQ(testing::describe(harness.call("vault")),
            "text: Command vault stopped on an internal error. Lock Quenmarrow and open it again to see what was "
            "kept.");
  // With the lookup working again, the same command reaches its body, so the earlier exception did
  // not stop later calls.
  harness.shell().set_state_lookup_throws(false);
  EXPECT_EQ(harness.call("vault").form, Answer::Form::failure);  // locked: no session
}

// Never returns an Answer, so the text that reaches the receiver must come from the catch in
// command_task.
Answer throwing_body(CommandContext&) { throw std::bad_alloc(); }

TEST(Dispatch, ABodyThatThrowsIsAnsweredOnce) {
  CommandHarness harness;
  // Made here because the catalogue's own entry for records has a body that does not throw on
  // demand. It lists no arguments, so the body is reached right after the state lookup.
  CommandEntry entry{"records", SessionRule::vault, Takes::state, {}, &throwing_body};
  // Counts the deliveries, since the text alone would look the same after a second answer.
  std::atomic<int> answers{0};
  std::string text;
  {
    CommandCall call;
    call.name = "records";
    call.answer = AnswerChannel("records", [&](Answer a) {
      ++answers;
      text = std::string(a.view());
    });
    command_task(entry, call, harness.shell());
  }  // the channel goes away here: no second answer
  EXPECT_EQ(answers.load(), 1);
  EXPECT_EQ(text, internal_error_text("records"));
}

TEST(Dispatch, AChannelDroppedUnansweredAnswersTheInternalError) {
  std::vector<std::string> got;
  {
    AnswerChannel channel("lock", [&](Answer a) { got.push_back(std::string(a.view())); });
    // Takes over the shared block and leaves the first channel empty. Both go out of scope below,
    // but only this one may answer, so a second text in got would mean that the empty channel
    // spoke too.
    AnswerChannel moved = std::move(channel);
  }
  EXPECT_EQ(got, std::vector<std::string>{internal_error_text("lock")});
}

// ---- The worker pool ----

TEST(WorkerPool, MoreBlockedTasksThanWorkersAndAFurtherTaskStillRuns) {
  WorkerPool pool(2, std::chrono::milliseconds(20));
  EXPECT_EQ(pool.workers(), 0u) << "no thread before the first task";
  // Three times the base of two workers, so a pool that did not grow would leave four tasks
  // waiting and the test would hang at started.wait().
  constexpr int kBlocked = 6;
  // Counted down once by each task as it begins, so it opens only when all six are running at the
  // same time.
  std::latch started(kBlocked);
  // Holds the six tasks in place until the test has seen a further task run.
  std::latch release(1);
  for (int i = 0; i < kBlocked; ++i) {
    pool.submit([&] {
      started.count_down();
      release.wait();
    });
  }
  started.wait();  // all six run at once: the pool grew past its two workers
  EXPECT_GE(pool.workers(), static_cast<std::size_t>(kBlocked));
  std::promise<std::thread::id> ran;
  // All six earlier tasks are still held, so this one needs another thread. Without it, the get()
  // on the next line would not return.
  pool.submit([&] { ran.set_value(std::this_thread::get_id()); });
  auto id = ran.get_future().get();
  // A different thread id shows that submit handed the task to a worker and did not run it on the
  // caller's thread.
  EXPECT_NE(id, std::this_thread::get_id());
  // Must come after the result of the extra task is in: released earlier, one of the six workers
  // could have run that task, and nothing would be shown about growth.
  release.count_down();
  // The extra workers end once idle; the first two stay.
  while (pool.workers() > 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(pool.workers(), 2u);
}

TEST(WorkerPool, DestroyingThePoolLetsQueuedTasksFinish) {
  // Declared outside the block, so it outlives the pool and the tasks that count in it.
  std::atomic<int> done{0};
  {
    WorkerPool pool(1);
    // The pool goes out of scope right after the last submit, when some tasks may not have begun.
    // The count of 20 holds only if the destructor lets them run and waits for them.
    for (int i = 0; i < 20; ++i) pool.submit([&] { ++done; });
  }
  EXPECT_EQ(done.load(), 20);
}

TEST(Dispatch, ConcurrentCallsAreAllAnswered) {
  CommandHarness harness;
  std::vector<std::future<Answer>> futures;
  // Even numbers call suggest_password and odd ones vault, twenty of each. The two give different
  // forms of answer, so an answer that reached the wrong kind of call would show.
  for (int i = 0; i < 40; ++i) futures.push_back(harness.start(i % 2 ? "vault" : "suggest_password"));
  for (int i = 0; i < 40; ++i) {
    // Waits for the answer of this one call, so a call that was never answered would hang here.
    // The futures are in starting order: number 3 is a vault call and must be a Failure, as no
    // session is open.
    Answer a = futures[static_cast<std::size_t>(i)].get();
    EXPECT_EQ(a.form, i % 2 ? Answer::Form::failure : Answer::Form::json);
  }
}

TEST(Dispatch, SuggestPasswordAnswersSixWordsAsOneJsonText) {
  CommandHarness harness;
  Answer answer = harness.call("suggest_password");
  ASSERT_EQ(answer.form, Answer::Form::json);
  Json words = Json::parse(answer.view());
  ASSERT_TRUE(words.is_string());
  // Six list words joined by "-"; a few list words hold a hyphen themselves,
  // so the text is split into list words by trying every cut.
  const std::string text = words.get<std::string>();
  // Holds views into the word list, so the many substring lookups below copy no text.
  const std::set<std::string_view> list(setup::word_list().begin(), setup::word_list().end());
  // The index is the position where the next word would start. The last slot, text.size() + 1, is
  // kept for splits that used up the whole text, which sets them apart from position text.size(),
  // reached when the text ends in a hyphen.
  std::vector<std::set<int>> counts(text.size() + 2);  // word counts that reach each position
  // Before the first character, no word has been used.
  counts[0].insert(0);
  // A cut leads only to later positions, so the counts of a position are complete by the time the
  // loop gets to it, and the set being walked is not changed.
  for (std::size_t start = 0; start <= text.size(); ++start) {
    for (int n : counts[start]) {
      for (std::size_t end = start + 1; end <= text.size(); ++end) {
        // For the text a-b with a and b in the list, the word a ends at the hyphen at position 1,
        // so position 2 gets the count 1. From there b ends at 3, the size of the text, so the
        // last slot, 4, gets the count 2.
        if (!list.count(std::string_view(text).substr(start, end - start))) continue;
        if (end == text.size()) counts[end + 1].insert(n + 1);
        else if (text[end] == '-') counts[end + 1].insert(n + 1);
      }
    }
  }
  // The set must hold 6 and nothing else. An empty set would mean that the text cannot be cut into
  // list words at all, and a second number that it can also be read as more or fewer words, as
  // when both halves of a hyphenated list word are in the list themselves.
  EXPECT_EQ(counts[text.size() + 1], std::set<int>{6}) << text;
}

}  // namespace
}  // namespace quen::commands
