// The opening, locking and password commands through the real dispatcher,
// with the fake idle clock; the password files checked with the real age.
#include "app/commands/session_commands.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "app/commands/idle_lock.h"
#include "app/commands/testing/command_harness.h"
#include "app/profile/profile.h"
#include "app/state/session.h"
#include "core/codes/codes.h"
#include "core/codes/testing_tools.h"
#include "core/open_vault/open_vault_test_util.h"
#include "core/setup/read_me.h"
#include "core/setup/vault_folder.h"
#include "core/testing/fault_file_system.h"
#include "core/vault/folder_store.h"

namespace quen::commands {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::describe;
using testing::HarnessOptions;
namespace ts = test_support;

std::string text_of(const codes::CodeKey& key) { return std::string(base::as_text(codes::code_text(key))); }

// A harness over a data folder made by set-up, its data folder given by the
// override or by the profile.
struct Folder {
  // Makes the vault with both codes, then writes each code to an identity file in the loop's
  // order: identities[0] is the daily code and identities[1] the PAPER code. The tests rely on
  // these positions.
  explicit Folder(bool with_override = true, std::shared_ptr<vault::FileSystem> fs = nullptr)
      : h(options(with_override, std::move(fs))) {
    EXPECT_TRUE(setup::create_vault_folder(h.data_folder(), daily, paper));
    if (!with_override) {
      // With the folder named by the profile instead of the override, a typed code marks the
      // session opened_with_code, which changes what the password commands allow.
      EXPECT_TRUE(profile::set_data_folder(h.profile_folder(), h.data_folder()));
    }
    for (auto* code : {&daily, &paper}) {
      identities.push_back(tools.path / ("id-" + std::to_string(identities.size())));
      ts::write_text(identities.back(), text_of(*code));
    }
  }
  static HarnessOptions options(bool with_override, std::shared_ptr<vault::FileSystem> fs) {
    HarnessOptions o;
    o.data_override = with_override;
    o.file_system = std::move(fs);
    return o;
  }
  std::string call(std::string_view name, const Json& args = Json::object()) { return describe(h.call(name, args)); }
  std::string unlock(const codes::CodeKey& key) { return call("unlock", {{"code", text_of(key)}}); }
  // Dereferences the optional without a check, so call it only after an opening that succeeded.
  state::Session& session() { return *h.state().current_session; }
  bool open() { return h.state().current_session.has_value(); }
  // What one vault command's frame answers.
  std::string vault_command() {
    // Goes through with_open_vault, so the idle rule is applied and activity recorded as for a
    // real command. The answer is "ran" or the failure's code, such as "locked".
    auto got = state::with_open_vault(h.state(), [](open_vault::OpenVault& v) { return v.settings(); });
    return got ? "ran" : got.error().code;
  }
  // Lets `seconds` pass on both clocks with the idle thread ticking every 5 s.
  void pass(std::uint64_t seconds) {
    // Steps of at most 5 s keep the wall gap between two ticks far below the 120 s that may pass
    // without locking. A call with 12 ticks after 5, 5 and 2 seconds.
    while (seconds > 0) {
      std::uint64_t step = std::min<std::uint64_t>(seconds, 5);
      h.idle_clock().advance(static_cast<std::int64_t>(step), static_cast<std::int64_t>(step));
      h.idle_tick();
      seconds -= step;
    }
  }
  // True when age opens `file` with the identity holding `key`'s text.
  bool age_opens(const fs::path& identity, const fs::path& file) {
    // Only the exit status counts; the decrypted bytes and age's messages are thrown away.
    return ts::run("age -d -i " + ts::shell_quote(identity.string()) + " " + ts::shell_quote(file.string()) +
                   " >/dev/null 2>&1") == 0;
  }
  bool key_opens_vault(const codes::CodeKey& key) {
    // age reads an identity from a file, so the key is written out for this one check and removed
    // again. This serves keys made during a test, which have no entry in `identities`.
    fs::path id = tools.path / "id-check";
    ts::write_text(id, text_of(key));
    bool ok = age_opens(id, h.data_folder() / "vault.tar.age");
    fs::remove(id);
    return ok;
  }
  // The text age decrypts from unlock.age with the password typed.
  std::string unlock_file_text(const std::string& password) {
    fs::path out = tools.path / "unlock-plain";
    // Removes what an earlier call may have left, so that old text cannot be taken for this call's
    // result.
    fs::remove(out);
    // age asks for a passphrase on a terminal, not on standard input, so it is run under one and
    // the password is typed at the prompt.
    int rc = codes::testing::run_with_terminal(
        {"age", "-d", "-o", out.string(), (h.data_folder() / "unlock.age").string()}, "passphrase", password, 1);
    if (rc != 0) return "age failed";
    std::string text = ts::read_text(out);
    fs::remove(out);
    return text;
  }
  void set_level(std::string level) {
    // Saves the level directly in the open vault and not through a command, so a session must be
    // open.
    auto saved = state::with_open_vault(h.state(), [&](open_vault::OpenVault& v) {
      return v.save_settings(settings::ChosenSettings{level, std::nullopt});
    });
    ASSERT_TRUE(saved) << saved.error().message;
  }

  codes::CodeKey daily = codes::new_code();
  codes::CodeKey paper = codes::new_code();
  std::vector<fs::path> identities;  // daily, paper
  ts::TempDir tools{"quen-age-files"};  // identities and decrypted files, outside the folders
  // Declared last, so it is built after the codes and the temporary folder and destroyed before
  // them.
  CommandHarness h;
};

const std::string kNull = "json: null";

// Takes the text between the marker and the next quote; the marker is 8 characters long, hence the
// step of 8. A description without the marker comes back whole, so a failed comparison shows what
// was answered instead.
std::string failure_code(const std::string& described) {
  auto at = described.find("\"code\":\"");
  if (at == std::string::npos) return described;
  at += 8;
  return described.substr(at, described.find('"', at) - at);
}

class SessionCommands : public codes::testing::LowWorkFactor {};

// ---- the idle rule through the commands ----

TEST_F(SessionCommands, TheIdleTable) {
  Folder f;
  ASSERT_EQ(f.unlock(f.daily), kNull);
  // 899 s: the command runs and the count starts again.
  f.pass(895);
  // 895 + 4 makes 899 s. The last 4 s pass without a tick, so it is the command itself that has to
  // judge the time.
  f.h.idle_clock().advance(4, 4);
  EXPECT_EQ(f.vault_command(), "ran");
  f.pass(895);
  // Again 899 s since the previous command but 1798 s since the unlock, so the session is open
  // only because that command restarted the count.
  f.h.idle_clock().advance(4, 4);
  EXPECT_EQ(f.vault_command(), "ran");
  // 900 s: locked, no session, and no event from the command.
  f.pass(895);
  // 895 + 5 reaches 900 s, and the limit itself already locks. No tick has run at this moment, so
  // the command finds the session expired.
  f.h.idle_clock().advance(5, 5);
  EXPECT_EQ(f.vault_command(), "locked");
  EXPECT_FALSE(f.open());
  EXPECT_TRUE(f.h.shell().take_events().empty());
}

TEST_F(SessionCommands, TheWallGapAndABackwardJump) {
  Folder f;
  ASSERT_EQ(f.unlock(f.daily), kNull);
  // The first number moves the monotonic clock and the second the wall clock. Here they drift
  // apart, as when a computer sleeps while its monotonic clock stands still.
  f.h.idle_clock().advance(1, 120);
  EXPECT_FALSE(f.h.idle_tick()) << "exactly 120 s of gap does not lock";
  EXPECT_TRUE(f.open());
  // One second more than the gap that was let through above, with the monotonic clock still near
  // zero, so only the wall gap can be the cause of the lock.
  f.h.idle_clock().advance(1, 121);
  EXPECT_TRUE(f.h.idle_tick());
  EXPECT_FALSE(f.open());
  EXPECT_EQ(f.h.shell().take_events(), (std::vector<testing::Event>{{"locked", "null"}}));
  EXPECT_FALSE(f.h.idle_tick());
  EXPECT_TRUE(f.h.shell().take_events().empty()) << "locked is sent only for a session the tick ended";

  ASSERT_EQ(f.unlock(f.daily), kNull);
  // The wall clock goes back an hour, as when someone sets it by hand, while the monotonic clock
  // goes on by 5 s.
  f.h.idle_clock().advance(5, -3600);
  EXPECT_FALSE(f.h.idle_tick()) << "a backward jump never locks by itself";
  // The monotonic count goes on: 900 s after the opening it locks.
  for (int i = 0; i < 178; ++i) {
    f.h.idle_clock().advance(5, 5);
    ASSERT_FALSE(f.h.idle_tick()) << i;
  }
  // The 5 s of the jump and 178 steps of 5 s make 895 s, so this last step reaches 900 s.
  f.h.idle_clock().advance(5, 5);
  EXPECT_TRUE(f.h.idle_tick());
}

TEST_F(SessionCommands, WithoutIdleLockNeverLocksButRecordsActivity) {
  Folder f;
  // Puts the daily code where remove_password would leave it, so the session can be opened without
  // a password and gets no idle lock.
  ASSERT_TRUE(profile::write_daily_code(f.h.profile_folder(), f.daily));
  ASSERT_EQ(f.call("open_without_password"), kNull);
  EXPECT_FALSE(f.session().idle_lock);
  // Far beyond both the 900 s count and the 120 s gap, so either rule would lock here if it were
  // applied.
  f.h.idle_clock().advance(100'000, 100'000);
  EXPECT_FALSE(f.h.idle_tick());
  EXPECT_EQ(f.vault_command(), "ran");
  EXPECT_EQ(f.session().activity.last_activity, f.h.idle_clock().now());
  // The folder comes from the override, and the opening is then reported as "code" although the
  // profile holds a daily code. "locks" is false because it is taken from the open session.
  EXPECT_NE(f.call("session").find("\"unlocked\":true,\"opening\":\"code\",\"locks\":false"), std::string::npos);
}

TEST_F(SessionCommands, SetPasswordRestartsTheCount) {
  Folder f;
  ASSERT_EQ(f.unlock(f.daily), kNull);
  f.pass(600);
  // Under the override opened_with_code is false, so this also passes the level check: a new vault
  // is at Standard.
  ASSERT_EQ(f.call("set_password", {{"password", "a good long password"}, {"newDaily", false}}), kNull);
  EXPECT_EQ(f.session().activity.last_activity, f.h.idle_clock().now());
  // 600 + 895 makes 1495 s since the unlock, so the session is open only because the count began
  // again with the password. The 5 s below complete 900 s and lock it.
  f.pass(895);
  EXPECT_TRUE(f.open());
  f.pass(5);
  EXPECT_FALSE(f.open());
}

TEST_F(SessionCommands, SessionOnAnExpiredSessionAnswersLockedWithoutAnEvent) {
  Folder f;
  ASSERT_EQ(f.unlock(f.daily), kNull);
  // The monotonic clock reaches the limit while the wall clock moves only 5 s, so the idle count
  // alone ends the session. No tick runs before the command.
  f.h.idle_clock().advance(900, 5);
  // The first 25 characters end just after the comma and the quote that opens the next key, so the
  // test does not depend on the rest of the view.
  EXPECT_EQ(f.call("session").substr(0, 25), "json: {\"unlocked\":false,\"");
  EXPECT_FALSE(f.open());
  EXPECT_TRUE(f.h.shell().take_events().empty());
}

// A shell whose event handler calls `session`, as the page does.
class CallingShell final : public ShellServices {
 public:
  explicit CallingShell(CommandHarness& h) : h_(h) {}
  bool run_on_main_thread(std::function<void()>) override { return false; }
  std::optional<fs::path> pick_folder_on_main_thread() override { return std::nullopt; }
  void send_event(std::string_view name, const nlohmann::ordered_json&) override {
    // The session command needs the session mutex. If the tick still held it while sending the
    // event, this call could not finish, the wait would run out after 20 s and `answered` would
    // stay false.
    auto answer = h_.start("session");
    answered = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    events.push_back(std::string(name));
    throw std::runtime_error("the page is gone");  // a failed send is ignored
  }
  std::optional<fs::path> documents_folder() override { return std::nullopt; }
  std::optional<fs::path> home_folder() override { return std::nullopt; }
  state::AppState* registered_state() override { return &h_.state(); }
  bool answered = false;
  std::vector<std::string> events;

 private:
  CommandHarness& h_;
};

TEST_F(SessionCommands, TheTickSendsLockedAfterReleasingTheMutex) {
  Folder f;
  ASSERT_EQ(f.unlock(f.daily), kNull);
  CallingShell shell(f.h);
  f.h.idle_clock().advance(900, 900);
  // Called directly and not through the harness's tick, so that the event goes to this shell. It
  // answers true although the handler throws.
  EXPECT_TRUE(idle_lock_tick(f.h.state(), shell));
  EXPECT_TRUE(shell.answered) << "session called from the handler must not wait for the tick";
  EXPECT_EQ(shell.events, (std::vector<std::string>{"locked"}));
  EXPECT_FALSE(idle_lock_tick(f.h.state(), shell));
  EXPECT_EQ(shell.events.size(), 1u);
}

TEST_F(SessionCommands, ALongCommandNeverLocksTheSessionInUse) {
  Folder f;
  ASSERT_EQ(f.unlock(f.daily), kNull);
  auto got = state::with_open_vault(f.h.state(), [&](open_vault::OpenVault& v) {
    // A tick that measured from before the command would see a gap of 180 s, over the 120 s
    // allowed. The session stays open only if the end of the command counts as well as its start.
    f.h.idle_clock().advance(180, 180);  // the command takes three minutes
    return v.settings();
  });
  ASSERT_TRUE(got);
  EXPECT_FALSE(f.h.idle_tick());
  f.pass(30);
  EXPECT_TRUE(f.open());
}

// ---- opening ----

TEST_F(SessionCommands, UnlockRefusals) {
  Folder f;
  ASSERT_EQ(f.unlock(f.daily), kNull);
  // A well-formed code that belongs to no recipient of this vault, so it gets past parsing and
  // fails at the opening.
  EXPECT_EQ(failure_code(f.unlock(codes::new_code())), "wrongCode");
  EXPECT_FALSE(f.open()) << "a wrong code ends the open session";
  // An empty code already fails in parsing, so the answer is invalidCode and not wrongCode.
  EXPECT_EQ(failure_code(f.call("unlock", {{"code", ""}})), "invalidCode");

  // A second store on the same folder, kept alive until the test ends, so even the right code is
  // refused as alreadyOpen.
  auto held = vault::FolderStore::open(f.h.data_folder(), codes::CodeKey(f.daily.bytes()));
  ASSERT_TRUE(held);
  EXPECT_EQ(failure_code(f.unlock(f.daily)), "alreadyOpen");
  EXPECT_FALSE(f.open());

  HarnessOptions none;
  // With neither the override nor a folder in the profile there is no data folder. The empty code
  // below would be invalidCode by itself, so noDataFolder shows which check comes first.
  none.data_override = false;
  CommandHarness empty(none);
  EXPECT_EQ(failure_code(describe(empty.call("unlock", {{"code", ""}}))), "noDataFolder");
  EXPECT_EQ(failure_code(describe(empty.call("open_without_password"))), "noPasswordCodeMissing");
  EXPECT_EQ(failure_code(describe(empty.call("unlock_with_password", {{"password", "x"}}))), "noDataFolder");
  // Compared whole, which fixes the order of the keys and what a first start reports.
  EXPECT_EQ(describe(empty.call("session")),
            "json: {\"unlocked\":false,\"opening\":\"firstRun\",\"locks\":true,\"timeoutSeconds\":900,"
            "\"dataFolder\":null,\"openedWithCode\":false,\"appearance\":\"system\",\"language\":null,"
            "\"homeLayout\":null}");
}

// The PAPER code as someone types it: lower case, groups apart.
std::string typed_paper(const codes::CodeKey& key) {
  std::string text = text_of(key);
  std::string typed;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Puts a space before character 16 and then before every sixth one after it: 22, 28 and so on.
    // Parsing has to accept both the spaces and the lower case.
    if (i == 16 || (i > 16 && (i - 16) % 6 == 0)) typed += ' ';
    typed += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  }
  return typed;
}

TEST_F(SessionCommands, ThePaperCodeTypedInLowerCaseWithSpacesOpens) {
  {
    Folder f(false);
    ASSERT_EQ(f.call("unlock", {{"code", typed_paper(f.paper)}}), kNull);
    EXPECT_NE(f.call("session").find("\"openedWithCode\":true"), std::string::npos);
  }
  {
    // The same code and the same typing, but the override now names the folder, so the session is
    // not reported as opened with the code.
    Folder f(true);
    ASSERT_EQ(f.call("unlock", {{"code", typed_paper(f.paper)}}), kNull);
    EXPECT_NE(f.call("session").find("\"openedWithCode\":false"), std::string::npos);
  }
}

TEST_F(SessionCommands, LockTwiceAnswersNullTwice) {
  Folder f;
  ASSERT_EQ(f.unlock(f.daily), kNull);
  EXPECT_EQ(f.call("lock"), kNull);
  EXPECT_EQ(f.call("lock"), kNull);
  EXPECT_FALSE(f.open());
  EXPECT_EQ(failure_code(f.call("remove_password")), "locked");
  EXPECT_EQ(failure_code(f.call("read_me_language")), "locked");
  EXPECT_EQ(failure_code(f.call("write_read_me", {{"language", "es"}})), "locked");
  // The password is long enough on purpose: its length is checked before the session, and a short
  // one would hide the "locked" answer.
  EXPECT_EQ(failure_code(f.call("set_password", {{"password", "a good long password"}, {"newDaily", true}})),
            "locked");
}

// ---- passwords on disk ----

TEST_F(SessionCommands, PasswordsOnDiskWithTheRealTool) {
  Folder f(false);
  ASSERT_EQ(f.unlock(f.daily), kNull);
  const std::string first = "correct horse battery";
  ASSERT_EQ(f.call("set_password", {{"password", first}, {"newDaily", false}}), kNull);
  // Opened by typing a code: a new daily code, the old one opens nothing.
  codes::CodeKey second_daily(f.session().key.bytes());
  EXPECT_FALSE(second_daily == f.daily);
  // The file holds the code's text and one newline, and age itself can open it with the password.
  EXPECT_EQ(f.unlock_file_text(first), text_of(second_daily) + "\n");
  // The old daily code no longer opens the vault, while the new one and the PAPER code below do:
  // the change replaces one recipient and keeps the other.
  EXPECT_FALSE(f.age_opens(f.identities[0], f.h.data_folder() / "vault.tar.age"));
  EXPECT_TRUE(f.key_opens_vault(second_daily));
  EXPECT_TRUE(f.age_opens(f.identities[1], f.h.data_folder() / "vault.tar.age"));
  EXPECT_NE(f.call("session").find("\"opening\":\"password\",\"locks\":true"), std::string::npos);

  ASSERT_EQ(f.call("lock"), kNull);
  EXPECT_EQ(failure_code(f.call("unlock_with_password", {{"password", "not the password"}})), "wrongPassword");
  ASSERT_EQ(f.call("unlock_with_password", {{"password", first}}), kNull);
  // unlock.age holds the new daily code, so the password brings back the same key that the session
  // had before the lock.
  EXPECT_TRUE(f.session().key == second_daily);

  // Change it, keeping the daily code.
  const std::string changed = "another long password";
  // This session was opened with the password and not with a typed code, so newDaily false really
  // does keep the key.
  ASSERT_EQ(f.call("set_password", {{"password", changed}, {"newDaily", false}}), kNull);
  EXPECT_TRUE(f.session().key == second_daily);
  EXPECT_EQ(f.unlock_file_text(changed), text_of(second_daily) + "\n");

  // Remove it: the daily code goes to the profile, private.
  ASSERT_EQ(f.call("remove_password"), kNull);
  const fs::path kept = f.h.profile_folder() / "daily-code.txt";
  struct stat st {};
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  // The mask leaves only the permission bits: the owner may read and write, others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ts::read_text(kept), text_of(second_daily) + "\n");
  // Once the code lies in the profile, the password file must be gone, or the removed password
  // would still open the vault.
  EXPECT_FALSE(fs::exists(f.h.data_folder() / "unlock.age"));
  EXPECT_NE(f.call("session").find("\"unlocked\":true,\"opening\":\"noPassword\",\"locks\":false"),
            std::string::npos);
  ASSERT_EQ(f.call("lock"), kNull);
  // Nothing is open now, so "locks" is worked out from the opening and not from a session; it must
  // come out the same.
  EXPECT_NE(f.call("session").find("\"opening\":\"noPassword\",\"locks\":false"), std::string::npos);
  ASSERT_EQ(f.call("open_without_password"), kNull);

  // A new daily code on the way back to a password: the old one opens nothing.
  ASSERT_EQ(f.call("set_password", {{"password", first}, {"newDaily", true}}), kNull);
  EXPECT_FALSE(f.session().key == second_daily);
  EXPECT_FALSE(f.key_opens_vault(second_daily));
  // With a password set again, no copy of a daily code may stay in the profile, not even one that
  // has stopped working.
  EXPECT_FALSE(fs::exists(kept));
}

TEST_F(SessionCommands, PasswordLengthComesFirst) {
  HarnessOptions none;
  none.data_override = false;
  CommandHarness empty(none);
  std::string eleven, twelve;
  // The length is counted in characters, not bytes: 11 of these take 44 bytes and are still one
  // short of the minimum of 12. The 12 two-byte letters below take 24 bytes and are enough.
  for (int i = 0; i < 11; ++i) eleven += "\xF0\x9F\x98\x80";
  for (int i = 0; i < 12; ++i) twelve += "\xC3\xA9";
  auto refused = describe(empty.call("set_password", {{"password", eleven}, {"newDaily", true}}));
  EXPECT_EQ(failure_code(refused), "passwordTooShort");
  EXPECT_NE(refused.find("\"minimum\":\"12\""), std::string::npos) << refused;
  // Long enough, so the next check in the order answers, which is the one for the data folder.
  EXPECT_EQ(failure_code(describe(empty.call("set_password", {{"password", twelve}, {"newDaily", true}}))),
            "noDataFolder");
  Folder f;
  ASSERT_EQ(f.unlock(f.daily), kNull);
  EXPECT_EQ(f.call("set_password", {{"password", twelve}, {"newDaily", false}}), kNull);
}

TEST_F(SessionCommands, LevelRules) {
  Folder f(false);
  ASSERT_EQ(f.unlock(f.daily), kNull);
  f.set_level("simple");
  // Opened with a typed code at Simple: allowed, with a new daily code.
  ASSERT_EQ(f.call("set_password", {{"password", "a good long password"}, {"newDaily", false}}), kNull);
  EXPECT_FALSE(f.session().key == f.daily);
  // The session now counts as opened with a password, and removal needs the Standard level in any
  // case.
  EXPECT_EQ(failure_code(f.call("remove_password")), "passwordRemoveOnlyInStandard");
  ASSERT_EQ(f.call("lock"), kNull);
  ASSERT_EQ(f.call("unlock_with_password", {{"password", "a good long password"}}), kNull);
  // Opened with the password, the session has no opened_with_code mark, so at Simple the change
  // that was allowed above is refused.
  EXPECT_EQ(failure_code(f.call("set_password", {{"password", "a good long password"}, {"newDaily", true}})),
            "passwordChangeOnlyInStandard");
  ASSERT_EQ(f.call("lock"), kNull);
  // A typed code sets both flags, which would be enough for set_password at this level; the next
  // line shows that it is not enough for removal.
  ASSERT_EQ(f.call("unlock", {{"code", text_of(f.paper)}}), kNull);
  EXPECT_EQ(failure_code(f.call("remove_password")), "passwordRemoveOnlyInStandard") << "whatever the flags";

  // Settings that do not read count as not Standard.
  open_vault::test::commit(f.session().vault, "settings", [](vault::Transaction& tx) {
    return vault::stage_write(tx, settings::kSettingsPath, base::secure_copy(std::string_view("{not json")));
  });
  auto refused = require_standard_level(f.session().vault, "passwordRemoveOnlyInStandard");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "passwordRemoveOnlyInStandard");
  EXPECT_TRUE(refused.error().values.empty());
}

// ---- failures along the change, and the PAPER code never on disk ----

TEST_F(SessionCommands, AFailedStepLeavesTheSessionAndThePaperCodeOpens) {
  struct Step {
    const char* name;
    bool in_profile;  // the obstacle's folder: the profile, else the data folder
    const char* file;  // a folder with content where this file must go or go away
    const char* command;
    std::string code;
  };
  const Step steps[] = {
      {"unlock.age cannot be written", false, "unlock.age", "set_password", "io"},
      {"the old code cannot be removed", true, "daily-code.txt", "set_password", "oldCodeNotRemoved"},
      {"the code cannot be saved", true, "daily-code.txt", "remove_password", "codeNotSaved"},
      {"unlock.age cannot be removed", false, "unlock.age", "remove_password", "io"},
  };
  for (const Step& s : steps) {
    // Each in a fresh session: a second attempt after an unfinished change
    // opens only in a session of the PAPER code.
    Folder f(false);
    ASSERT_EQ(f.unlock(f.daily), kNull);
    const fs::path obstacle = (s.in_profile ? f.h.profile_folder() : f.h.data_folder()) / s.file;
    // Writing a file below the target's name makes the target a folder with content. Such a folder
    // can be neither replaced by a file nor taken away by a plain remove, so the step fails on the
    // real file system.
    ts::write_text(obstacle / "in-the-way", "x");
    // A copy of the bytes, because the session's own key is what the command might replace.
    const codes::CodeKey before(f.session().key.bytes());
    Json args = Json::object();
    if (std::string_view(s.command) == "set_password") args = {{"password", "a good long password"}, {"newDaily", true}};
    std::string answer = f.call(s.command, args);
    EXPECT_EQ(failure_code(answer), s.code) << s.name << ": " << answer;
    ASSERT_TRUE(f.open()) << s.name;
    // The key and the three flags are set only after all steps, so a refusal must leave all four
    // as the unlock made them.
    EXPECT_TRUE(f.session().key == before) << s.name;
    EXPECT_TRUE(f.session().opened_with_code) << s.name;
    EXPECT_TRUE(f.session().typed_code) << s.name;
    EXPECT_TRUE(f.session().idle_lock) << s.name;
    EXPECT_TRUE(f.age_opens(f.identities[1], f.h.data_folder() / "vault.tar.age")) << s.name;
    // The step that fails lies before the vault finishes the change, so the old daily code must
    // still open the file as well.
    EXPECT_TRUE(f.key_opens_vault(f.daily)) << s.name;
    // The folder still opens with the PAPER code, and the change goes
    // through in its session.
    fs::remove_all(obstacle);
    ASSERT_EQ(f.call("lock"), kNull);
    ASSERT_EQ(f.unlock(f.paper), kNull) << s.name;
    EXPECT_EQ(f.call(s.command, args), kNull) << s.name;
    // The PAPER code opened this session, and the command must have replaced its key with a new
    // daily code before storing anything.
    EXPECT_FALSE(f.session().key == f.paper) << s.name;
    EXPECT_TRUE(f.age_opens(f.identities[1], f.h.data_folder() / "vault.tar.age")) << s.name;
  }
}

// Every file operation of the two steps of the change, failed in turn.
TEST_F(SessionCommands, AFailureInsideEitherStepOfTheChangeLeavesTheSession) {
  std::size_t failures = 0;
  for (vault::FsOp op : {vault::FsOp::write, vault::FsOp::open_writer, vault::FsOp::write_piece,
                         vault::FsOp::sync_file, vault::FsOp::rename, vault::FsOp::sync_folder, vault::FsOp::read,
                         vault::FsOp::open_reader, vault::FsOp::remove}) {
    // Fails the first call of this operation, then the second and so on. The loop ends when
    // neither command makes that many calls, so new file operations are covered without changing a
    // count here.
    for (std::size_t nth = 1;; ++nth) {
      bool any_hit = false;
      for (const char* command : {"set_password", "remove_password"}) {
        auto faults = std::make_shared<vault::FaultFileSystem>(std::make_shared<vault::RealFileSystem>());
        // A new vault for each attempt, because a change that broke off may leave the folder
        // different from how it began.
        Folder f(false, faults);
        ASSERT_EQ(f.unlock(f.daily), kNull);
        // Forgets the calls made by set-up and unlock, so that `nth` counts only those of the
        // command under test.
        faults->reset();
        faults->fail_call(op, nth, std::make_error_code(std::errc::io_error));
        Json args = Json::object();
        if (std::string_view(command) == "set_password") {
          args = {{"password", "a good long password"}, {"newDaily", false}};
        }
        const std::string answer = f.call(command, args);
        bool hit = false;
        // Tells whether the planned failure was met at all. The answer alone does not show it,
        // since a command can succeed in spite of a failed call.
        for (const auto& call : faults->calls()) hit = hit || call.failed;
        const std::string where = std::string(command) + " " + std::string(vault::fs_op_name(op)) + " #" +
                                  std::to_string(nth) + ": " + answer;
        // The command made fewer than `nth` such calls, so it ran undisturbed and must have
        // succeeded.
        if (!hit) {
          EXPECT_EQ(answer, kNull) << where;
          continue;
        }
        any_hit = true;
        if (answer == kNull) continue;  // a failure the core works around
        ++failures;
        ASSERT_TRUE(f.open()) << where;
        EXPECT_TRUE(f.session().key == f.daily) << where;
        EXPECT_TRUE(f.session().opened_with_code) << where;
        EXPECT_TRUE(f.session().typed_code) << where;
        // The PAPER code has to open the vault wherever the change broke off. The daily code is
        // not tried here, as the failure may fall within the finishing step.
        EXPECT_TRUE(f.age_opens(f.identities[1], f.h.data_folder() / "vault.tar.age")) << where;
      }
      if (!any_hit) break;
    }
  }
  // Keeps the test from passing without having met a failure, for instance if the faults no longer
  // reached the commands.
  EXPECT_GT(failures, 5u);
}

TEST_F(SessionCommands, WithTheOverrideThePaperCodeIsNeverWrittenToDisk) {
  for (const char* command : {"set_password", "remove_password"}) {
    Folder f(true);
    ASSERT_EQ(f.call("unlock", {{"code", typed_paper(f.paper)}}), kNull);
    // Under the override opened_with_code says nothing about the PAPER code, so typed_code alone
    // has to force the new daily code.
    EXPECT_NE(f.call("session").find("\"openedWithCode\":false"), std::string::npos);
    Json args = Json::object();
    const std::string password = "a good long password";
    if (std::string_view(command) == "set_password") args = {{"password", password}, {"newDaily", false}};
    ASSERT_EQ(f.call(command, args), kNull) << command;
    EXPECT_FALSE(f.session().key == f.paper) << command;
    const std::string paper_text = text_of(f.paper);
    // set_password leaves unlock.age and remove_password leaves the profile's file, so each is
    // looked at if it is there. The check after both makes sure that at least one was.
    if (fs::exists(f.h.data_folder() / "unlock.age")) {
      const std::string held = f.unlock_file_text(password);
      EXPECT_EQ(held.find(paper_text), std::string::npos) << command;
      EXPECT_EQ(held, text_of(f.session().key) + "\n") << command;
    }
    const fs::path kept = f.h.profile_folder() / "daily-code.txt";
    if (fs::exists(kept)) {
      EXPECT_EQ(ts::read_text(kept).find(paper_text), std::string::npos) << command;
      EXPECT_EQ(ts::read_text(kept), text_of(f.session().key) + "\n") << command;
    }
    EXPECT_TRUE(fs::exists(f.h.data_folder() / "unlock.age") || fs::exists(kept)) << command;
    EXPECT_TRUE(f.age_opens(f.identities[1], f.h.data_folder() / "vault.tar.age")) << command;
    // The daily code from set-up must have stopped working, which shows that a new one was made
    // even with newDaily false.
    EXPECT_FALSE(f.age_opens(f.identities[0], f.h.data_folder() / "vault.tar.age")) << command;
  }
}

// ---- READ-ME-FIRST and the profile commands ----

TEST_F(SessionCommands, ReadMeLanguage) {
  Folder f;
  ASSERT_EQ(f.unlock(f.daily), kNull);
  // The page that set-up wrote is recognised as English before anything is written by the command.
  EXPECT_EQ(f.call("read_me_language"), "json: \"en\"");
  ASSERT_EQ(f.call("write_read_me", {{"language", "sr-Latn"}}), kNull);
  EXPECT_EQ(f.call("read_me_language"), "json: \"sr-Latn\"");
  // One added character is enough for the page to be no longer recognised, and the answer is then
  // null, not a failure.
  ts::write_text(f.h.data_folder() / "READ-ME-FIRST.txt", ts::read_text(f.h.data_folder() / "READ-ME-FIRST.txt") + "x");
  EXPECT_EQ(f.call("read_me_language"), kNull) << "a page edited by hand";
  fs::remove(f.h.data_folder() / "READ-ME-FIRST.txt");
  EXPECT_EQ(f.call("read_me_language"), kNull);
}

TEST_F(SessionCommands, ProfileCommandsAndWhatSessionReports) {
  // No session is opened in this test: the three profile commands and the session view have to
  // work without one.
  CommandHarness h;
  EXPECT_EQ(describe(h.call("set_appearance", {{"appearance", "dark"}})), kNull);
  EXPECT_EQ(describe(h.call("set_language", {{"language", "pt-BR"}})), kNull);
  EXPECT_EQ(failure_code(describe(h.call("set_language", {{"language", "pt_BR"}}))), "notALanguage");
  // Normalising drops the second "glance" and the unknown "x", adds the missing "comingUp" and
  // "toCheck" at the end, and keeps one of the two hidden entries, as the view below shows.
  EXPECT_EQ(describe(h.call("set_home_layout",
                            {{"layout", {{"order", {"important", "glance", "glance", "x"}}, {"hidden", {"toCheck", "toCheck"}}}}})),
            kNull);
  const std::string view = describe(h.call("session"));
  EXPECT_NE(view.find("\"appearance\":\"dark\",\"language\":\"pt-BR\",\"homeLayout\":{\"order\":[\"important\","
                      "\"glance\",\"comingUp\",\"toCheck\"],\"hidden\":[\"toCheck\"]}}"),
            std::string::npos)
      << view;
  // Two empty lists normalise to the default layout, so the stored one is cleared instead of being
  // replaced by a written-out default.
  EXPECT_EQ(describe(h.call("set_home_layout", {{"layout", {{"order", Json::array()}, {"hidden", Json::array()}}}})),
            kNull);
  EXPECT_EQ(profile::load_profile(h.profile_folder()).home_layout, std::nullopt);
  // A profile that cannot be saved: the reason reaches the page.
  fs::remove_all(h.profile_folder());
  // A file in the folder's place makes the save fail for every user, where taking away write
  // permission would not stop root.
  ts::write_text(h.profile_folder(), "a file where the folder should be");
  const std::string refused = describe(h.call("set_appearance", {{"appearance", "light"}}));
  EXPECT_EQ(failure_code(refused), "appearanceNotSaved");
  EXPECT_NE(refused.find("\"reason\":"), std::string::npos);
}

TEST_F(SessionCommands, NoProfileFolderAtAll) {
  ts::TempDir dir;
  HarnessOptions o;
  // Two levels that do not exist: the session view must answer with defaults, and the first save
  // must create both.
  o.profile = dir.path / "not" / "yet";
  o.data_override = false;
  CommandHarness h(o);
  EXPECT_EQ(describe(h.call("session")),
            "json: {\"unlocked\":false,\"opening\":\"firstRun\",\"locks\":true,\"timeoutSeconds\":900,"
            "\"dataFolder\":null,\"openedWithCode\":false,\"appearance\":\"system\",\"language\":null,"
            "\"homeLayout\":null}");
  // The appearance is given in object form, with the name as a key and null as its value, which is
  // accepted like the plain string used above.
  EXPECT_EQ(describe(h.call("set_appearance", {{"appearance", {{"dark", nullptr}}}})), kNull);
  // Compared byte for byte: the missing folder is written as null, while the language and the
  // layout, never set, do not appear.
  EXPECT_EQ(ts::read_text(*o.profile / "settings.json"), "{\n  \"dataFolder\": null,\n  \"appearance\": \"dark\"\n}");
  // A refused language leaves the file as it was.
  const std::string before = ts::read_text(*o.profile / "settings.json");
  EXPECT_EQ(failure_code(describe(h.call("set_language", {{"language", "pt_BR"}}))), "notALanguage");
  EXPECT_EQ(ts::read_text(*o.profile / "settings.json"), before);
}

TEST_F(SessionCommands, ADailyCodeFileFromAnotherEditorStillOpens) {
  Folder f(false);
  std::string text = text_of(f.daily);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Lower case, Windows line ends and a blank line at the end, as another editor might save it,
  // must all be accepted.
  ts::write_text(f.h.profile_folder() / "daily-code.txt", text + "\r\n\r\n");
  EXPECT_NE(f.call("session").find("\"opening\":\"noPassword\",\"locks\":false"), std::string::npos);
  ASSERT_EQ(f.call("open_without_password"), kNull);
  EXPECT_FALSE(f.session().idle_lock);
  // The code came from the profile and was not typed, so neither flag is set and a later
  // set_password may keep it.
  EXPECT_FALSE(f.session().opened_with_code);
  EXPECT_FALSE(f.session().typed_code);
}

TEST_F(SessionCommands, SessionShowsAFolderThatIsNotUtf8) {
  HarnessOptions o;
  // The byte 0xFF occurs nowhere in valid UTF-8, so this path cannot be written as JSON without
  // being changed.
  o.data = fs::temp_directory_path() / "quen-\xff-folder";
  CommandHarness h(o);
  const std::string view = describe(h.call("session"));
  // One invalid byte becomes one U+FFFD, and the text on both sides of it stays.
  EXPECT_NE(view.find("\"dataFolder\":\"" + fs::temp_directory_path().string() + "/quen-\xEF\xBF\xBD-folder\""),
            std::string::npos)
      << view;
}

// ---- no secret in any failure ----

TEST_F(SessionCommands, NoFailureQuotesACodeOrPassword) {
  Folder f(false);
  const std::string wrong = text_of(codes::new_code());
  const std::string garbage = "AGE-SECRET-KEY-NOT-A-REAL-CODE-SECRETWORD";
  // 11 characters, one short of the minimum, so this is refused for its length; the longer one
  // gets past that check and fails later, as no session is open.
  const std::string short_pw = "secretword1";
  const std::string long_pw = "secretword secretword";
  struct Case {
    const char* command;
    Json args;
    std::string secret;
  };
  std::vector<Case> cases = {
      {"unlock", {{"code", wrong}}, wrong},
      {"unlock", {{"code", garbage}}, "SECRETWORD"},
      {"unlock_with_password", {{"password", long_pw}}, "secretword"},
      {"set_password", {{"password", short_pw}, {"newDaily", true}}, "secretword"},
      {"set_password", {{"password", long_pw}, {"newDaily", true}}, "secretword"},
  };
  // The same garbage in the profile's code file, for the opening without a password at the end.
  ts::write_text(f.h.profile_folder() / "daily-code.txt", garbage);
  for (const Case& c : cases) {
    const std::string answer = f.call(c.command, c.args);
    // A search that may match only at position 0, so it asks whether the answer begins with the
    // failure mark. Without it, a command that succeeded would pass the search for the secret.
    EXPECT_EQ(answer.rfind("failure: ", 0), 0u) << c.command << ": " << answer;
    EXPECT_EQ(answer.find(c.secret), std::string::npos) << c.command << ": " << answer;
  }
  const std::string from_profile = f.call("open_without_password");
  EXPECT_EQ(failure_code(from_profile), "invalidCode");
  EXPECT_EQ(from_profile.find("SECRETWORD"), std::string::npos) << from_profile;
  // Failures while a session is open do not quote its key either.
  ASSERT_EQ(f.unlock(f.daily), kNull);
  // Makes unlock.age a folder with content, so writing the password file fails while both the
  // session's key and the password are in use.
  ts::write_text(f.h.data_folder() / "unlock.age" / "in-the-way", "x");
  const std::string failed = f.call("set_password", {{"password", long_pw}, {"newDaily", false}});
  EXPECT_EQ(failure_code(failed), "io");
  for (const std::string& secret : {text_of(f.daily), text_of(f.paper), std::string("secretword")}) {
    EXPECT_EQ(failed.find(secret), std::string::npos) << failed;
  }
}

}  // namespace
}  // namespace quen::commands
