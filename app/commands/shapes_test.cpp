/*
 * Pins the exact JSON text that the command answers are written as: key order, nulls, left-out
 * keys and escapes all count, since whole strings are compared. The first half commits two records
 * to a real vault and passes query results through the writers. The second half fills the answer
 * structs by hand, which reaches states such as a damaged vault or an unreachable backup place
 * without having to produce them. Writers that take a folder path return a result that can fail,
 * so those tests also follow the refusal through answer_written.
 */
#include <gtest/gtest.h>


#include "app/commands/backup_shapes.h"
#include "app/commands/result_shapes.h"
#include "app/commands/testing/command_harness.h"
#include "app/state/failure.h"
#include "core/base/sha256.h"
#include "core/open_vault/open_vault_test_util.h"
#include "core/query/attention.h"
#include "core/query/reading.h"

namespace quen::commands {
namespace {

namespace et = open_vault::test;

// Both ids are repeated by hand in the record texts and in the expected JSON below, so a change
// here has to be made there too.
constexpr std::string_view kMeter = "01HZY000000000000000000001";
constexpr std::string_view kBoiler = "01HZY000000000000000000002";

// One year (P1Y) from last_verified ends on 2026-03-01, after the 2026-01-31 the expected answers
// give as today, so the record is not stale. The expected sha256 is computed from this whole text
// and follows an edit; kMeterMeta does not.
const std::string kMeterText =
    "---\nschema_version: 1\nid: 01HZY000000000000000000001\ntype: note\narea: myself\ntitle: Water meter\n"
    "statement: fact\ncreated: 2025-03-01\nlast_verified: 2025-03-01\nreview_interval: P1Y\n"
    "valid_from: 2025-03-01\nvalid_until: null\nsuperseded_by: null\ndo_not_touch: false\n---\n"
    "The meter sits under the stairs.\n";
// Has no statement, valid_from or review_interval, and do_not_touch is true with no note. The
// nulls, the empty doNotTouch text and the undated count in the expected answers come from these
// gaps.
const std::string kBoilerText =
    "---\nschema_version: 1\nid: 01HZY000000000000000000002\ntype: note\narea: infrastructure\ntitle: Boiler\n"
    "created: 2025-03-01\nlast_verified: 2025-03-01\nsuperseded_by: null\ndo_not_touch: true\n---\nLeave it.\n";

// A small vault made by set-up with two records in it.
class FixtureVault : public ::testing::Test {
 protected:
  // Commits each record on its own, because the recent-changes test expects two "create" entries.
  // A fatal failure here makes GoogleTest skip the test body, so the tests use `open` without
  // checking it.
  void SetUp() override {
    auto opened = folder.open(folder.daily);
    ASSERT_TRUE(opened) << base::error_text(opened.error());
    open.emplace(std::move(*opened));
    et::commit(*open, "create", [&](vault::Transaction& tx) {
      return vault::stage_write(tx, "records/myself/" + std::string(kMeter) + ".md", base::secure_copy(kMeterText));
    });
    et::commit(*open, "create", [&](vault::Transaction& tx) {
      return vault::stage_write(tx, "records/infrastructure/" + std::string(kBoiler) + ".md",
                                base::secure_copy(kBoilerText));
    });
  }
  // std::as_const makes the call go through a const vault, so the queries get their view by the
  // read-only route.
  index::BorrowedVault borrowed() const { return std::as_const(*open).borrow(); }

  // Declared before `open` so that it is destroyed after it: members go in reverse order, and the
  // vault is closed while its folder object still exists. The expected answers also rely on this
  // folder's time standing at 2026-01-31T12:00:00Z.
  et::DataFolder folder;
  std::optional<open_vault::OpenVault> open;
};

// The front matter of kMeterText as JSON, in the same field order but with JSON types:
// schema_version is a number, and null and false are bare words. Edit the two together.
const std::string kMeterMeta =
    R"({"schema_version":1,"id":"01HZY000000000000000000001","type":"note","area":"myself","title":"Water meter",)"
    R"("statement":"fact","created":"2025-03-01","last_verified":"2025-03-01","review_interval":"P1Y",)"
    R"("valid_from":"2025-03-01","valid_until":null,"superseded_by":null,"do_not_touch":false})";

// Leaves the object open: the argument must begin with the "body" key and bring the closing brace,
// which lets a test add "found" or leave it out.
std::string meter_view(std::string_view body_and_found) {
  return R"({"id":"01HZY000000000000000000001","title":"Water meter","type":"note","statement":"fact",)"
         R"("area":"myself","source":"records/myself/01HZY000000000000000000001.md",)"
         R"("status":{"state":"IN_EFFECT","stale":false,"staleSince":null},"asOf":"2026-01-31","problems":[],)"
         R"("meta":)" +
         kMeterMeta + "," + std::string(body_and_found);
}

// The area filter keeps the boiler out. The body is written as null, not dropped, and the sha256
// is still that of the full record text.
TEST_F(FixtureVault, RecordsLeaveOutBodyAndFound) {
  auto listed = query::list_records(borrowed(), std::string_view("myself"), std::nullopt, std::nullopt, false);
  EXPECT_EQ(base::as_text(record_views_json(listed)),
            "[" + meter_view(R"("body":null,"sha256":")" + base::sha256_hex(kMeterText) + "\"}") + "]");
}

// A single record still comes back as an array of one. The hash covers the whole text, front
// matter included, while the body starts after the closing dashes. In the raw string \n is two
// characters, the JSON escape of the body's last newline.
TEST_F(FixtureVault, RecordHasItsBodyAndNoFound) {
  EXPECT_EQ(base::as_text(record_views_json(query::read_record(borrowed(), kMeter, std::nullopt))),
            "[" +
                meter_view(R"("body":"The meter sits under the stairs.\n","sha256":")" +
                           base::sha256_hex(kMeterText) + "\"}") +
                "]");
}

// "stair" is met by "stairs" without being listed as a close word. "stiars", with two letters
// swapped, is listed with the word it was taken for. allWords is true in both cases.
TEST_F(FixtureVault, SearchHasBodyAndFoundWithAndWithoutACloseWord) {
  const std::string tail =
      R"("body":"The meter sits under the stairs.\n","sha256":")" + base::sha256_hex(kMeterText) + R"(","found":)";
  EXPECT_EQ(
      base::as_text(record_views_json(query::search_records(borrowed(), "stair", std::nullopt, false, std::nullopt))),
            "[" + meter_view(tail + R"({"allWords":true,"close":[]}})") + "]");
  EXPECT_EQ(
      base::as_text(record_views_json(query::search_records(borrowed(), "stiars", std::nullopt, false, std::nullopt))),
            "[" + meter_view(tail + R"({"allWords":true,"close":[{"typed":"stiars","found":"stairs"}]}})") + "]");
}

// doNotTouch is text in this answer, so a mark without a note becomes "" while the missing note
// and date are null. The water meter appears in none of the lists.
TEST_F(FixtureVault, AttentionWritesADoNotTouchWithoutNoteAsTheEmptyText) {
  EXPECT_EQ(base::as_text(attention_json(query::list_attention(borrowed(), std::nullopt))),
            R"({"today":"2026-01-31","overdue":[],"dueSoon":[],"expiring":[],"stale":[],"doNotTouch":[)"
            R"({"id":"01HZY000000000000000000002","title":"Boiler","type":"note",)"
            R"("source":"records/infrastructure/01HZY000000000000000000002.md","date":null,"days":null,)"
            R"("note":null,"procedure":null,"area":"infrastructure","statement":null,"lastVerified":"2025-03-01",)"
            R"("stale":false,"doNotTouch":""}]})");
}

// Of the two records only the meter has an entry; the boiler is counted in "undated". Here
// doNotTouch is a boolean, unlike the text in the attention answer.
TEST_F(FixtureVault, TimelineVaultStatusRecentAndSettings) {
  EXPECT_EQ(base::as_text(timeline_json(open->timeline())),
            R"({"today":"2026-01-31","entries":[{"id":"01HZY000000000000000000001","title":"Water meter",)"
            R"("type":"note","statement":"fact","area":"myself",)"
            R"("source":"records/myself/01HZY000000000000000000001.md","date":"2025-03-01",)"
            R"("status":{"state":"IN_EFFECT","stale":false,"staleSince":null},"lastVerified":"2025-03-01",)"
            R"("doNotTouch":false}],"undated":1})");
  // An undamaged vault has no "damage" key at all; EditingAnswers shows the same writer with one.
  EXPECT_EQ(vault_status_json(open->status()), R"({"unlocked":true,"records":2,"lastReconcile":"2026-01-31T12:00:00Z"})");
  auto recent = query::list_recent_changes(borrowed(), std::nullopt);
  ASSERT_TRUE(recent);
  // The entries carry null for id, title and type, since the commits in SetUp give only an action
  // name.
  EXPECT_EQ(history_entries_json(*recent),
            R"([{"ts":"2026-01-31T12:00:00Z","action":"create","id":null,"title":null,"type":null},)"
            R"({"ts":"2026-01-31T12:00:00Z","action":"create","id":null,"title":null,"type":null}])");
  // Nothing has been saved as settings, so these are the defaults of a new vault.
  EXPECT_EQ(settings_json(*open->settings()), R"({"level":"standard","name":null})");
}

// ---- Shapes built from values ----

TEST(Shapes, EditingAnswers) {
  EXPECT_EQ(saved_record_json({"A1", "records/myself/A1.md", "ab12"}),
            R"({"id":"A1","source":"records/myself/A1.md","sha256":"ab12"})");
  // The last field holds what could not be removed. While it is empty the key is left out, and
  // once filled it is written as "not_removed", with an underscore, after the full "removed" list.
  editing::Removal removal{"A1", "records/myself/A1.md", {"records/myself/A1.md", "files/B2.jpg"}, {}};
  EXPECT_EQ(removal_json(removal),
            R"({"id":"A1","source":"records/myself/A1.md","removed":["records/myself/A1.md","files/B2.jpg"]})");
  removal.not_removed = {"files/B2.jpg"};
  EXPECT_EQ(removal_json(removal),
            R"({"id":"A1","source":"records/myself/A1.md","removed":["records/myself/A1.md","files/B2.jpg"],)"
            R"("not_removed":["files/B2.jpg"]})");
  EXPECT_EQ(added_picture_json({"A1", "records/myself/A1.md", "cd34", "B2"}),
            R"({"id":"A1","source":"records/myself/A1.md","sha256":"cd34","file":"B2"})");
  EXPECT_EQ(vault_status_json({false, 0, "2026-01-31T12:00:00Z", std::string("the vault file is cut short")}),
            R"({"unlocked":false,"records":0,"lastReconcile":"2026-01-31T12:00:00Z",)"
            R"("damage":"the vault file is cut short"})");
  // A missing version is written as null, unlike the "damage" key above, which disappears. The
  // entries keep the order they are given in.
  EXPECT_EQ(version_entries_json({{"2026-01-31T12:00:00Z", "update", std::string("20260131T120000Z")},
                                  {"2026-01-30T08:00:00Z", "create", std::nullopt}}),
            R"([{"ts":"2026-01-31T12:00:00Z","action":"update","version":"20260131T120000Z"},)"
            R"({"ts":"2026-01-30T08:00:00Z","action":"create","version":null}])");
}

TEST(Shapes, ProcedureWithStepsTwoAndTenTicked) {
  procedures::ProcedureDetail detail;
  detail.id = "P1";
  detail.title = "Shut the water";
  detail.source = "records/procedures/P1.md";
  detail.sha256 = "ee";
  detail.estimatedMinutes = 12;
  detail.steps = {{1, "Find the valve", "Under the stairs.", false}, {2, "Turn it", "", true}};
  procedures::RunFile run;
  run.procedure = "P1";
  run.procedure_sha256 = "dd";
  run.started = "2026-01-31T10:00:00Z";
  // Given as 10 then 2 but expected as "2" then "10": the keys are text in JSON yet ordered as
  // numbers, where a text sort would put "10" first. Step 10 is written although the procedure has
  // only two steps.
  run.steps_done = {{10, "2026-01-31T10:10:00Z"}, {2, "2026-01-31T10:02:00Z"}};
  detail.run = run;
  detail.changedSinceStart = true;
  // A past run carries just the number of steps done, 3 here, while the current run's stepsDone is
  // an object from step number to time.
  detail.past = {{"2026-01-01T09:00:00Z", std::nullopt, 3}};
  EXPECT_EQ(procedure_json(detail),
            R"({"id":"P1","title":"Shut the water","source":"records/procedures/P1.md","sha256":"ee","kind":null,)"
            R"("estimatedMinutes":12,"destructive":false,"superseded":false,"steps":[)"
            R"({"number":1,"title":"Find the valve","details":"Under the stairs.","destructive":false},)"
            R"({"number":2,"title":"Turn it","details":"","destructive":true}],)"
            R"("run":{"procedure":"P1","procedureSha256":"dd","started":"2026-01-31T10:00:00Z",)"
            R"("stepsDone":{"2":"2026-01-31T10:02:00Z","10":"2026-01-31T10:10:00Z"},"finished":null},)"
            R"("changedSinceStart":true,"past":[{"started":"2026-01-01T09:00:00Z","finished":null,"stepsDone":3}]})");
  // The fields left unset show their defaults: null for kind, estimatedMinutes, run and last, but
  // false for destructive. "steps" is a count here, not the list of the full procedure.
  procedures::ProcedureSummary summary;
  summary.id = "P1";
  summary.title = "Shut the water";
  summary.steps = 2;
  EXPECT_EQ(procedures_json({summary}),
            R"([{"id":"P1","title":"Shut the water","kind":null,"estimatedMinutes":null,"destructive":false,)"
            R"("steps":2,"run":null,"last":null}])");
}

TEST(Shapes, SettingsPictureIdsAndSessionView) {
  EXPECT_EQ(settings_json({settings::SupportLevel::guided, std::string("Ana \"Bea\"")}), R"({"level":"guided","name":"Ana \"Bea\""})");
  EXPECT_EQ(picture_ids_json({}), "[]");
  EXPECT_EQ(picture_ids_json({"B2", "C3"}), R"(["B2","C3"])");
  // Left untouched to pin the defaults of the struct: first run, locking on, and a timeout of 900
  // seconds, which is 15 minutes.
  SessionView locked;
  EXPECT_EQ(*session_view_json(locked),
            R"({"unlocked":false,"opening":"firstRun","locks":true,"timeoutSeconds":900,"dataFolder":null,)"
            R"("openedWithCode":false,"appearance":"system","language":null,"homeLayout":null})");
  SessionView open;
  open.unlocked = true;
  open.opening = state::Opening::password;
  open.data_folder = std::filesystem::path("/home/ana/Quenmarrow data");
  open.opened_with_code = true;
  open.appearance = Appearance::dark;
  open.language = "sr-Latn";
  // The first list is the order and the second the hidden ones; both are lists of text, so
  // swapping them would still compile.
  open.home_layout = HomeLayout{{"toCheck", "glance"}, {"important"}};
  EXPECT_EQ(*session_view_json(open),
            R"({"unlocked":true,"opening":"password","locks":true,"timeoutSeconds":900,)"
            R"("dataFolder":"/home/ana/Quenmarrow data","openedWithCode":true,"appearance":"dark",)"
            R"("language":"sr-Latn","homeLayout":{"order":["toCheck","glance"],"hidden":["important"]}})");
  // The byte 0xFF never occurs in UTF-8, yet a Linux path may hold it. The whole answer is
  // refused; no replacement character is put in its place.
  open.data_folder = std::filesystem::path("/home/ana/\xFF");
  auto refused = session_view_json(open);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().reason, "path contains invalid UTF-8 characters");
}

TEST(Shapes, PaperKitIsWrittenInSecureMemory) {
  PaperKit kit;
  // The groups are secure copies, and the written answer is also read through base::as_text, as it
  // is not a plain string.
  kit.groups = {base::secure_copy(std::string_view("AGE-SECRET-KEY-1")), base::secure_copy(std::string_view("QX7ZP2")),
                base::secure_copy(std::string_view("4K"))};
  kit.read_me = "START HERE\n\"Quenmarrow\"\t";
  kit.folder = "/home/ana/Quenmarrow";
  auto written = paper_kit_json(kit);
  ASSERT_TRUE(written);
  EXPECT_EQ(base::as_text(*written),
            R"({"groups":["AGE-SECRET-KEY-1","QX7ZP2","4K"],"readMe":"START HERE\n\"Quenmarrow\"\t",)"
            R"("folder":"/home/ana/Quenmarrow"})");
  EXPECT_EQ(base::as_text(secret_text_json("a\x01")), "\"a\\u0001\"");
  // 0xC3 opens a two-byte UTF-8 sequence and nothing follows it, so a cut-off character is refused
  // like an invalid byte. answer_written turns the error into a text answer instead of JSON.
  kit.folder = "/home/\xC3";
  EXPECT_EQ(testing::describe(answer_written(paper_kit_json(kit))),
            "text: JSON error: path contains invalid UTF-8 characters");
}

TEST(Shapes, BackupAnswers) {
  // The struct takes problems before passed, while the JSON writes passed first.
  EXPECT_EQ(*backup_test_json({"/media/usb/Quenmarrow backup", "2026-01-31 1200", {}, true}),
            R"({"folder":"/media/usb/Quenmarrow backup","name":"2026-01-31 1200","passed":true,"problems":[]})");
  EXPECT_EQ(*backup_test_json({"/b", "s", {"files/x.tar.age: missing"}, false}),
            R"({"folder":"/b","name":"s","passed":false,"problems":["files/x.tar.age: missing"]})");
  EXPECT_EQ(*backup_status_json({}), R"({"copies":0,"places":[]})");
  // In order: name, made, tested, passed, problems, present. The two booleans are easy to mix up.
  SetStatus passed{"2026-01-30 0900", "2026-01-30T09:00:00Z", "2026-01-30T09:01:00Z", true, {}, true};
  SetStatus gone{"2026-01-29 0900", "2026-01-29T09:00:00Z", "2026-01-29T09:01:00Z", false, {"a problem"}, false};
  BackupStatus status;
  status.copies = 2;
  // An unreachable place has no size but keeps its last test time. lastTested comes from the place
  // itself: the next place has null there although its set has a tested time.
  status.places.push_back({"/media/usb/Quenmarrow backup", false, std::nullopt, std::string("2026-01-30T09:01:00Z"),
                           {passed}});
  status.places.push_back({"/srv/backups/Quenmarrow backup", true, 123456, std::nullopt, {gone}});
  EXPECT_EQ(*backup_status_json(status),
            R"({"copies":2,"places":[{"folder":"/media/usb/Quenmarrow backup","reachable":false,"size":null,)"
            R"("lastTested":"2026-01-30T09:01:00Z","sets":[{"name":"2026-01-30 0900","made":"2026-01-30T09:00:00Z",)"
            R"("tested":"2026-01-30T09:01:00Z","passed":true,"problems":[],"present":true}]},)"
            R"({"folder":"/srv/backups/Quenmarrow backup","reachable":true,"size":123456,"lastTested":null,)"
            R"("sets":[{"name":"2026-01-29 0900","made":"2026-01-29T09:00:00Z","tested":"2026-01-29T09:01:00Z",)"
            R"("passed":false,"problems":["a problem"],"present":false}]}]})");
  EXPECT_EQ(*found_backups_json({{"/b/2026-01-31 1200", "2026-01-31 1200", "2026-01-31T12:00:00Z", true},
                                 {"/b/2026-01-30 0900", "2026-01-30 0900", "2026-01-30T09:00:00Z", false}}),
            R"([{"folder":"/b/2026-01-31 1200","name":"2026-01-31 1200","made":"2026-01-31T12:00:00Z",)"
            R"("hasPassword":true},{"folder":"/b/2026-01-30 0900","name":"2026-01-30 0900",)"
            R"("made":"2026-01-30T09:00:00Z","hasPassword":false}])");
  EXPECT_EQ(*found_backups_json({}), "[]");
  // Holds a file name but no folder path, so this writer returns its text directly and needs no
  // dereference, unlike its neighbours.
  EXPECT_EQ(archive_summaries_json({{"vault-2026-01-31.tar.age", "2026-01-31", 12, 3}}),
            R"([{"file":"vault-2026-01-31.tar.age","date":"2026-01-31","records":12,"attachments":3}])");
  EXPECT_EQ(*exported_archive_json({"/home/ana/Desktop", {"vault-2026-01-31.tar.age"}}),
            R"({"folder":"/home/ana/Desktop","files":["vault-2026-01-31.tar.age"]})");
}

TEST(Shapes, AFolderThatIsNotUtf8RefusesTheCallWithTheJsonError) {
  const std::string bad = "/media/\xFF\xFE/Quenmarrow backup";
  const std::string refusal = "text: JSON error: path contains invalid UTF-8 characters";
  auto as_text = [](const Answer& a) { return testing::describe(a); };
  EXPECT_EQ(as_text(answer_written(backup_test_json({bad, "s", {}, true}))), refusal);
  BackupStatus status;
  // A good place comes first, so the refusal shows that one bad folder anywhere in the list fails
  // the whole status, with no partial answer.
  status.places.push_back({"/ok", true, 1, std::nullopt, {}});
  status.places.push_back({bad, false, std::nullopt, std::nullopt, {}});
  EXPECT_EQ(as_text(answer_written(backup_status_json(status))), refusal);
  EXPECT_EQ(as_text(answer_written(place_status_json(status.places[1]))), refusal);
  EXPECT_EQ(as_text(answer_written(found_backups_json({{bad, "n", "m", false}}))), refusal);
  EXPECT_EQ(as_text(answer_written(exported_archive_json({bad, {"vault-2026-01-31.tar.age"}}))), refusal);
  // The same writer with a readable folder gives a JSON answer, which shows that the refusals
  // above come from the path alone.
  EXPECT_EQ(as_text(answer_written(exported_archive_json({"/ok", {"x"}}))), R"(json: {"folder":"/ok","files":["x"]})");
}

TEST(Shapes, FailureAnswersAreTheFailureObject) {
  // Only the code is given; kind, message and nothingWritten follow from it. Empty values are
  // written as {} and empty problems as [], not left out.
  state::Failure failure = state::make_failure("couldNotBeFound");
  EXPECT_EQ(testing::describe(reject_failure(failure)),
            R"(failure: {"kind":"notFound","message":"That could not be found.","code":"couldNotBeFound",)"
            R"("values":{},"problems":[],"nothingWritten":true})");
}

}  // namespace
}  // namespace quen::commands
