// The record, procedure, settings and vault-state commands through the real
// dispatcher on a small fixture vault (one record of each type), with the
// fake idle clock: their answers' shapes, the bodies' own rules, the session
// frame around them, and two calls at once.
#include "app/commands/vault_commands.h"

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/testing/command_harness.h"
#include "app/commands/testing/fixture_vault.h"
#include "app/state/session.h"
#include "core/index/index.h"
#include "core/testing/fault_file_system.h"

namespace quen::commands {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::describe;
using testing::FixtureVault;
using testing::HarnessOptions;

// The keys of a JSON object, in order.
std::vector<std::string> keys(const Json& object) {
  // A vector and not a set, so that comparing it also checks the order in which the result writers
  // put the members.
  std::vector<std::string> names;
  for (const auto& [key, value] : object.items()) names.push_back(key);
  return names;
}

// The same keys hold for every form of a record view: a list keeps `body` as null instead of
// leaving it out, and a search adds `found` at the end.
const std::vector<std::string> kRecordViewKeys = {"id",     "title",  "type",     "statement", "area", "source",
                                                  "status", "asOf",   "problems", "meta",      "body", "sha256"};
const std::vector<std::string> kSavedRecordKeys = {"id", "source", "sha256"};
const std::vector<std::string> kDetailKeys = {"id",          "title",      "source", "sha256", "kind",
                                              "estimatedMinutes", "destructive", "superseded", "steps", "run",
                                              "changedSinceStart", "past"};

// Every file of the data folder with its bytes.
std::map<std::string, std::string> folder_bytes(const fs::path& folder) {
  // Keyed by relative path and sorted, so two snapshots compare with `==` and an added, removed or
  // altered file shows. Directories themselves are not recorded.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().lexically_relative(folder).string()] = test_support::read_text(entry.path());
  }
  return files;
}

// A file system that runs a hook before every write of a file, to make a
// save slow (the hook moves the idle clock) or throw.
class HookFileSystem final : public quen::testing::ForwardingFileSystem {
 public:
  // May be empty, and then writes pass straight through. It runs before the call is forwarded, so
  // a hook that throws stops that write from reaching the disk.
  std::function<void()> hook;

  platform::IoStatus write(const platform::Path& path, std::span<const std::uint8_t> bytes) override {
    if (hook) hook();
    return ForwardingFileSystem::write(path, bytes);
  }
  // Runs the hook once when the file is opened, not for each piece written to it afterwards.
  platform::IoResult<std::unique_ptr<platform::WritableFile>> open_writer(const platform::Path& path) override {
    if (hook) hook();
    return ForwardingFileSystem::open_writer(path);
  }
};

// GoogleTest builds a new object for each test, so every test starts from its own unlocked vault
// with 12 records and may edit them freely.
class VaultCommands : public ::testing::Test {
 protected:
  explicit VaultCommands(HarnessOptions options = {}) : h(std::move(options)), f(testing::make_fixture_vault(h)) {}

  Answer call(std::string_view name, const Json& args = Json::object()) { return h.call(name, args); }
  // The JSON answer of a call that must succeed.
  Json ok(std::string_view name, const Json& args = Json::object()) {
    // ASSERT macros cannot be used in a function that returns a value, so the form is tested
    // twice: once to report the mismatch with the full answer, once to leave before parsing
    // something that is not JSON.
    Answer answer = call(name, args);
    EXPECT_EQ(answer.form, Answer::Form::json) << name << ": " << describe(answer);
    if (answer.form != Answer::Form::json) return Json();
    return Json::parse(answer.view());
  }
  // The Failure of a call that must fail.
  Json failure(std::string_view name, const Json& args = Json::object()) {
    // The mirror of `ok`: an answer that unexpectedly succeeds is reported and gives a null value.
    Answer answer = call(name, args);
    EXPECT_EQ(answer.form, Answer::Form::failure) << name << ": " << describe(answer);
    if (answer.form != Answer::Form::failure) return Json();
    return Json::parse(answer.view());
  }
  // Ids and hashes as saved at set-up. Once a test edits a record, its `sha256` here is the
  // outdated one, which some tests use on purpose to provoke a conflict.
  const editing::SavedRecord& rec(std::string_view type) const { return f.of(type); }
  // Looks at the state directly and not through a command, so asking neither counts as activity
  // nor sets off the idle rule.
  bool open() { return h.state().current_session.has_value(); }
  // The body of the id's current record as the index holds it.
  std::string indexed_body(const std::string& id) {
    // The body is copied to a string inside the lambda, because `entry` points into the index,
    // which is only held still while the session mutex is.
    return testing::with_session_vault(h, [&](open_vault::OpenVault& open) {
      const auto* entry = index::find_record(open.index, id);
      return entry ? std::string(entry->record.body) : std::string("(none)");
    });
  }
  // The note's front matter as the page would send it back.
  Json meta_of(std::string_view type) { return ok("record", {{"id", rec(type).id}})[0]["meta"]; }

  // Must stay declared before `f`: members are built in this order, and the fixture vault is made
  // through the harness.
  CommandHarness h;
  FixtureVault f;
};

TEST_F(VaultCommands, TheReadingAnswers) {
  Json record = ok("record", {{"id", rec("note").id}});
  // Asserted, not just expected, because the lines below index the first element.
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(keys(record[0]), kRecordViewKeys);
  // The stored body is compared with the index, and the next line only looks for the sample text
  // within it, so the test does not fix what else the body holds.
  EXPECT_EQ(record[0]["body"], indexed_body(rec("note").id));
  EXPECT_NE(record[0]["body"].get<std::string>().find("About the note.\n"), std::string::npos);
  EXPECT_EQ(record[0]["sha256"], rec("note").sha256);
  EXPECT_EQ(keys(record[0]["status"]), (std::vector<std::string>{"state", "stale", "staleSince"}));
  // With no `asOf` the view is dated by the core clock's day; the next line shows that a given day
  // is echoed instead.
  EXPECT_EQ(record[0]["asOf"], "2026-01-31");
  EXPECT_EQ(ok("record", {{"id", rec("note").id}, {"asOf", "2020-05-06"}})[0]["asOf"], "2020-05-06");

  Json all = ok("records");
  // One record of each type makes 12. The list carries every view without its text, hence the null
  // bodies below.
  EXPECT_EQ(all.size(), 12u);
  for (const Json& view : all) {
    EXPECT_EQ(keys(view), kRecordViewKeys);
    EXPECT_TRUE(view["body"].is_null());
  }
  EXPECT_EQ(ok("records", {{"area", "legacy"}}).size(), 1u);
  EXPECT_EQ(ok("records", {{"recordType", "person"}})[0]["id"], rec("person").id);

  Json found = ok("search", {{"text", "sister"}, {"includeHistory", false}});
  ASSERT_EQ(found.size(), 1u);
  std::vector<std::string> with_found = kRecordViewKeys;
  with_found.push_back("found");
  EXPECT_EQ(keys(found[0]), with_found);
  EXPECT_EQ(found[0]["id"], rec("person").id);
  EXPECT_TRUE(found[0]["body"].is_string());
  EXPECT_EQ(found[0]["found"].dump(), R"({"allWords":true,"close":[]})");
  // No match is an empty list and a success, unlike the lookups by id.
  EXPECT_EQ(describe(call("search", {{"text", "zzzqqq"}, {"includeHistory", true}})), "json: []");

  Json history = ok("history", {{"id", rec("wish").id}});
  ASSERT_EQ(history.size(), 1u);
  EXPECT_TRUE(history[0]["body"].is_null());

  Json changes = ok("changes", {{"id", rec("note").id}});
  ASSERT_EQ(changes.size(), 1u);
  // The version is null because a create replaces no earlier text, so there is nothing older to
  // open.
  EXPECT_EQ(changes[0].dump(), R"({"ts":"2026-01-31T12:00:01Z","action":"create","version":null})");

  Json recent = ok("recent");
  ASSERT_FALSE(recent.empty());
  EXPECT_EQ(keys(recent[0]), (std::vector<std::string>{"ts", "action", "id", "title", "type"}));
  // The fixture moves the clock one second before each record, so no two share a time and the last
  // one made must come first.
  EXPECT_EQ(recent[0]["id"], rec("event").id) << "newest first";
  EXPECT_EQ(recent[0]["title"], "The event record");

  Json attention = ok("attention");
  EXPECT_EQ(keys(attention), (std::vector<std::string>{"today", "overdue", "dueSoon", "expiring", "stale", "doNotTouch"}));
  EXPECT_EQ(attention["today"], "2026-01-31");
  ASSERT_EQ(attention["dueSoon"].size(), 1u);
  EXPECT_EQ(attention["dueSoon"][0]["id"], rec("obligation").id);
  // Ten days from 2026-01-31 is 2026-02-10, so this depends on both the sample obligation and the
  // harness's start day.
  EXPECT_EQ(attention["dueSoon"][0]["days"], 10);

  Json timeline = ok("timeline");
  EXPECT_EQ(keys(timeline), (std::vector<std::string>{"today", "entries", "undated"}));
  ASSERT_EQ(timeline["entries"].size(), 1u);
  EXPECT_EQ(timeline["entries"][0]["date"], "1998");
  // One dated entry and 11 undated ones account for all 12 records.
  EXPECT_EQ(timeline["undated"], 11);

  Json status = ok("vault");
  EXPECT_EQ(keys(status), (std::vector<std::string>{"unlocked", "records", "lastReconcile"}));
  EXPECT_EQ(status["unlocked"], true);
  EXPECT_EQ(status["records"], 12);
}

TEST_F(VaultCommands, TheEditingAnswers) {
  Json created = ok("create", {{"meta", testing::sample_meta("note")}, {"body", "Made by the page.\n"}});
  EXPECT_EQ(keys(created), kSavedRecordKeys);
  const std::string id = created["id"];
  // The path follows from the area in the sample meta and the id the core gave the record.
  EXPECT_EQ(created["source"], "records/myself/" + id + ".md");
  EXPECT_EQ(ok("record", {{"id", id}})[0]["body"], indexed_body(id));
  EXPECT_NE(indexed_body(id).find("Made by the page.\n"), std::string::npos);

  // Read before the update, so that the kept version can be compared with it further down.
  const Json record_before = ok("record", {{"id", rec("note").id}});
  Json meta = record_before[0]["meta"];
  meta["title"] = "The note, rewritten";
  Json updated = ok("update", {{"id", rec("note").id}, {"baseSha", rec("note").sha256}, {"meta", meta}, {"body", "New.\n"}});
  EXPECT_EQ(keys(updated), kSavedRecordKeys);
  EXPECT_NE(updated["sha256"], rec("note").sha256);
  EXPECT_EQ(ok("record", {{"id", rec("note").id}})[0]["title"], "The note, rewritten");

  // The update kept the first text as a version the page can open.
  Json changes = ok("changes", {{"id", rec("note").id}});
  // Newest first: the update is entry 0 and the create from set-up entry 1.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0]["action"], "update");
  ASSERT_TRUE(changes[0]["version"].is_string());
  Json version = ok("version", {{"id", rec("note").id}, {"version", changes[0]["version"]}});
  EXPECT_EQ(keys(version), kRecordViewKeys);
  EXPECT_EQ(version["title"], "The note record");
  // The version shows the text that the update replaced, and its source lies under `history/` and
  // no longer under `records/`.
  EXPECT_EQ(version["body"], record_before[0]["body"]);
  EXPECT_EQ(version["source"].get<std::string>().rfind("history/" + rec("note").id + "/", 0), 0u);

  Json verified = ok("verify", {{"id", rec("account").id}, {"baseSha", rec("account").sha256}});
  EXPECT_EQ(keys(verified), kSavedRecordKeys);
  // The sample meta leaves `last_verified` out, and verifying sets it to the core clock's day.
  EXPECT_EQ(ok("record", {{"id", rec("account").id}})[0]["meta"]["last_verified"], "2026-01-31");

  Json newer = meta_of("wish");
  newer["title"] = "The wish, as it stands now";
  Json superseding =
      ok("supersede", {{"id", rec("wish").id}, {"baseSha", rec("wish").sha256}, {"meta", newer}, {"body", "Now.\n"}});
  EXPECT_EQ(keys(superseding), kSavedRecordKeys);
  // The new text gets its own id. Asked by the old id, the history then gives both records, the
  // older first.
  EXPECT_NE(superseding["id"], rec("wish").id);
  Json chain = ok("history", {{"id", rec("wish").id}});
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0]["id"], rec("wish").id);
  EXPECT_EQ(chain[1]["id"], superseding["id"]);

  Json removed = ok("remove", {{"id", rec("decision").id}, {"baseSha", rec("decision").sha256}});
  // Compared as a whole, so the test also fails if removing touches a file other than the record's
  // own.
  EXPECT_EQ(removed.dump(), R"({"id":")" + rec("decision").id + R"(","source":")" + rec("decision").source +
                                R"(","removed":[")" + rec("decision").source + R"("]})");
  EXPECT_EQ(failure("record", {{"id", rec("decision").id}})["code"], "couldNotBeFound");

  // A stale baseSha is the core's refusal, and the session stays open.
  Json stale = failure("verify", {{"id", rec("note").id}, {"baseSha", rec("note").sha256}});
  // The note was updated earlier in this test, so its set-up hash no longer matches the file.
  EXPECT_EQ(stale["code"], "recordChanged");
  EXPECT_EQ(stale["kind"], "conflict");
  Json bad = meta_of("person");
  bad["relationship"] = 5;
  // The hash sent is still current, which leaves the number given for `relationship` as the ground
  // for refusal.
  EXPECT_EQ(failure("update", {{"id", rec("person").id}, {"baseSha", rec("person").sha256}, {"meta", bad}, {"body", ""}})["kind"],
            "invalid");
  EXPECT_TRUE(open());
}

// The meta object goes to the core as it came, members in received order:
// the stored link objects keep the order the page gave each.
TEST_F(VaultCommands, MetaReachesTheCoreInReceivedOrder) {
  Json meta = testing::sample_meta("note");
  // The two links give their members in opposite orders. A step that sorted the keys would turn
  // the first into id, rel and fail the check, while the second alone would not show it.
  meta["links"] = Json::array({Json{{"rel", "sister"}, {"id", rec("person").id}}, Json{{"id", rec("event").id}, {"rel", "then"}}});
  const std::string id = ok("create", {{"meta", meta}, {"body", ""}})["id"];
  Json links = ok("record", {{"id", id}})[0]["meta"]["links"];
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(keys(links[0]), (std::vector<std::string>{"rel", "id"}));
  EXPECT_EQ(keys(links[1]), (std::vector<std::string>{"id", "rel"}));
}

TEST_F(VaultCommands, TheProcedureAnswers) {
  // A reference into the fixture's map, which the test does not change, so it stays valid to the
  // end.
  const std::string& id = rec("procedure").id;
  Json list = ok("procedures");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(keys(list[0]),
            (std::vector<std::string>{"id", "title", "kind", "estimatedMinutes", "destructive", "steps", "run", "last"}));
  EXPECT_EQ(list[0]["steps"], 3);

  Json detail = ok("procedure", {{"id", id}});
  EXPECT_EQ(keys(detail), kDetailKeys);
  ASSERT_EQ(detail["steps"].size(), 3u);
  EXPECT_EQ(detail["steps"][1].dump(),
            R"({"number":2,"title":"Turn the water off","details":"At the main valve under the stairs.","destructive":true})");
  EXPECT_TRUE(detail["run"].is_null());

  Json ticked = ok("tick", {{"id", id}, {"step", 1}, {"done", true}, {"confirmed", false}});
  EXPECT_EQ(keys(ticked), kDetailKeys);
  EXPECT_EQ(keys(ticked["run"]), (std::vector<std::string>{"procedure", "procedureSha256", "started", "stepsDone", "finished"}));
  // In a running procedure `stepsDone` is an object keyed by the step number as text.
  EXPECT_EQ(keys(ticked["run"]["stepsDone"]), std::vector<std::string>{"1"});
  // The careful step needs its confirmation: the core's refusal.
  EXPECT_EQ(failure("tick", {{"id", id}, {"step", 2}, {"done", true}, {"confirmed", false}})["code"], "carefulStep");
  // The refused tick left the run as it was, so with the confirmation exactly steps 1 and 2 are
  // done.
  EXPECT_EQ(keys(ok("tick", {{"id", id}, {"step", 2}, {"done", true}, {"confirmed", true}})["run"]["stepsDone"]),
            (std::vector<std::string>{"1", "2"}));

  // Two of the three steps are done, and the core still accepts the finish.
  Json finished = ok("finish_run", {{"id", id}});
  EXPECT_EQ(keys(finished), kDetailKeys);
  Json restarted = ok("restart_run", {{"id", id}});
  EXPECT_EQ(keys(restarted), kDetailKeys);
  EXPECT_TRUE(restarted["run"].is_null());
  ASSERT_EQ(restarted["past"].size(), 1u);
  EXPECT_EQ(keys(restarted["past"][0]), (std::vector<std::string>{"started", "finished", "stepsDone"}));
  // In a past run `stepsDone` is a plain count, not the object seen in the current run.
  EXPECT_EQ(restarted["past"][0]["stepsDone"], 2);

  // The note exists, so this refusal is about its type: the id names no procedure.
  EXPECT_EQ(failure("procedure", {{"id", rec("note").id}})["kind"], "notFound");
}

TEST_F(VaultCommands, SettingsAndThePreviousCopy) {
  EXPECT_EQ(describe(call("settings")), R"(json: {"level":"standard","name":null})");
  EXPECT_EQ(describe(call("save_settings", {{"chosen", {{"level", "guided"}, {"name", "Ana"}}}})),
            R"(json: {"level":"guided","name":"Ana"})");
  EXPECT_EQ(describe(call("settings")), R"(json: {"level":"guided","name":"Ana"})");
  // A refused save must leave the level at "guided", since the refused removal below depends on
  // it.
  EXPECT_EQ(failure("save_settings", {{"chosen", {{"level", "expert"}}}})["kind"], "invalid");
  // Below the Standard level a record cannot be deleted: the core says so.
  EXPECT_EQ(failure("remove", {{"id", rec("note").id}, {"baseSha", rec("note").sha256}})["code"], "deleteOnlyInStandard");

  // The vault reads: there is nothing to fall back from, and the session stays.
  Json refused = failure("use_previous_copy");
  // Falling back is refused while the vault can be read, and the refusal must neither end the
  // session nor lose a record.
  EXPECT_EQ(refused["code"], "notDamaged");
  EXPECT_TRUE(open());
  EXPECT_EQ(ok("vault")["records"], 12);
}

TEST_F(VaultCommands, NotFoundOnlyWhereTheBodySaysSo) {
  const std::string unknown = "01HZY000000000000000000000";
  for (auto [name, args] : std::vector<std::pair<std::string, Json>>{
           {"record", {{"id", unknown}}},
           {"history", {{"id", unknown}}},
           {"version", {{"id", unknown}, {"version", "20260131T120000Z"}}},
           // No stamp at all: not found, not an argument refusal.
           {"version", {{"id", rec("note").id}, {"version", "yesterday"}}},
           {"version", {{"id", rec("note").id}, {"version", ""}}},
           // A stamp of the right form that names no copy.
           {"version", {{"id", rec("note").id}, {"version", "20260131T120000Z"}}},
       }) {
    // The whole text is compared, so all six cases must give the same answer and a caller cannot
    // tell an unknown id from a bad stamp.
    EXPECT_EQ(describe(call(name, args)),
              R"(failure: {"kind":"notFound","message":"That could not be found.","code":"couldNotBeFound",)"
              R"("values":{},"problems":[],"nothingWritten":true})")
        << name << " " << args.dump();
  }
  // Commands that list things answer an unknown id or area with an empty list instead.
  EXPECT_EQ(describe(call("changes", {{"id", unknown}})), "json: []");
  EXPECT_EQ(describe(call("records", {{"area", "nowhere"}})), "json: []");
  EXPECT_TRUE(open());
}

TEST_F(VaultCommands, RecordsLeavesOutWhatIsNotInEffect) {
  Json newer = meta_of("note");
  // Takes the note out of effect and puts its successor in, so the number in effect stays at 12.
  ok("supersede", {{"id", rec("note").id}, {"baseSha", rec("note").sha256}, {"meta", newer}, {"body", "Again.\n"}});
  Json ended = testing::sample_meta("note");
  // This period ended before the core clock's 2026-01-31, and the next note's starts after it, so
  // each falls outside on a different side.
  ended["valid_from"] = "2020-01-01";
  ended["valid_until"] = "2025-01-01";
  const std::string ended_id = ok("create", {{"meta", ended}, {"body", ""}})["id"];
  Json later = testing::sample_meta("note");
  later["valid_from"] = "2027-01-01";
  const std::string later_id = ok("create", {{"meta", later}, {"body", ""}})["id"];

  auto ids = [&](const Json& args) {
    std::set<std::string> found;
    for (const Json& view : ok("records", args)) found.insert(view["id"]);
    return found;
  };
  const std::set<std::string> left_out = {rec("note").id, ended_id, later_id};
  // A missing flag, a null and an explicit false must all mean the same.
  for (const Json& args : {Json::object(), Json{{"includeHistory", nullptr}}, Json{{"includeHistory", false}}}) {
    std::set<std::string> got = ids(args);
    EXPECT_EQ(got.size(), 12u) << args.dump();
    for (const std::string& id : left_out) EXPECT_FALSE(got.contains(id)) << args.dump();
  }
  std::set<std::string> everything = ids({{"includeHistory", true}});
  // The 12 in effect plus the superseded, the ended and the future note.
  EXPECT_EQ(everything.size(), 15u);
  for (const std::string& id : left_out) EXPECT_TRUE(everything.contains(id));
}

TEST_F(VaultCommands, SearchNeverAnswersMoreThanAHundred) {
  // More than the cap of 100, so the answer is cut whether or not history is included.
  testing::add_notes_in_session(h, 130, "Lighthouse keeper");
  for (bool history : {false, true}) {
    Json found = ok("search", {{"text", "lighthouse keeper"}, {"includeHistory", history}});
    EXPECT_EQ(found.size(), 100u);
    for (const Json& view : found) EXPECT_TRUE(view.contains("found"));
  }
  // The 130 added notes and the three records the fixture already has in this area: the cap
  // belongs to the search and not to `records`.
  EXPECT_EQ(ok("records", {{"area", "myself"}}).size(), 133u) << "all of them are there";
}

// Two calls sent at once with the same baseSha: the first to take the
// session mutex saves, the second sees its commit.
TEST_F(VaultCommands, TwoUpdatesAtOnce) {
  Json meta = meta_of("project");
  Json args = {{"id", rec("project").id}, {"baseSha", rec("project").sha256}, {"meta", meta}, {"body", "Mine.\n"}};
  // Both calls are started before either is waited for, so they can really meet at the mutex.
  auto first = h.start("update", args);
  auto second = h.start("update", args);
  // Either call may win, so the test counts outcomes and does not say which one saved.
  std::vector<Answer> answers = {first.get(), second.get()};
  int saved = 0, changed = 0;
  for (const Answer& answer : answers) {
    if (answer.form == Answer::Form::json && keys(Json::parse(answer.view())) == kSavedRecordKeys) ++saved;
    if (answer.form == Answer::Form::failure && Json::parse(answer.view())["code"] == "recordChanged") ++changed;
  }
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(changed, 1);
  int updates = 0;
  // The comparison adds 0 or 1. A single update in the log shows that the refused call left no
  // entry.
  for (const Json& entry : ok("changes", {{"id", rec("project").id}})) updates += entry["action"] == "update";
  EXPECT_EQ(updates, 1);
}

// The vault commands, each with arguments that reach its body.
std::vector<std::pair<std::string, Json>> every_command(const FixtureVault& f) {
  const std::string& id = f.of("note").id;
  const std::string& sha = f.of("note").sha256;
  const std::string& procedure = f.of("procedure").id;
  const Json meta = testing::sample_meta("note");
  // The arguments need only pass the reading of arguments, not succeed: the stamp for `version`,
  // for one, names no copy.
  return {
      {"record", {{"id", id}}},
      {"records", Json::object()},
      {"search", {{"text", "note"}, {"includeHistory", false}}},
      {"history", {{"id", id}}},
      {"version", {{"id", id}, {"version", "20260131T120000Z"}}},
      {"changes", {{"id", id}}},
      {"recent", Json::object()},
      {"attention", Json::object()},
      {"timeline", Json::object()},
      {"vault", Json::object()},
      {"create", {{"meta", meta}, {"body", ""}}},
      {"update", {{"id", id}, {"baseSha", sha}, {"meta", meta}, {"body", ""}}},
      {"verify", {{"id", id}, {"baseSha", sha}}},
      {"supersede", {{"id", id}, {"baseSha", sha}, {"meta", meta}, {"body", ""}}},
      {"remove", {{"id", id}, {"baseSha", sha}}},
      {"procedures", Json::object()},
      {"procedure", {{"id", procedure}}},
      {"tick", {{"id", procedure}, {"step", 1}, {"done", true}, {"confirmed", false}}},
      {"finish_run", {{"id", procedure}}},
      {"restart_run", {{"id", procedure}}},
      {"settings", Json::object()},
      {"save_settings", {{"chosen", {{"level", "simple"}}}}},
      {"use_previous_copy", Json::object()},
  };
}

// The complete answer, so a comparison with it also checks that nothing is reported as written.
constexpr std::string_view kLocked =
    R"(failure: {"kind":"locked","message":"Quenmarrow is locked.","code":"locked","values":{},"problems":[],)"
    R"("nothingWritten":true})";

TEST_F(VaultCommands, WithoutASessionEveryOneAnswersLockedAndTouchesNothing) {
  const auto commands = every_command(f);
  // One entry for each body declared in the header. A new command must be added to the list and
  // counted here, or it goes untested.
  ASSERT_EQ(commands.size(), 23u);
  h.lock();
  // Taken after locking, so that whatever the lock itself may write is already part of the
  // snapshot.
  const auto before = folder_bytes(h.data_folder());
  for (const auto& [name, args] : commands) {
    EXPECT_EQ(describe(call(name, args)), kLocked) << name;
    EXPECT_FALSE(open()) << name;
  }
  EXPECT_EQ(folder_bytes(h.data_folder()), before);

  // A session that the idle rule ends on the call: locked, the body never ran.
  for (const auto& [name, args] : commands) {
    // Each refused call ends the session, so every round has to unlock again.
    ASSERT_EQ(describe(call("unlock", {{"code", testing::typed_code(f.daily)}})), "json: null");
    // 900 seconds on both clocks reaches the idle limit, so the next call finds the session
    // expired.
    h.idle_clock().advance(900, 900);
    EXPECT_EQ(describe(call(name, args)), kLocked) << name;
    EXPECT_FALSE(open()) << name;
    // The same snapshot still holds, so neither the unlocking nor the expired call changed a file.
    EXPECT_EQ(folder_bytes(h.data_folder()), before) << name;
  }
}

TEST_F(VaultCommands, RecentWithoutDaysCoversFourteenAndTheCoreClampsTheRest) {
  // Six notes made 0.5, 1.5, 13.5, 14.5, 89.5 and 90.5 days before now.
  const std::vector<double> ages = {0.5, 1.5, 13.5, 14.5, 89.5, 90.5};
  std::vector<std::string> ids;
  const auto now = h.core_clock().now();
  for (double age : ages) {
    // Sets the clock back by the age in seconds, 0.5 days being 43,200. Only the core clock moves;
    // the idle clock is separate, so the session does not expire.
    h.core_clock().set(now - std::chrono::seconds(static_cast<long long>(age * 86400)));
    ids.push_back(testing::create_in_session(h, testing::sample_meta("note"), "").id);
  }
  // Put back before asking, because the days are counted from the core clock's present time.
  h.core_clock().set(now);
  auto covered = [&](const Json& args) {
    std::vector<std::string> got;
    for (const Json& entry : ok("recent", args)) {
      for (std::size_t i = 0; i < ids.size(); ++i) {
        // Keeps only the six notes, not the fixture's own records, and labels each by the first
        // four characters of its age: 0.5 prints as 0.500000 and becomes "0.50", 13.5 becomes
        // "13.5".
        if (entry["id"] == ids[i]) got.push_back(std::to_string(ages[i]).substr(0, 4));
      }
    }
    return got;
  };
  using V = std::vector<std::string>;
  // Fourteen days take in 13.5 and leave out 14.5. The labels also check the order, newest first.
  EXPECT_EQ(covered(Json::object()), (V{"0.50", "1.50", "13.5"}));
  EXPECT_EQ(covered({{"days", nullptr}}), (V{"0.50", "1.50", "13.5"}));
  // Anything below one is raised to one day, which holds the note of 0.5 days but not that of 1.5.
  for (int days : {0, 1, -5}) EXPECT_EQ(covered({{"days", days}}), V{"0.50"}) << days;
  // A request for ten years is cut down: the note of 89.5 days is in, that of 90.5 is not.
  EXPECT_EQ(covered({{"days", 3650}}), (V{"0.50", "1.50", "13.5", "14.5", "89.5"}));
}

TEST_F(VaultCommands, AnIdleClockThatThrowsInsideTheFrame) {
  // The second reading is the one after the core call, with the mutex held.
  h.idle_clock().throw_at_reading(2);
  // An exception is answered as plain text and not as a Failure object, which keeps it apart from
  // a refusal by the core.
  EXPECT_EQ(describe(call("vault")), "text: " + internal_error_text("vault"));
  EXPECT_FALSE(open()) << "its open vault may be half-updated: the session ended";
  EXPECT_EQ(describe(call("vault")), kLocked);
}

class VaultCommandsOnAHookedFolder : public VaultCommands {
 protected:
  // `options` runs before the base class and its members exist, so it has to be static, and so
  // does `hooked`, which it fills.
  VaultCommandsOnAHookedFolder() : VaultCommands(options()) {}
  static inline std::shared_ptr<HookFileSystem> hooked;
  static HarnessOptions options() {
    // A new file system for each test. Its hook is empty while the fixture vault is made, so
    // set-up writes normally.
    hooked = std::make_shared<HookFileSystem>();
    HarnessOptions o;
    o.file_system = hooked;
    return o;
  }
  // The hooks capture locals of the test body, which are gone by now, while the static pointer
  // keeps the file system alive. Clearing the hook makes sure that no later write calls it.
  void TearDown() override { hooked->hook = nullptr; }
};

TEST_F(VaultCommandsOnAHookedFolder, ABodyThatThrowsEndsTheSessionAndIsAnsweredOnce) {
  int writes = 0;
  hooked->hook = [&] {
    ++writes;
    throw std::runtime_error("the disk went away");
  };
  Answer answer = call("verify", {{"id", rec("note").id}, {"baseSha", rec("note").sha256}});
  EXPECT_EQ(describe(answer), "text: " + internal_error_text("verify"));
  // The first write throws and no second one follows, so the save was not tried again after the
  // failure.
  EXPECT_EQ(writes, 1);
  EXPECT_FALSE(open());
  // Cleared so that the calls below find a working disk again.
  hooked->hook = nullptr;
  EXPECT_EQ(describe(call("vault")), kLocked);
  // What was on disk still opens, with the record as it was.
  ASSERT_EQ(describe(call("unlock", {{"code", testing::typed_code(f.daily)}})), "json: null");
  // The hash from set-up shows that the failed verify left the saved record untouched.
  EXPECT_EQ(ok("record", {{"id", rec("note").id}})[0]["sha256"], rec("note").sha256);
}

TEST_F(VaultCommandsOnAHookedFolder, TheIdleCountStartsWhenTheCoreCallReturns) {
  // A save that takes ten minutes by both clocks.
  hooked->hook = [&] {
    hooked->hook = nullptr;
    h.idle_clock().advance(600, 600);
  };
  ok("verify", {{"id", rec("note").id}, {"baseSha", rec("note").sha256}});
  // 1,000 seconds after the call began, 400 after it returned: still open.
  h.idle_clock().advance(400, 100);
  // The first clock gets its 400 seconds at once, the second in four steps of 100 with a tick
  // between them. Counted from the start of the save, both would stand at 1,000, past the limit of
  // 900, and the session would have ended.
  h.idle_tick();
  h.idle_clock().advance(0, 100);
  h.idle_tick();
  h.idle_clock().advance(0, 100);
  h.idle_tick();
  h.idle_clock().advance(0, 100);
  // This call succeeds and counts as activity itself, so the 900 seconds below are measured from
  // here.
  EXPECT_EQ(ok("vault")["records"], 12);
  h.idle_clock().advance(900, 0);
  // Only the first clock moved this time, which shows that one of the two reaching the limit is
  // enough.
  EXPECT_EQ(describe(call("vault")), kLocked);
}

}  // namespace
}  // namespace quen::commands
