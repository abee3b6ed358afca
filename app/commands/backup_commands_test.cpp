// The backup and archive commands through the real dispatcher on a data
// folder made by set-up: their answers, the typed code read before the
// session frame, the older set that only the PAPER code still opens, and the
// places looked at without the session mutex. The archive is opened with the
// real age and tar.
#include "app/commands/backup_commands.h"

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/testing/answers.h"
#include "app/commands/testing/picture_vault.h"
#include "core/backup/backup_list.h"
#include "core/base/test_support.h"
#include "core/codes/testing_tools.h"
#include "core/open_vault/open_vault_test_util.h"
#include "core/records/timestamp.h"
#include "core/testing/fault_file_system.h"

namespace quen::commands {
namespace {

using testing::code_of;
using testing::json_of;
using testing::keys_of;
namespace fs = std::filesystem;
namespace ts = test_support;
using testing::typed_code;
using testing::describe;
using testing::jpeg_of;
using testing::png_of;
using testing::PictureVault;

// A vault with a record, two pictures and a backup place.
struct BackedUp : PictureVault {
  // The order of steps matters. The second picture is added against the sha256 that the first one
  // returned, and the core clock moves on between the two. made_at is read right before
  // make_backup with no clock change in between, so tests can compare it exactly with the time the
  // backup reports.
  explicit BackedUp(testing::HarnessOptions options = {}) : PictureVault(std::move(options)) {
    record = note("Water meter");
    const Json first = Json::parse(add_picture(record.id, record.sha256, jpeg_of(2000)).view());
    testing::advance_core_clock(harness, 1);
    const Json second = Json::parse(add_picture(record.id, first["sha256"].get<std::string>(), png_of(900)).view());
    pictures = {first["file"], second["file"]};
    made_at = records::format_rfc3339_seconds(harness.core_clock().now());
    backup = json_of(harness.call("make_backup", {{"folder", stick.path.string()}}));
  }
  // The folder the answers report, one level below the one passed to make_backup. test_backup
  // wants this folder, while make_backup is given the stick itself.
  std::string root() const { return (stick.path / "Quenmarrow backup").string(); }

  // A member, so it exists before the constructor body makes the backup in it and lasts as long as
  // the tests need the place.
  ts::TempDir stick{"quen-stick"};
  editing::SavedRecord record;
  std::vector<std::string> pictures;
  std::string made_at;  // when the backup was made and tested
  Json backup;
};

TEST(BackupCommands, AnswersInTheirShapes) {
  BackedUp f;
  EXPECT_EQ(keys_of(f.backup), (std::vector<std::string>{"folder", "name", "passed", "problems"}));
  EXPECT_EQ(f.backup["folder"], f.root());
  EXPECT_EQ(f.backup["passed"], true) << f.backup.dump();
  EXPECT_EQ(f.backup["problems"], Json::array());
  const std::string name = f.backup["name"];
  EXPECT_TRUE(fs::is_directory(fs::path(f.root()) / name));

  const Json status = json_of(f.harness.call("backup_status"));
  EXPECT_EQ(keys_of(status), (std::vector<std::string>{"copies", "places"}));
  EXPECT_EQ(status["copies"], 1);
  ASSERT_EQ(status["places"].size(), 1u);
  const Json& place = status["places"][0];
  // These names are not in alphabetical order, so the comparison fixes the order of the fields as
  // well as their presence.
  EXPECT_EQ(keys_of(place), (std::vector<std::string>{"folder", "reachable", "size", "lastTested", "sets"}));
  EXPECT_EQ(place["folder"], f.root());
  EXPECT_EQ(place["reachable"], true);
  EXPECT_TRUE(place["size"].is_number_unsigned());
  // The pictures were made with sizes 2000 and 900, so the bound is their sum; the record and the
  // rest of the set take the place above it.
  EXPECT_GT(place["size"].get<std::uint64_t>(), 2900u) << "both pictures' files are in the place";
  // Making a backup also tests it, so the place has a test time before test_backup has been
  // called.
  EXPECT_EQ(place["lastTested"], f.made_at);
  ASSERT_EQ(place["sets"].size(), 1u);
  EXPECT_EQ(keys_of(place["sets"][0]),
            (std::vector<std::string>{"name", "made", "tested", "passed", "problems", "present"}));
  EXPECT_EQ(place["sets"][0]["name"], name);
  EXPECT_EQ(place["sets"][0]["present"], true);

  // A new, known time lets the checks below tell this test from the one made with the backup, and
  // it also supplies the date in the archive's name.
  f.harness.core_clock().set(*records::parse_rfc3339("2026-02-01T09:00:00Z"));
  const Json tested = json_of(f.harness.call("test_backup", {{"folder", f.root()}, {"name", name}}));
  EXPECT_EQ(tested, Json::parse(R"({"folder":")" + f.root() + R"(","name":")" + name +
                                R"(","passed":true,"problems":[]})"));
  EXPECT_EQ(json_of(f.harness.call("backup_status"))["places"][0]["lastTested"], "2026-02-01T09:00:00Z");
  // A set that does not exist is a refusal with a code, not an answer with `passed` false.
  EXPECT_EQ(code_of(f.harness.call("test_backup", {{"folder", f.root()}, {"name", "no such set"}})), "notFound");

  ts::TempDir out{"quen-archive"};
  const Json exported = json_of(f.harness.call("export_archive", {{"folder", out.path.string()}}));
  EXPECT_EQ(exported, Json::parse(R"({"folder":")" + out.path.string() + R"(","files":["vault-2026-02-01.tar.age"]})"));
  // The same folder on the same day leads to the same file name, and the archive already there is
  // not overwritten.
  EXPECT_EQ(code_of(f.harness.call("export_archive", {{"folder", out.path.string()}})), "archiveThere");
  EXPECT_EQ(code_of(f.harness.call("make_backup", {{"folder", f.harness.data_folder().string()}})),
            "backupInsideData");

  // The real tools open the archive with the PAPER code: the record and both
  // pictures' plain contents are in it.
  ts::TempDir tools{"quen-age-id"};
  // The PAPER code is written out as it is typed, because age reads it as an identity file.
  ts::write_text(tools.path / "paper", typed_code(f.fixture.paper));
  const fs::path archive = out.path / "vault-2026-02-01.tar.age";
  // The listing goes to a file so that the checks below can search it; the command itself only
  // gives back a status.
  ASSERT_EQ(ts::run("age -d -i " + ts::shell_quote((tools.path / "paper").string()) + " " +
                    ts::shell_quote(archive.string()) + " | tar -t > " +
                    ts::shell_quote((tools.path / "list").string())),
            0);
  const std::string listing = ts::read_text(tools.path / "list");
  EXPECT_NE(listing.find(f.record.source), std::string::npos) << listing;
  EXPECT_NE(listing.find("files/" + f.pictures[0] + ".jpg"), std::string::npos) << listing;
  EXPECT_NE(listing.find("files/" + f.pictures[1] + ".png"), std::string::npos) << listing;
}

TEST(TestBackup, ACodeThatDoesNotParseIsRefusedWhileLocked) {
  BackedUp f;
  const std::string name = f.backup["name"];
  // The lock comes after the backup is made and its name is read, so every call below runs without
  // a session.
  f.harness.lock();
  const Json bad = {{"folder", f.root()}, {"name", name}, {"code", "AGE-SECRET-KEY-1NOTACODE"}};
  Answer refused = f.harness.call("test_backup", bad);
  EXPECT_EQ(code_of(refused), "invalidCode");
  EXPECT_EQ(Json::parse(refused.view())["message"],
            "That does not look like your code. Check it for typing mistakes.");
  // With no code, with null, or with a code that parses, the body gets as far as the session
  // frame, and that is what answers locked. Only the malformed code is caught earlier.
  EXPECT_EQ(code_of(f.harness.call("test_backup", {{"folder", f.root()}, {"name", name}})), "locked");
  EXPECT_EQ(code_of(f.harness.call("test_backup", {{"folder", f.root()}, {"name", name}, {"code", nullptr}})),
            "locked");
  EXPECT_EQ(code_of(f.harness.call("test_backup",
                                   {{"folder", f.root()}, {"name", name}, {"code", typed_code(f.fixture.paper)}})),
            "locked");
  EXPECT_FALSE(f.open());

  // With a session open the refusal comes before any idle test.
  ASSERT_EQ(f.unlock(), "json: null");
  // Arms the idle clock so that its next reading throws. The refusal must leave this unused, and
  // the EXPECT_THROW below uses it up: if the command had read the clock, the throw would already
  // be spent and that check would fail.
  f.harness.idle_clock().throw_at_next_reading();
  EXPECT_EQ(code_of(f.harness.call("test_backup", bad)), "invalidCode");
  EXPECT_THROW(f.harness.idle_clock().clock()(), std::runtime_error) << "the idle clock was read";
  EXPECT_TRUE(f.open());
}

class TestBackupCodes : public codes::testing::LowWorkFactor {};

// A new daily code (set_password with newDaily) no longer opens the set made
// before it; the PAPER code, typed in lower case with spaces, still does.
TEST_F(TestBackupCodes, ThePaperCodeTestsAnOlderSetTheDailyCodeNoLongerOpens) {
  BackedUp f;
  const std::string name = f.backup["name"];
  ASSERT_EQ(f.backup["passed"], true);
  ASSERT_EQ(describe(f.harness.call("set_password", {{"password", "a long enough password"}, {"newDaily", true}})),
            "json: null");
  const Json with_session_key = json_of(f.harness.call("test_backup", {{"folder", f.root()}, {"name", name}}));
  // The set cannot be opened with the session's key, yet the command itself succeeds: the failure
  // is reported in `passed` and `problems`, not as an error code.
  EXPECT_EQ(with_session_key["passed"], false) << with_session_key.dump();
  EXPECT_FALSE(with_session_key["problems"].empty());

  std::string typed = typed_code(f.fixture.paper);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  typed.insert(16, "  ");
  // Position 30 counts in the text already made two longer, so the line break falls before what
  // was character 28 of the code.
  typed.insert(30, "\n");
  const Json with_paper =
      json_of(f.harness.call("test_backup", {{"folder", f.root()}, {"name", name}, {"code", typed}}));
  EXPECT_EQ(with_paper["passed"], true) << with_paper.dump();
  EXPECT_EQ(with_paper["problems"], Json::array());
  // The status keeps the latest outcome.
  EXPECT_EQ(json_of(f.harness.call("backup_status"))["places"][0]["sets"][0]["passed"], true);
}

// Records, for every look at the backup place, whether the session mutex was
// held then (asked from another thread, which may try the mutex).
class MutexWatchingFileSystem final : public quen::testing::ForwardingFileSystem {
 public:
  // Starts a fresh recording. Until this is called mutex_ is null and note() records nothing, so
  // the file system can be handed to the harness before the mutex to watch exists.
  void watch(std::mutex* mutex, fs::path place) {
    std::lock_guard<std::mutex> lock(own_);
    mutex_ = mutex;
    place_ = std::move(place);
    looks_.clear();
  }
  std::vector<bool> looks() {
    std::lock_guard<std::mutex> lock(own_);
    return looks_;
  }
  platform::IoResult<std::vector<platform::FolderEntry>> list_entries(const fs::path& folder) override {
    note(folder);
    return ForwardingFileSystem::list_entries(folder);
  }
  platform::IoResult<platform::EntryInfo> entry_info(const fs::path& path) override {
    note(path);
    return ForwardingFileSystem::entry_info(path);
  }
  platform::IoResult<fs::path> weakly_canonical(const fs::path& path) override {
    note(path);
    return ForwardingFileSystem::weakly_canonical(path);
  }

 private:
  void note(const fs::path& path) {
    std::lock_guard<std::mutex> lock(own_);
    // Looks outside the place, such as those at the data folder, are dropped; the comparison is a
    // plain text prefix of the path.
    if (mutex_ == nullptr || !path.native().starts_with(place_.native())) return;
    // Another thread has to ask, because try_lock on a std::mutex the calling thread already holds
    // is undefined. get() waits for the answer before the look goes ahead, so the result describes
    // that moment. own_ stays locked meanwhile, which is harmless since the helper thread does not
    // touch it.
    const bool held = std::async(std::launch::async, [m = mutex_] {
                        if (!m->try_lock()) return true;
                        m->unlock();
                        return false;
                      }).get();
    looks_.push_back(held);
  }
  std::mutex own_;
  std::mutex* mutex_ = nullptr;
  fs::path place_;
  std::vector<bool> looks_;
};

TEST(BackupStatus, ThePlacesAreLookedAtAfterTheSessionMutexIsReleased) {
  auto watching = std::make_shared<MutexWatchingFileSystem>();
  testing::HarnessOptions options;
  options.file_system = watching;
  BackedUp f(options);
  // Watching begins only after the fixture is complete: make_backup works on the place inside the
  // session frame, and its looks would be recorded as held.
  watching->watch(&f.harness.state().session_mutex, f.stick.path);
  const Json status = json_of(f.harness.call("backup_status"));
  EXPECT_EQ(status["copies"], 1);
  const std::vector<bool> looks = watching->looks();
  // Without this the loop below would pass on an empty list, for instance if the status read the
  // disk by another route.
  ASSERT_FALSE(looks.empty()) << "the place was looked at through the state's file system";
  for (bool held : looks) EXPECT_FALSE(held) << "a look at the place while the session mutex was held";
}

TEST(BackupStatus, AGonePlaceAndADamagedListReachThePage) {
  BackedUp f;
  // Removes the whole stick, as if it had been unplugged, while the list of places in the vault
  // still names it.
  fs::remove_all(f.stick.path);
  const Json status = json_of(f.harness.call("backup_status"));
  EXPECT_EQ(status["places"][0]["reachable"], false);
  EXPECT_EQ(status["places"][0]["size"], nullptr);
  EXPECT_EQ(status["places"][0]["sets"][0]["present"], true) << "a set is gone only from a place that can be seen";

  // Overwrites the stored list with text that is not JSON, through a proper commit, so the fault
  // lies in the content and not in the storage. The status must then answer damaged and leave the
  // session open.
  testing::with_session_vault(f.harness, [](open_vault::OpenVault& vault) {
    open_vault::test::commit(vault, "settings", [](vault::Transaction& tx) {
      return vault::stage_write(tx, std::string(backup::kBackupListPath), base::secure_copy("{not json"));
    });
  });
  Answer damaged = f.harness.call("backup_status");
  EXPECT_EQ(code_of(damaged), "damaged");
  EXPECT_TRUE(f.open());
}

TEST(BackupCommands, WithoutASessionEachAnswersLocked) {
  BackedUp f;
  const std::string name = f.backup["name"];
  ts::TempDir out{"quen-archive"};
  const std::vector<std::pair<const char*, Json>> cases = {
      {"make_backup", {{"folder", f.stick.path.string()}}},
      {"test_backup", {{"folder", f.root()}, {"name", name}}},
      {"backup_status", Json::object()},
      {"export_archive", {{"folder", out.path.string()}}},
  };
  for (const auto& [command, args] : cases) {
    SCOPED_TRACE(command);
    // A session the idle rule ends, then none at all.
    ASSERT_EQ(f.unlock(), "json: null");
    // Moves the idle clock far enough for the idle rule. The first call finds the session expired
    // and ends it, the second finds none, and both must answer locked.
    f.harness.idle_clock().advance(900, 900);
    EXPECT_EQ(code_of(f.harness.call(command, args)), "locked");
    EXPECT_FALSE(f.open());
    EXPECT_EQ(code_of(f.harness.call(command, args)), "locked");
    EXPECT_FALSE(f.open());
    // Neither of the two refusals may have left an event for the shell.
    EXPECT_TRUE(f.harness.shell().take_events().empty());
  }
  // Nothing was written meanwhile: one set, no archive.
  EXPECT_EQ(open_vault::test::names_in_folder(f.root()).count("files"), 1u);
  // Two names, the shared files folder and one set, so no refused make_backup added a second set.
  EXPECT_EQ(open_vault::test::names_in_folder(f.root()).size(), 2u);
  EXPECT_TRUE(open_vault::test::names_in_folder(out.path).empty());
}

}  // namespace
}  // namespace quen::commands
