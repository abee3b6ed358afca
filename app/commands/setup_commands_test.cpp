// The first-run commands through the real dispatcher: the checks of a copied
// PAPER code, what is (and is not) on disk at each step, failures injected
// into the set-up steps, archives, existing folders, backups, the folder
// suggestions and the folder picker. Codes are checked with the real age.
#include "app/commands/setup_commands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/commands/testing/command_harness.h"
#include "app/profile/profile.h"
#include "app/state/session.h"
#include "core/codes/codes.h"
#include "core/codes/testing_tools.h"
#include "core/exchange/exchange_test_util.h"
#include "core/open_vault/open_vault_test_util.h"
#include "core/setup/read_me.h"
#include "core/setup/vault_folder.h"
#include "core/testing/fault_file_system.h"

namespace quen::commands {
namespace {

namespace fs = std::filesystem;
namespace ts = test_support;
using testing::CommandHarness;
using testing::describe;
using testing::HarnessOptions;

// What describe() gives for a command that answers JSON null; the tests compare against it
// wherever a command has to succeed without a result.
const std::string kNull = "json: null";
// Has 28 characters, well over the minimum of 12 that begin_setup asks for.
// NoAnswerOrEventHoldsATypedSecret also searches answers for it, so it must stay a phrase that no
// ordinary message contains.
const std::string kPassword = "correct horse battery staple";

// Copies into an ordinary string before the temporary from code_text() ends. Returning the view
// itself would leave it pointing at freed storage.
std::string text_of(const codes::CodeKey& key) { return std::string(base::as_text(codes::code_text(key))); }

// Cuts the value out from behind the first "code" key: the 8 skipped characters are the key, its
// quotes, the colon and the opening quote. An answer without a code comes back whole, so a failed
// comparison prints what the command really said.
std::string failure_code(const std::string& described) {
  auto at = described.find("\"code\":\"");
  if (at == std::string::npos) return described;
  at += 8;
  return described.substr(at, described.find('"', at) - at);
}

// Every path below a folder, relative, sorted.
std::set<std::string> tree(const fs::path& folder) {
  // A missing folder and an empty one both give an empty set. Tests that must tell the two apart
  // also ask fs::exists.
  std::set<std::string> out;
  std::error_code ec;
  if (!fs::exists(folder, ec)) return out;
  // The error_code overloads keep the walk from throwing; an error ends it with what was gathered
  // so far.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    out.insert(fs::relative(it->path(), folder).string());
  }
  return out;
}

// A file system that passes everything on, but can fail writes to a file
// whose name begins with a given stem (the n-th such write and every later
// one, until cleared), and can hold reads of "backup.json" until released.
class TestFiles final : public quen::testing::ForwardingFileSystem {
 public:
  // nth counts from 1 and seen_ starts again at each call. With nth 2 the first matching write
  // passes, and the second and later ones fail. The lock is needed because commands may be writing
  // on other threads while a test changes the fault.
  void fail_writes(std::string stem, int nth) {
    std::lock_guard<std::mutex> hold(mutex_);
    stem_ = std::move(stem);
    nth_ = nth;
    seen_ = 0;
  }
  // An empty stem makes hit() return before it counts, so the nth of 0 never comes into play.
  void clear() { fail_writes("", 0); }

  // Has to be called before the command that reads is started, or the read may slip through. held_
  // is not set back by release(), so one object serves one round of holding and waiting.
  void hold_backup_reads() {
    std::lock_guard<std::mutex> hold(mutex_);
    holding_ = true;
  }
  // Waits until a read is held.
  bool wait_until_held() {
    // The predicate is checked under the mutex, so a read that was held before this call is
    // noticed too. After 20 seconds without one the answer is false, and the test fails instead of
    // hanging.
    std::unique_lock<std::mutex> hold(mutex_);
    return wake_.wait_for(hold, std::chrono::seconds(20), [&] { return held_; });
  }
  // Must follow each successful wait_until_held(), because the held read has no time limit of its
  // own. The flag changes under the mutex so that the reader cannot miss it between testing its
  // predicate and going to sleep.
  void release() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      holding_ = false;
    }
    wake_.notify_all();
  }

  // Fails before anything is passed on, so a refused write leaves no bytes of its own on disk.
  // This method and open_writer() share one counter; a file opened through open_writer() is
  // counted at the opening, not for each piece written to it.
  platform::IoStatus write(const platform::Path& path, std::span<const std::uint8_t> bytes) override {
    if (hit(path)) return base::fail(std::make_error_code(std::errc::io_error));
    return ForwardingFileSystem::write(path, bytes);
  }
  platform::IoResult<std::unique_ptr<platform::WritableFile>> open_writer(const platform::Path& path) override {
    if (hit(path)) return base::fail(std::make_error_code(std::errc::io_error));
    return ForwardingFileSystem::open_writer(path);
  }
  // The hold comes before the real read, so nothing of backup.json has been handed over while a
  // test looks at the waiting state. open_reader() does the same, which makes the hold independent
  // of how the caller reads.
  platform::IoResult<std::vector<std::uint8_t>> read(const platform::Path& path) override {
    maybe_hold(path);
    return ForwardingFileSystem::read(path);
  }
  platform::IoResult<std::unique_ptr<base::ByteReader>> open_reader(const platform::Path& path) override {
    maybe_hold(path);
    return ForwardingFileSystem::open_reader(path);
  }

 private:
  // The stem is compared with the file name alone, not the folders above it, and longer names
  // match too: "READ-ME-FIRST" catches "READ-ME-FIRST.txt". Files that do not match leave the
  // count untouched, so nth refers to matching writes only.
  bool hit(const platform::Path& path) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (stem_.empty() || !path.filename().string().starts_with(stem_)) return false;
    return ++seen_ >= nth_;
  }
  // Waiting on wake_ gives up mutex_, so release() and the write checks can still take it while a
  // read is held. The same condition variable carries both messages, "held" to the test and
  // "released" to the reader, hence notify_all in both places.
  void maybe_hold(const platform::Path& path) {
    if (path.filename() != "backup.json") return;
    std::unique_lock<std::mutex> hold(mutex_);
    if (!holding_) return;
    held_ = true;
    wake_.notify_all();
    wake_.wait(hold, [&] { return !holding_; });
  }

  // Guards every plain field below; the commands under test and the test itself use this object
  // from different threads.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string stem_;
  int nth_ = 0;
  int seen_ = 0;
  bool holding_ = false;
  bool held_ = false;
};

// A harness for the first run: no override, a profile that knows no data
// folder, and the new data folder to be made in Documents.
HarnessOptions first_run_options(std::shared_ptr<vault::FileSystem> files = nullptr) {
  // Shared ownership lets a test keep its own handle on the file system, so it can set and clear
  // faults after the harness has taken the options.
  HarnessOptions o;
  o.data_override = false;
  o.file_system = std::move(files);
  return o;
}

// One complete first run. The target is only a path here: nothing creates it until a test or
// finish_setup does, which is why tests can use its absence as proof that nothing was written.
struct FirstRun {
  explicit FirstRun(HarnessOptions options = first_run_options()) : h(std::move(options)) {
    target = h.documents_folder() / "Quenmarrow data";
  }

  std::string call(std::string_view name, const Json& args = Json::object()) { return describe(h.call(name, args)); }

  // begin_setup; the PAPER groups it answered (empty on a refusal).
  std::vector<std::string> begin(std::optional<std::string> password = std::nullopt, std::string language = "en") {
    // No password is sent as an explicit JSON null, not by leaving the argument out. The whole
    // answer is kept in last_answer for failure messages and for the search for secrets; on a
    // refusal read_me keeps its earlier value.
    Json args = {{"folder", target.string()}, {"language", language}};
    args["password"] = password ? Json(*password) : Json(nullptr);
    Answer answer = h.call("begin_setup", args);
    last_answer = describe(answer);
    if (answer.form != Answer::Form::json) return {};
    Json kit = Json::parse(answer.view());
    read_me = kit["readMe"].get<std::string>();
    std::vector<std::string> groups;
    for (const auto& group : kit["groups"]) groups.push_back(group.get<std::string>());
    return groups;
  }
  // copy is "printed" or "written" and picks the check that typed must pass: the last group alone,
  // or the whole code.
  std::string finish(std::string_view copy, std::string typed) {
    return call("finish_setup", {{"copy", copy}, {"typed", typed}});
  }
  // Joins the groups without separators. from is a 0-based index, so 1 leaves out the fixed first
  // group, while the places named in failures count from 1: groups[3] is group 4.
  static std::string whole(const std::vector<std::string>& groups, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < groups.size(); ++i) out += groups[i];
    return out;
  }
  // True when `age -d -i` with the code's text decrypts the file.
  bool age_opens(const std::string& code, const fs::path& file) {
    // age reads its key from a file, so the code is written to one in the tools folder and removed
    // again afterwards. That folder lies apart from the target and the profile, so the identity
    // never shows up in their trees. Only the exit status counts; the decrypted output is thrown
    // away.
    fs::path identity = tools.path / "identity";
    ts::write_text(identity, code + "\n");
    bool ok = ts::run("age -d -i " + ts::shell_quote(identity.string()) + " " + ts::shell_quote(file.string()) +
                      " >/dev/null 2>&1") == 0;
    fs::remove(identity);
    return ok;
  }
  // Loads the profile anew at each call, so the tests see what was really saved and not what the
  // running state remembers.
  std::optional<fs::path> profile_data_folder() { return profile::load_profile(h.profile_folder()).data_folder; }
  bool pending() { return h.state().pending_setup.has_value(); }

  CommandHarness h;
  fs::path target;
  std::string read_me;
  std::string last_answer;
  ts::TempDir tools{"quen-setup-tools"};
};

// ---- the copy checks ----

TEST(SetupCommands, PrintedCheckTakesTheLastGroupOnly) {
  FirstRun run;
  auto groups = run.begin();
  ASSERT_EQ(groups.size(), 11u) << run.last_answer;
  EXPECT_EQ(groups[0], "AGE-SECRET-KEY-1");
  // The cast to unsigned char is required: std::tolower is undefined for negative char values.
  std::string lower = groups.back();
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    std::string typed;
    std::string code;
  } cases[] = {
      {FirstRun::whole(groups), "notLastGroup"},
      {groups[groups.size() - 2], "notLastGroup"},
      {groups.back() + "X", "notLastGroup"},
      {"", "notLastGroup"},
  };
  // One pending set-up serves all the cases, so each refusal must leave it in place. The empty
  // trees show that the copy is checked before the target or the profile is touched.
  for (const Case& c : cases) {
    EXPECT_EQ(failure_code(run.finish("printed", c.typed)), c.code) << c.typed;
    EXPECT_TRUE(tree(run.target).empty());
    EXPECT_TRUE(tree(run.h.profile_folder()).empty());
    EXPECT_TRUE(run.pending());
  }
  // Success uses up the pending set-up. The same correct group is therefore refused on the next
  // line, with the code that asks for a new start.
  EXPECT_EQ(run.finish("printed", " \t" + lower + " \n"), kNull);
  EXPECT_EQ(failure_code(run.finish("printed", groups.back())), "setupStartAgain");
}

TEST(SetupCommands, WrittenCheckGroupByGroup) {
  FirstRun run;
  auto groups = run.begin();
  ASSERT_EQ(groups.size(), 11u) << run.last_answer;
  const std::string all = FirstRun::whole(groups);
  const std::string without_first = FirstRun::whole(groups, 1);
  std::vector<std::string> changed = groups;
  // The replacement must differ from a random group whatever it holds. If it begins with Q it
  // becomes all P, otherwise all Q, so the first character is certain to be wrong. Both are Bech32
  // letters, so the text still looks like a code.
  changed[3] = changed[3][0] == 'Q' ? "PPPPPP" : "QQQQQQ";
  std::string no_hyphens = "AGESECRETKEY1" + without_first;
  // Expected groups are 1-based places in the whole code. Text that does not begin with "AGE" is
  // compared from group 2, which is why empty input stops before 2. Leaving the hyphens out still
  // begins with "AGE", so group 1 is the one that differs. groups[1] plus two characters of
  // groups[2] fills group 2 and breaks off inside group 3.
  struct Case {
    std::string name;
    std::string typed;
    std::string answer;  // the failure code and group, or the exact failure JSON
  } cases[] = {
      {"first group without hyphens", no_hyphens, "writtenGroupDiffers 1"},
      {"last group cut short", all.substr(0, all.size() - 1), "writtenStopsBefore 11"},
      {"one character too many", all + "Q", "writtenTooLong"},
      {"empty", "", "writtenStopsBefore 2"},
      {"only white space", " \n\t ", "writtenStopsBefore 2"},
      {"part of group 3", groups[1] + groups[2].substr(0, 2), "writtenStopsBefore 3"},
      {"wrong beginning of group 5", FirstRun::whole({groups[1], groups[2], groups[3]}) + "@", "writtenGroupDiffers 5"},
      {"a wrong middle group",
       FirstRun::whole(changed, 1),
       "failure: {\"kind\":\"conflict\",\"message\":\"Group 4 is not the same as the code. Nothing was made "
       "yet.\",\"code\":\"writtenGroupDiffers\",\"values\":{\"group\":\"4\"},\"problems\":[],\"nothingWritten\":true}"},
  };
  for (const Case& c : cases) {
    std::string got = run.finish("written", c.typed);
    // This prefix marks a case that pins the complete failure, message and values included; the
    // other cases compare just the code and the group.
    if (c.answer.starts_with("failure: ")) {
      EXPECT_EQ(got, c.answer) << c.name;
    } else {
      // Builds the short form used in the table, such as "writtenStopsBefore 3". The 9 skipped
      // characters are the "group" key with its quotes, colon and opening quote. writtenTooLong
      // names no group, so its code stands alone.
      std::string code = failure_code(got);
      auto group = got.find("\"group\":\"");
      if (group != std::string::npos) code += " " + got.substr(group + 9, got.find('"', group + 9) - group - 9);
      EXPECT_EQ(code, c.answer) << c.name << ": " << got;
    }
    EXPECT_TRUE(tree(run.target).empty()) << c.name;
    EXPECT_TRUE(tree(run.h.profile_folder()).empty()) << c.name;
    EXPECT_TRUE(run.pending()) << c.name;
  }
  // White space anywhere, lower case letters: accepted.
  std::string spread;
  // Puts white space after every single character: a newline at positions 0, 5, 10 and so on, a
  // space elsewhere. Groups are thus split at places where the printed layout has no gap.
  for (std::size_t i = 0; i < without_first.size(); ++i) {
    spread += static_cast<char>(std::tolower(static_cast<unsigned char>(without_first[i])));
    spread += i % 5 == 0 ? "\n" : " ";
  }
  EXPECT_EQ(run.finish("written", "\r\n " + spread), kNull);
  EXPECT_EQ(failure_code(run.finish("written", without_first)), "setupStartAgain");
}

TEST(SetupCommands, CheckPaperCopyWithTheFixedGroupTyped) {
  codes::CodeKey key = codes::new_code();
  codes::PaperGroups groups = codes::paper_code_groups(key);
  EXPECT_TRUE(check_paper_copy(groups, PaperCopy::written, base::as_text(codes::code_text(key))));
  // One character short of the fixed group "AGE-SECRET-KEY-1". Because the text begins with "AGE"
  // the first group counts as being typed, so the place is 1 and not 2.
  EXPECT_EQ(check_paper_copy(groups, PaperCopy::written, "AGE-SECRET-KEY-").error(),
            (CopyMismatch{"writtenStopsBefore", 1}));
  // "B" is no Bech32 letter: never the beginning of a group.
  EXPECT_EQ(check_paper_copy(groups, PaperCopy::written, "AGB").error(), (CopyMismatch{"writtenGroupDiffers", 2}));
  EXPECT_EQ(check_paper_copy(groups, PaperCopy::printed, "AGE-SECRET-KEY-1").error(), (CopyMismatch{"notLastGroup"}));
}

// ---- after the set-up ----

struct Finished {
  // Decides where the daily code ends up: inside unlock.age in the data folder when there is a
  // password, in daily-code.txt in the profile when there is none.
  std::optional<std::string> password;
  std::string language;
};

// Test names and messages show the case, never the password or raw bytes.
void PrintTo(const Finished& f, std::ostream* os) { *os << f.language << (f.password ? " with a password" : ""); }

class AfterSetup : public ::testing::TestWithParam<Finished> {};

// Goes from begin to finish and then checks the result from outside: the session's answer, the
// profile on disk, and the files as the real age tool sees them. The vault file has to open with
// two separate codes, the PAPER code and the daily one.
TEST_P(AfterSetup, SessionReadMeAndDailyCode) {
  FirstRun run;
  auto groups = run.begin(GetParam().password, GetParam().language);
  ASSERT_FALSE(groups.empty()) << run.last_answer;
  EXPECT_EQ(run.read_me, setup::read_me_text(GetParam().language));
  ASSERT_EQ(run.finish("written", FirstRun::whole(groups, 1)), kNull);
  // The presence of a password settles the expected "locks" value and which of the two daily code
  // files must exist; the other must not.
  const bool locks = GetParam().password.has_value();
  const std::string session = run.call("session");
  EXPECT_NE(session.find("\"unlocked\":true"), std::string::npos) << session;
  EXPECT_NE(session.find(std::string("\"locks\":") + (locks ? "true" : "false")), std::string::npos) << session;
  // finish_setup opens the new vault itself, and that must not be reported as an opening with the
  // typed PAPER code.
  EXPECT_NE(session.find("\"openedWithCode\":false"), std::string::npos) << session;
  EXPECT_EQ(run.profile_data_folder(), run.target);
  EXPECT_EQ(ts::read_text(run.target / "READ-ME-FIRST.txt"), setup::read_me_text(GetParam().language));
  EXPECT_TRUE(run.age_opens(FirstRun::whole(groups), run.target / "vault.tar.age"));
  EXPECT_FALSE(run.pending());
  const fs::path daily_file = run.h.profile_folder() / "daily-code.txt";
  if (locks) {
    EXPECT_FALSE(fs::exists(daily_file));
    fs::path out = run.tools.path / "daily";
    // age asks for a passphrase at a terminal and not on standard input, so the password is given
    // through a simulated one. The result goes to a file to be parsed and compared with the
    // session's key.
    ASSERT_EQ(codes::testing::run_with_terminal({"age", "-d", "-o", out.string(), (run.target / "unlock.age").string()},
                                                "passphrase", *GetParam().password, 1),
              0);
    auto daily = codes::parse_code(ts::read_text(out));
    ASSERT_TRUE(daily);
    EXPECT_EQ(*daily, run.h.state().current_session->key);
    EXPECT_TRUE(run.age_opens(text_of(*daily), run.target / "vault.tar.age"));
  } else {
    EXPECT_FALSE(fs::exists(run.target / "unlock.age"));
    std::string daily = ts::read_text(daily_file);
    EXPECT_EQ(daily, text_of(run.h.state().current_session->key) + "\n");
    // The file ends in a newline and age_opens() adds its own, so the last character is cut off
    // first.
    EXPECT_TRUE(run.age_opens(daily.substr(0, daily.size() - 1), run.target / "vault.tar.age"));
  }
}

INSTANTIATE_TEST_SUITE_P(Choices, AfterSetup,
                         ::testing::Values(Finished{kPassword, "es"}, Finished{std::nullopt, "sr-Cyrl"},
                                           Finished{std::nullopt, "en"}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "sr-Cyrl" becomes "sr_Cyrl" and the password case reads
                           // "es_password".
                           std::string name = info.param.language + (info.param.password ? "_password" : "");
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(SetupCommands, GoingBackGivesANewCodeAndTheFirstOneOpensNothing) {
  // Covers both ways back: calling begin_setup again over a pending set-up, and cancelling first.
  // Either way the second code must replace the first entirely.
  for (bool cancel : {false, true}) {
    FirstRun run;
    auto first = run.begin(kPassword);
    ASSERT_FALSE(first.empty());
    if (cancel) {
      EXPECT_EQ(run.call("cancel_setup"), kNull);
      EXPECT_FALSE(run.pending());
      EXPECT_EQ(failure_code(run.finish("printed", first.back())), "setupStartAgain");
      EXPECT_EQ(run.call("cancel_setup"), kNull) << "never fails";
    }
    auto second = run.begin(kPassword);
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    // The first code is measured against the second one's groups and refused. The refusal keeps
    // the second set-up pending, so the next line can still finish it.
    EXPECT_EQ(failure_code(run.finish("written", FirstRun::whole(first, 1))), "writtenGroupDiffers");
    ASSERT_EQ(run.finish("written", FirstRun::whole(second, 1)), kNull);
    EXPECT_FALSE(run.age_opens(FirstRun::whole(first), run.target / "vault.tar.age")) << cancel;
    EXPECT_TRUE(run.age_opens(FirstRun::whole(second), run.target / "vault.tar.age")) << cancel;
  }
}

TEST(SetupCommands, BeginSetupRefusals) {
  FirstRun run;
  fs::create_directories(run.target);
  // A hidden file counts as content, so a folder that looks empty in a file manager can still be
  // refused.
  ts::write_text(run.target / ".hidden", "x");
  EXPECT_EQ(failure_code(describe(run.h.call("begin_setup", {{"folder", run.target.string()},
                                                             {"password", nullptr},
                                                             {"language", "en"}}))),
            "folderNotEmpty");
  fs::remove(run.target / ".hidden");
  // "eleven char" is 11 characters long, one below the minimum. The hidden file was removed first
  // so that the password is the only thing left to refuse.
  std::string refused = describe(
      run.h.call("begin_setup", {{"folder", run.target.string()}, {"password", "eleven char"}, {"language", "en"}}));
  EXPECT_EQ(failure_code(refused), "passwordTooShort");
  EXPECT_NE(refused.find("\"minimum\":\"12\""), std::string::npos) << refused;
  EXPECT_FALSE(run.pending());
  // An empty folder is fine.
  EXPECT_FALSE(run.begin().empty());
}

// ---- failures in the steps that write ----

struct StepFault {
  std::string name;
  std::optional<std::string> password;
  std::string stem;  // writes to files so named fail (none: the profile is broken instead)
  // Which matching write fails, counted from 1. The READ-ME case uses 2: the first write to a file
  // of that name goes through and the next fails.
  int nth = 1;
  // "blocked" puts the profile below an ordinary file, so it cannot be created at all.
  // "settingsFolder" puts a folder where settings.json belongs, so the daily code can be saved but
  // the data folder's place cannot; the saved code then has to be removed again.
  std::string profile_fault;  // "blocked" (under a file) or "settingsFolder"
  // A target that was there before set-up must survive the failure, empty; one that set-up made
  // itself must be gone.
  bool target_exists = false;
  std::string code;
};

void PrintTo(const StepFault& fault, std::ostream* out) { *out << fault.name; }

class FailedStep : public ::testing::TestWithParam<StepFault> {};

// Runs one fault through a full cycle: break something, finish, compare disk and state with what
// was there before, mend it, and finish again with the same code. The blocked profile path must be
// in the options before the harness is built.
TEST_P(FailedStep, AnswersTheFailureKeepsThePendingSetUpAndTheRetrySucceeds) {
  const StepFault& fault = GetParam();
  ts::TempDir place("quen-profile-place");
  auto files = std::make_shared<TestFiles>();
  HarnessOptions options = first_run_options(files);
  if (fault.profile_fault == "blocked") {
    ts::write_text(place.path / "blocker", "a file where a folder should be");
    options.profile = place.path / "blocker" / "profile";
  }
  FirstRun run(options);
  if (fault.profile_fault == "settingsFolder") {
    fs::create_directories(run.h.profile_folder() / "settings.json" / "inside");
  }
  if (fault.target_exists) fs::create_directories(run.target);
  const auto profile_before = tree(run.h.profile_folder());
  auto groups = run.begin(fault.password, "pt-BR");
  ASSERT_FALSE(groups.empty()) << run.last_answer;
  // Set after begin so that the fault can strike only during finish. For the profile faults the
  // stem is empty and no write is made to fail here.
  files->fail_writes(fault.stem, fault.nth);
  EXPECT_EQ(failure_code(run.finish("written", FirstRun::whole(groups, 1))), fault.code);
  EXPECT_EQ(fs::exists(run.target), fault.target_exists);
  EXPECT_TRUE(tree(run.target).empty());
  // The profile's own leftover of a failed replacement may stay; nothing
  // that set-up wrote does.
  auto profile_after = tree(run.h.profile_folder());
  profile_after.erase("settings.new");
  EXPECT_EQ(profile_after, profile_before);
  EXPECT_FALSE(fs::exists(run.h.profile_folder() / "daily-code.txt"));
  // Keeping the pending set-up matters because the user has already written down or printed its
  // code; a new one would make that copy worthless.
  EXPECT_TRUE(run.pending());
  EXPECT_FALSE(run.h.state().current_session);
  // The cause mended, the same set-up finishes.
  files->clear();
  // The file in the way has to go before a folder can take its place in the path.
  if (fault.profile_fault == "blocked") {
    fs::remove(place.path / "blocker");
    fs::create_directories(run.h.profile_folder());
  }
  if (fault.profile_fault == "settingsFolder") fs::remove_all(run.h.profile_folder() / "settings.json");
  ASSERT_EQ(run.finish("written", FirstRun::whole(groups, 1)), kNull);
  EXPECT_TRUE(run.h.state().current_session);
  EXPECT_EQ(run.profile_data_folder(), run.target);
  EXPECT_EQ(ts::read_text(run.target / "READ-ME-FIRST.txt"), setup::read_me_text("pt-BR"));
  EXPECT_TRUE(run.age_opens(FirstRun::whole(groups), run.target / "vault.tar.age"));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailedStep,
    ::testing::Values(StepFault{"step5_vault_file", std::nullopt, "vault.tar.age", 1, "", false, "io"},
                      StepFault{"step6_read_me", std::nullopt, "READ-ME-FIRST", 2, "", true, "io"},
                      StepFault{"step7_unlock_file", kPassword, "unlock.age", 1, "", false, "io"},
                      StepFault{"step7_daily_code", std::nullopt, "", 1, "blocked", false, "codeNotSaved"},
                      StepFault{"step8_with_password", kPassword, "", 1, "blocked", true, "placeNotSaved"},
                      StepFault{"step8_daily_code_taken_back", std::nullopt, "", 1, "settingsFolder", false,
                                "placeNotSaved"}),
    [](const auto& info) { return info.param.name; });

// ---- archives ----

// An exchange archive of a vault with two records and two pictures, and its
// PAPER code.
struct Archive {
  // Both members are built before this body runs, although they are declared below it. EXPECT is
  // used because GoogleTest's ASSERT macros return and cannot stand in a constructor.
  Archive() {
    auto exported = vault.open->export_archive(folder.path);
    EXPECT_TRUE(exported) << base::error_text(exported.error());
  }
  std::string paper() const { return text_of(vault.data.paper.key); }
  exchange::test::FilledVault vault;
  ts::TempDir folder{"quen-archive"};
};

TEST(SetupCommands, FromAnArchive) {
  Archive archive;
  Archive other;
  FirstRun run;
  const std::string summaries = run.call("check_archive", {{"folder", archive.folder.path.string()}, {"code", archive.paper()}});
  EXPECT_EQ(summaries, "json: [{\"file\":\"vault-2026-01-31.tar.age\",\"date\":\"2026-01-31\",\"records\":2,"
                       "\"attachments\":2}]");
  // A copy, not a reference, so the later comparison can show that refused checks left the pending
  // archive unchanged.
  const auto kept = run.h.state().pending_archive->archives;
  // A code that opens nothing there: refused, the earlier archive kept.
  EXPECT_EQ(failure_code(run.call("check_archive", {{"folder", archive.folder.path.string()}, {"code", other.paper()}})),
            "archiveWrongCode");
  // Not a code at all, unlike the case before it, where a well-formed code belongs to another
  // vault. The two get different answers.
  EXPECT_EQ(failure_code(run.call("check_archive", {{"folder", archive.folder.path.string()}, {"code", "AGE-NOT"}})),
            "invalidCode");
  EXPECT_EQ(failure_code(run.call("check_archive", {{"folder", run.tools.path.string()}, {"code", archive.paper()}})),
            "noArchive");
  ASSERT_TRUE(run.h.state().pending_archive);
  EXPECT_EQ(run.h.state().pending_archive->archives, kept);
  EXPECT_EQ(run.h.state().pending_archive->key, archive.vault.data.paper.key);

  // A failure after the archive was taken puts it back; the retry brings it in.
  auto groups = run.begin();
  ASSERT_FALSE(groups.empty());
  ASSERT_FALSE(fs::exists(run.h.profile_folder() / "settings.json"));
  // A folder at this path makes the saving of the data folder's place fail, which happens after
  // the archive has been moved out of the state. It must then be handed back, or the retry would
  // make a vault without its records.
  fs::create_directories(run.h.profile_folder() / "settings.json" / "inside");
  EXPECT_EQ(failure_code(run.finish("printed", groups.back())), "placeNotSaved");
  EXPECT_TRUE(tree(run.target).empty());
  EXPECT_TRUE(run.h.state().pending_archive);
  fs::remove_all(run.h.profile_folder() / "settings.json");
  ASSERT_EQ(run.finish("printed", groups.back()), kNull);
  EXPECT_FALSE(run.h.state().pending_archive);
  // Reads the contents from the open session, which shows that the archive went into the new vault
  // and was not merely released from the state.
  const auto& loaded = *run.h.state().current_session->vault.vault.loaded;
  for (std::string_view id : {exchange::test::kIdA, exchange::test::kIdB}) {
    EXPECT_TRUE(loaded.files.contains("records/myself/" + std::string(id) + ".md")) << id;
    EXPECT_TRUE(loaded.attachments.contains(std::string(id))) << id;
  }
  // The new vault opens with the new PAPER code, not the archive's.
  EXPECT_TRUE(run.age_opens(FirstRun::whole(groups), run.target / "vault.tar.age"));
  EXPECT_FALSE(run.age_opens(archive.paper(), run.target / "vault.tar.age"));
}

TEST(SetupCommands, ForgetArchiveMakesAnEmptyVault) {
  Archive archive;
  FirstRun run;
  ASSERT_EQ(run.call("check_archive", {{"folder", archive.folder.path.string()}, {"code", archive.paper()}}).substr(0, 6),
            "json: ");
  EXPECT_EQ(run.call("forget_archive"), kNull);
  // With nothing pending the command still succeeds, so a caller need not know whether an archive
  // was checked.
  EXPECT_EQ(run.call("forget_archive"), kNull) << "never fails";
  EXPECT_FALSE(run.h.state().pending_archive);
  auto groups = run.begin();
  ASSERT_EQ(run.finish("printed", groups.back()), kNull);
  const auto& loaded = *run.h.state().current_session->vault.vault.loaded;
  // A new vault may hold files of other kinds, so the test looks for record paths and does not
  // require an empty list.
  for (const auto& [path, content] : loaded.files) EXPECT_FALSE(path.starts_with("records/")) << path;
  EXPECT_TRUE(loaded.attachments.empty());
}

TEST(SetupCommands, WithTheOverrideNothingNewIsMade) {
  CommandHarness h;  // the data folder is the override
  EXPECT_EQ(failure_code(describe(h.call("begin_setup", {{"folder", (h.documents_folder() / "x").string()},
                                                         {"password", nullptr},
                                                         {"language", "en"}}))),
            "alreadyHasFolder");
  EXPECT_EQ(failure_code(describe(h.call("check_archive", {{"folder", h.documents_folder().string()},
                                                           {"code", text_of(codes::new_code())}}))),
            "archiveNeedsNewFolder");
  // Both commands must be refused before they store anything; a leftover pending set-up or archive
  // could otherwise be picked up later.
  EXPECT_FALSE(h.state().pending_setup);
  EXPECT_FALSE(h.state().pending_archive);
}

// ---- existing folders, starting over ----

TEST(SetupCommands, UseExisting) {
  FirstRun run;
  ts::TempDir place("quen-existing");
  const fs::path backup = place.path / "backup", backup_with_vault = place.path / "backup2",
                 earlier = place.path / "earlier", empty = place.path / "empty", data = place.path / "data";
  for (const auto& p : {backup, backup_with_vault, earlier, empty}) fs::create_directories(p);
  // The marker files decide the answer. backup.json outranks a vault file beside it, as backup2
  // shows; c1.tar.age without the current vault file means an earlier build; an empty folder and a
  // missing one are answered alike.
  ts::write_text(backup / "backup.json", "{}");
  ts::write_text(backup_with_vault / "backup.json", "{}");
  ts::write_text(backup_with_vault / "vault.tar.age", "x");
  ts::write_text(earlier / "c1.tar.age", "x");
  ASSERT_TRUE(setup::create_vault_folder(data, codes::new_code(), codes::new_code()));
  struct Case {
    fs::path folder;
    std::string answer;
  } cases[] = {{backup, "folderIsBackup"},      {backup_with_vault, "folderIsBackup"},
               {earlier, "folderFromEarlierBuild"}, {empty, "folderHoldsNoData"},
               {place.path / "missing", "folderHoldsNoData"}};
  // After each refusal the profile must still know no folder, so a wrong choice leaves the user in
  // the first run.
  for (const Case& c : cases) {
    EXPECT_EQ(failure_code(run.call("use_existing", {{"folder", c.folder.string()}})), c.answer) << c.folder;
    EXPECT_EQ(run.profile_data_folder(), std::nullopt);
  }
  EXPECT_EQ(run.call("use_existing", {{"folder", data.string()}}), kNull);
  // The folder is recorded but stays locked, since choosing it gives no code or password.
  EXPECT_EQ(run.profile_data_folder(), data);
  EXPECT_EQ(run.call("session").find("\"unlocked\":false") != std::string::npos, true) << "nothing is opened";
}

TEST(SetupCommands, StartOver) {
  // The override: never.
  {
    CommandHarness h;
    EXPECT_EQ(failure_code(describe(h.call("start_over"))), "nothingToStartOver");
  }
  FirstRun run;
  auto groups = run.begin();
  ASSERT_EQ(run.finish("printed", groups.back()), kNull);
  // Opens normally, with or without a session.
  EXPECT_EQ(failure_code(run.call("start_over")), "nothingToStartOver");
  // Ending the session alone does not make starting over possible: the vault file can still be
  // opened, so there is something to lose.
  run.h.lock();
  EXPECT_EQ(failure_code(run.call("start_over")), "nothingToStartOver");
  // The vault file gone while a session is open: refused.
  ASSERT_EQ(run.call("open_without_password"), kNull);
  // Removing the file while a session is open separates the two conditions. The damaged folder
  // would allow starting over, but the open session forbids it, and the profile must keep its
  // entry.
  fs::remove(run.target / "vault.tar.age");
  EXPECT_EQ(failure_code(run.call("start_over")), "nothingToStartOver");
  EXPECT_EQ(run.profile_data_folder(), run.target);
  // No session: the profile forgets the folder, the folder itself stays.
  run.h.lock();
  // Taken just before the command, so the comparison afterwards covers every remaining file and
  // not just the missing vault.
  const auto left = tree(run.target);
  EXPECT_EQ(run.call("start_over"), kNull);
  EXPECT_EQ(run.profile_data_folder(), std::nullopt);
  EXPECT_EQ(tree(run.target), left);
  EXPECT_NE(run.call("session").find("\"opening\":\"firstRun\""), std::string::npos);
}

TEST(SetupCommands, StartOverFromAnEarlierBuildFolder) {
  FirstRun run;
  fs::create_directories(run.target);
  ts::write_text(run.target / "c1.tar.age", "x");
  // Writes the profile directly, because use_existing refuses such a folder and could not bring
  // about this state.
  ASSERT_TRUE(profile::set_data_folder(run.h.profile_folder(), run.target));
  EXPECT_EQ(run.call("start_over"), kNull);
  EXPECT_EQ(run.profile_data_folder(), std::nullopt);
  EXPECT_TRUE(fs::exists(run.target / "c1.tar.age"));
}

// ---- restoring a backup ----

// A first run finished in the harness, with a backup set of its folder.
struct WithBackup {
  // The same file system object goes to the harness and stays in files, so a test can hold reads
  // inside a running command. The set is made from the finished first run while its session is
  // still open, and target is a path that does not exist yet.
  explicit WithBackup(std::shared_ptr<TestFiles> files = std::make_shared<TestFiles>())
      : files(files), run(first_run_options(files)) {
    auto groups = run.begin();
    EXPECT_EQ(run.finish("printed", groups.back()), kNull);
    auto made = state::with_open_vault(run.h.state(), [&](open_vault::OpenVault& v) {
      return v.make_backup(backups.path);
    });
    EXPECT_TRUE(made && made->passed);
    set = fs::path(made->folder) / made->name;
    EXPECT_TRUE(fs::exists(set / "backup.json")) << set;
    target = restored.path / "restored";
  }
  // Needs an open session, so tests call it before locking.
  void set_level(const std::string& level) {
    auto saved = state::with_open_vault(run.h.state(), [&](open_vault::OpenVault& v) {
      return v.save_settings(settings::ChosenSettings{level, std::nullopt});
    });
    ASSERT_TRUE(saved);
  }
  // target is where the backup goes, not to be confused with run.target, the folder the first run
  // made.
  std::string restore() { return run.call("restore_backup", {{"set", set.string()}, {"target", target.string()}}); }

  std::shared_ptr<TestFiles> files;
  FirstRun run;
  ts::TempDir backups{"quen-backups"};
  ts::TempDir restored{"quen-restored"};
  fs::path set, target;
};

TEST(SetupCommands, RestoreBackupWithoutASessionNeedsNoLevel) {
  WithBackup b;
  // The level is saved in the vault, so once the session has ended it cannot be consulted. The
  // restore has to work from the locked state even though the same level refuses it while a
  // session is open.
  b.set_level("guided");
  b.run.h.lock();
  EXPECT_EQ(b.restore(), kNull);
  EXPECT_EQ(b.run.profile_data_folder(), b.target);
  // The restored folder opens with the daily code kept on this computer.
  EXPECT_EQ(b.run.call("open_without_password"), kNull);
  // A second restore into the same, now full, target is refused.
  b.run.h.lock();
  // The first restore filled the target, so the second one must not write over it.
  EXPECT_EQ(failure_code(b.restore()), "folderNotEmpty");
}

TEST(SetupCommands, RestoreBackupAtGuidedWithASessionIsRefused) {
  WithBackup b;
  b.set_level("guided");
  EXPECT_EQ(failure_code(b.restore()), "restoreOnlyInStandard");
  // The refusal comes before any copying: no target folder, the session still open, and the
  // profile still pointing at the original data.
  EXPECT_FALSE(fs::exists(b.target));
  EXPECT_TRUE(b.run.h.state().current_session);
  EXPECT_EQ(b.run.profile_data_folder(), b.run.target);
}

TEST(SetupCommands, RestoreBackupAtStandardEndsTheSessionAndARacingCommandIsLocked) {
  WithBackup b;
  // The order makes the race repeatable: arm the hold, start the restore, wait until it is inside
  // its read, and only then start the rival command. Releasing earlier could let either one win.
  b.files->hold_backup_reads();
  auto restoring = b.run.h.start("restore_backup", {{"set", b.set.string()}, {"target", b.target.string()}});
  ASSERT_TRUE(b.files->wait_until_held());
  // The restore holds the session mutex: a command on the session waits.
  auto racing = b.run.h.start("records");
  // No answer within 200 ms is taken as a sign that the command is waiting. Once the restore is
  // done it gets its turn, finds no session and answers "locked" instead of reading the old vault.
  EXPECT_EQ(racing.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  b.files->release();
  EXPECT_EQ(describe(restoring.get()), kNull);
  EXPECT_EQ(failure_code(describe(racing.get())), "locked");
  EXPECT_FALSE(b.run.h.state().current_session);
  EXPECT_EQ(b.run.profile_data_folder(), b.target);
  EXPECT_EQ(b.run.call("open_without_password"), kNull);
  EXPECT_TRUE(b.run.h.state().current_session);
}

// ---- folder suggestions and the picker ----

TEST(SetupCommands, SuggestFolder) {
  // Walks through the choices in order: the plain name in Documents, then the same name with 2, 3
  // and so on, then the home folder, then null. A non-empty folder and an ordinary file both count
  // as taken; an empty folder does not.
  HarnessOptions options;
  options.data_override = false;
  CommandHarness h(options);
  auto suggest = [&] { return describe(h.call("suggest_folder")); };
  auto quoted = [](const fs::path& p) { return "json: \"" + p.string() + "\""; };
  const fs::path first = h.documents_folder() / "Quenmarrow data";
  EXPECT_EQ(suggest(), quoted(first));
  fs::create_directories(first);
  EXPECT_EQ(suggest(), quoted(first)) << "an empty folder will do";
  ts::write_text(first / "x", "x");
  EXPECT_EQ(suggest(), quoted(h.documents_folder() / "Quenmarrow data 2"));
  ts::write_text(h.documents_folder() / "Quenmarrow data 2", "a file");
  EXPECT_EQ(suggest(), quoted(h.documents_folder() / "Quenmarrow data 3"));
  EXPECT_FALSE(fs::exists(h.documents_folder() / "Quenmarrow data 3")) << "nothing is made";
  h.shell().set_known_folders(std::nullopt, h.home_folder());
  EXPECT_EQ(suggest(), quoted(h.home_folder() / "Quenmarrow data"));
  h.shell().set_known_folders(std::nullopt, std::nullopt);
  EXPECT_EQ(suggest(), kNull);
  // A place whose name is not text: no suggestion, never a refusal.
  h.shell().set_known_folders(h.home_folder() / "bad\xff", std::nullopt);
  EXPECT_EQ(suggest(), kNull);
}

TEST(SetupCommands, ChooseFolderThroughTheMainThread) {
  CommandHarness h;
  // Atomic because the picker sets it on another thread than the one that reads it at the end.
  std::atomic<bool> ran_on_main{false};
  h.shell().push_folder_answer(fs::path("/chosen/folder"));
  EXPECT_EQ(describe(h.call("choose_folder")), "json: \"/chosen/folder\"");
  h.shell().push_folder_answer(std::nullopt);
  EXPECT_EQ(describe(h.call("choose_folder")), kNull);
  // The three ways the window can fail follow: the hand-over is refused, the task is accepted but
  // dropped without running, and the picker throws. Each must reach the caller as the same
  // failure; a dropped task must not leave the command waiting forever.
  h.shell().set_refuse_hand_over(true);
  EXPECT_EQ(failure_code(describe(h.call("choose_folder"))), "folderWindow");
  h.shell().set_refuse_hand_over(false);
  h.shell().set_drop_main_tasks(true);
  EXPECT_EQ(failure_code(describe(h.call("choose_folder"))), "folderWindow");
  h.shell().set_drop_main_tasks(false);
  h.shell().set_folder_picker([&]() -> std::optional<fs::path> { throw std::runtime_error("no window"); });
  EXPECT_EQ(failure_code(describe(h.call("choose_folder"))), "folderWindow");
  // While the picker is open, other calls still answer.
  std::promise<void> close;
  std::shared_future<void> closed = close.get_future().share();
  std::promise<void> opened;
  h.shell().set_folder_picker([&]() -> std::optional<fs::path> {
    ran_on_main = h.shell().on_main_thread();
    opened.set_value();
    closed.wait();
    return fs::path("/picked");
  });
  auto choosing = h.start("choose_folder");
  opened.get_future().wait();
  EXPECT_NE(describe(h.call("session")).find("\"unlocked\":false"), std::string::npos);
  EXPECT_EQ(describe(h.call("suggest_folder")).substr(0, 6), "json: ");
  // Shows that the picker was still open while the other two calls answered; they did not simply
  // run after it.
  EXPECT_EQ(choosing.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  close.set_value();
  EXPECT_EQ(describe(choosing.get()), "json: \"/picked\"");
  EXPECT_TRUE(ran_on_main);
}

// ---- secrets ----

TEST(SetupCommands, NoAnswerOrEventHoldsATypedSecret) {
  Archive archive;
  Archive other;
  FirstRun run;
  std::vector<std::string> answers;
  // Everything sent through this helper is searched later. begin() is called directly instead,
  // because its successful answer is the one place where the PAPER groups belong.
  auto call = [&](std::string_view name, const Json& args) { answers.push_back(run.call(name, args)); };
  const std::string short_password = "tooShort-77";
  call("begin_setup", {{"folder", run.target.string()}, {"password", short_password}, {"language", "en"}});
  call("check_archive", {{"folder", archive.folder.path.string()}, {"code", other.paper()}});
  call("check_archive", {{"folder", archive.folder.path.string()}, {"code", "AGE-SECRET-KEY-1NOTACODE"}});
  call("check_archive", {{"folder", archive.folder.path.string()}, {"code", archive.paper()}});
  auto groups = run.begin(kPassword);
  const std::string kit = run.last_answer;
  ASSERT_FALSE(groups.empty());
  const std::string paper = FirstRun::whole(groups);
  // The finish calls go through each kind of refusal before the one that succeeds: a whole code
  // where one group is wanted, a code cut off at 40 characters, and one with two characters too
  // many. Each message is built while the typed text is at hand.
  call("finish_setup", {{"copy", "printed"}, {"typed", paper}});
  call("finish_setup", {{"copy", "written"}, {"typed", paper.substr(0, 40)}});
  call("finish_setup", {{"copy", "written"}, {"typed", paper + "QQ"}});
  call("finish_setup", {{"copy", "written"}, {"typed", paper}});
  call("session", Json::object());
  call("lock", Json::object());
  call("begin_setup", {{"folder", run.target.string()}, {"password", kPassword}, {"language", "en"}});
  // The session was locked above and has to be open again, since the list of secrets below takes
  // the daily key from it.
  call("unlock_with_password", {{"password", kPassword}});
  std::vector<std::string> secrets = {short_password, kPassword, other.paper(), archive.paper(),
                                      "NOTACODE", paper, text_of(run.h.state().current_session->key)};
  // Starts at 1 because the fixed first group is the same in every code and gives nothing away.
  // The groups are searched one by one, so a message that quotes just part of the code is caught
  // as well.
  for (std::size_t g = 1; g < groups.size(); ++g) secrets.push_back(groups[g]);
  // Events reach the window by another road than answers, so their names and payloads join the
  // same search.
  for (const testing::Event& event : run.h.shell().take_events()) answers.push_back(event.name + event.payload_json);
  for (const std::string& answer : answers) {
    for (const std::string& secret : secrets) {
      EXPECT_EQ(answer.find(secret), std::string::npos) << answer;
    }
  }
  // The PaperKit alone carries the PAPER code, never the password.
  EXPECT_NE(kit.find(groups[1]), std::string::npos);
  EXPECT_EQ(kit.find(kPassword), std::string::npos);
}

}  // namespace
}  // namespace quen::commands
