// Running a procedure on a real data folder: runs, their files and the audit trail.
#include "core/base/error_messages.h"
#include "core/procedures/running.h"

#include <gtest/gtest.h>

#include "core/audit/audit.h"
#include "core/base/test_support.h"
#include "core/records/timestamp.h"
#include "core/setup/vault_folder.h"
#include "core/vault/folder_store.h"

namespace quen::procedures {
namespace {

namespace fs = std::filesystem;

// Also names the run files: the current run is app/runs/<id>.json and archived ones lie in the
// folder app/runs/<id>/.
const std::string kId = "01JAAAAAAAAAAAAAAAAAAAAAAA";
const std::string kPath = "records/procedures/" + kId + ".md";
// Three steps with only the second destructive, so 1 and 3 can be ticked without confirmation and
// 4 is the first number out of range.
const std::string kBody =
    "## Steps\n"
    "1. Turn off the main valve\n"
    "2. DESTRUCTIVE: Drain the tank\n"
    "3. Call the plumber\n";

// The title and body are the only parts that vary, so a test can change the stored text, and with
// it the hash, under the same id.
std::string procedure_file(std::string_view title, std::string_view body) {
  return "---\nid: " + kId + "\ntype: procedure\ntitle: " + std::string(title) +
         "\narea: procedures\nstatement: fact\nschema_version: 1\ncreated: 2026-01-01\n---\n" + std::string(body);
}

// Each test gets its own temporary data folder with one procedure in it, a real store and a clock
// that moves only when a test sets it. The tests call the public functions through parts() and
// then look at the detail, the vault's files, the revision and the audit actions.
class RunningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(setup::create_vault_folder(dir_ / "data", daily_, paper_));
    auto store = vault::FolderStore::open(dir_ / "data", daily_);
    ASSERT_TRUE(store);
    auto opened = vault::open_vault(std::move(*store));
    ASSERT_TRUE(opened && opened->is_loaded());
    vault_ = std::move(*opened);
    write_file(kPath, procedure_file("Shut off the water", kBody));
  }

  // Writes a file directly in a transaction, past the run functions, so it adds no audit action of
  // its own. Tests use it to plant damaged run files and changed procedures.
  void write_file(const std::string& path, const std::string& text) {
    auto done = vault::transact(*vault_.store, vault_.loaded_state(), [&](vault::Transaction& tx) -> base::Result<vault::Nothing> {
      if (auto st = vault::stage_write(tx, path, base::secure_copy(text)); !st) return base::fail(st.error());
      return vault::Nothing{};
    });
    ASSERT_TRUE(done);
    // A direct write does not go through the re-indexing of the run functions, so the index is
    // rebuilt here, or the next call would work from old records.
    index_ = index::rebuild_index(vault_.loaded->files, schemas_);
  }
  MutableBorrowedVault parts() { return MutableBorrowedVault{vault_, index_, schemas_, clock_}; }
  void at(std::string_view when) { clock_.set(*records::parse_rfc3339(when)); }
  // The audit actions in the order they are read, oldest first. Comparing the whole list shows
  // missing, extra and swapped entries alike.
  std::vector<std::string> actions() {
    auto entries = audit::read_audit_entries(vault_.loaded_state());
    EXPECT_TRUE(entries);
    std::vector<std::string> out;
    for (const auto& e : *entries) out.push_back(e.action);
    return out;
  }
  // Changes with a committed save, so an equal value before and after a call shows that nothing
  // was written.
  std::string revision() { return vault_.loaded->revision; }

  test_support::TempDir temp_{"quen-run"};
  // A reference into temp_, which therefore has to be declared before it.
  const fs::path& dir_ = temp_.path;
  codes::CodeKey daily_ = codes::new_code();
  codes::CodeKey paper_ = codes::new_code();
  vault::Vault vault_;
  records::SchemaSet schemas_ = records::build_schema_set();
  index::Index index_;
  base::FixedClock clock_{*records::parse_rfc3339("2026-01-31T12:00:00Z")};
};

TEST_F(RunningTest, FirstTickStartsTheRun) {
  auto d = tick_step(parts(), kId, 1, true, false);
  ASSERT_TRUE(d) << base::error_text(d.error());
  ASSERT_TRUE(d->run);
  // The start and the step share one clock reading, so both show the fixed time exactly.
  EXPECT_EQ(d->run->started, "2026-01-31T12:00:00Z");
  EXPECT_EQ(d->run->steps_done, (std::map<std::uint64_t, std::string>{{1, "2026-01-31T12:00:00Z"}}));
  // The run remembers the hash of the procedure text it was started from, which later tells
  // whether the text has changed.
  EXPECT_EQ(d->run->procedure_sha256, d->sha256);
  EXPECT_FALSE(d->run->finished);
  EXPECT_EQ(actions(), (std::vector<std::string>{"run-start", "run-step"}));
  // Ticking it again keeps the first time but still writes an entry.
  at("2026-01-31T12:05:00Z");
  auto again = tick_step(parts(), kId, 1, true, false);
  ASSERT_TRUE(again);
  // Five minutes have passed, yet step 1 keeps 12:00:00 because emplace does not replace an
  // existing key.
  EXPECT_EQ(again->run->steps_done.at(1), "2026-01-31T12:00:00Z");
  EXPECT_EQ(actions(), (std::vector<std::string>{"run-start", "run-step", "run-step"}));
}

TEST_F(RunningTest, UntickWithoutARunBeginsOneWithNothingDone) {
  auto d = tick_step(parts(), kId, 3, false, false);
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->run);
  // The run is started, then step 3 is erased from an empty map, which is a no-op.
  EXPECT_TRUE(d->run->steps_done.empty());
  EXPECT_EQ(actions(), (std::vector<std::string>{"run-start", "run-undo"}));
}

TEST_F(RunningTest, RefusalsWriteNothing) {
  const std::string before = revision();
  struct Case {
    std::string id;
    std::uint64_t step;
    bool done, confirmed;
    std::string code;
  };
  // Step numbers just below and just above 1..3, an unknown id, and the destructive step without
  // confirmation.
  const std::vector<Case> cases = {
      {kId, 0, true, false, "notFound"},
      {kId, 4, true, false, "notFound"},
      {"01JZZZZZZZZZZZZZZZZZZZZZZZ", 1, true, false, "notFound"},
      {kId, 2, true, false, "carefulStep"},
  };
  for (const auto& c : cases) {
    auto d = tick_step(parts(), c.id, c.step, c.done, c.confirmed);
    ASSERT_FALSE(d);
    EXPECT_TRUE(d.error().has_code(c.code)) << c.code;
  }
  auto careful = tick_step(parts(), kId, 2, true, false);
  EXPECT_EQ(base::describe_error(careful.error()).problems,
            std::vector<std::string>{"Step 2 erases or cancels something. Tick \u201CI understand\u201D first. Nothing was saved."});
  // Compared after all five refused calls, so a write by any one of them would show here.
  EXPECT_EQ(revision(), before);
  EXPECT_TRUE(actions().empty());
  EXPECT_FALSE(vault_.loaded->files.contains("app/runs/" + kId + ".json"));
  // Confirmed, the careful step is ticked; unticking it needs no confirmation.
  ASSERT_TRUE(tick_step(parts(), kId, 2, true, true));
  // Only ticking done asks for confirmation, so this call passes false for both flags.
  auto untick = tick_step(parts(), kId, 2, false, false);
  ASSERT_TRUE(untick);
  EXPECT_TRUE(untick->run->steps_done.empty());
}

TEST_F(RunningTest, FinishArchivesInOneSave) {
  ASSERT_TRUE(tick_step(parts(), kId, 1, true, false));
  at("2026-01-31T12:10:00Z");
  // Read after the tick, so the difference checked below comes from finishing alone.
  const std::string before = revision();
  auto d = finish_procedure_run(parts(), kId);
  ASSERT_TRUE(d) << base::error_text(d.error());
  EXPECT_NE(revision(), before);
  EXPECT_FALSE(d->run);
  EXPECT_FALSE(vault_.loaded->files.contains("app/runs/" + kId + ".json"));
  // The archive is named after the start of the run, 12:00:00, not after the finish at 12:10:00.
  const std::string archived = "app/runs/" + kId + "/20260131T120000Z.json";
  ASSERT_TRUE(vault_.loaded->files.contains(archived));
  auto run = parse_run_file(base::as_text(*vault_.loaded->files.find(archived)));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->finished, "2026-01-31T12:10:00Z");
  ASSERT_EQ(d->past.size(), 1u);
  // Start time, finish time and the number of steps done.
  EXPECT_EQ(d->past[0], (RunProgress{"2026-01-31T12:00:00Z", "2026-01-31T12:10:00Z", 1}));
  // Finishing adds two entries, although the finished run and its archive are committed together.
  EXPECT_EQ(actions(), (std::vector<std::string>{"run-start", "run-step", "run-finish", "run-archive"}));
  // The first finish removed the current run file, so there is no run left to finish.
  auto second = finish_procedure_run(parts(), kId);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, base::ErrorKind::not_found);
}

TEST_F(RunningTest, RestartsWithinOneSecondGetNumberedNames) {
  // The clock stands still, so all three runs have the same start time and want the same archive
  // name. The second and third get -2 and -3 instead of overwriting the first.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(tick_step(parts(), kId, 1, true, false));
    ASSERT_TRUE(restart_procedure_run(parts(), kId));
  }
  const std::string folder = "app/runs/" + kId + "/";
  for (const char* name : {"20260131T120000Z.json", "20260131T120000Z-2.json", "20260131T120000Z-3.json"})
    EXPECT_TRUE(vault_.loaded->files.contains(folder + name)) << name;
  auto d = procedure_detail(parts(), kId);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->past.size(), 3u);
  // Restarting archives a run without setting a finish time.
  EXPECT_FALSE(d->past[0].finished);
  EXPECT_EQ(actions().back(), "run-restart");
  // Without a current run, restart writes nothing.
  const std::string before = revision();
  const std::size_t entries = actions().size();
  ASSERT_TRUE(restart_procedure_run(parts(), kId));
  EXPECT_EQ(revision(), before);
  EXPECT_EQ(actions().size(), entries);
}

TEST_F(RunningTest, ArchivedRunKeepsTheCurrentFilesBytes) {
  ASSERT_TRUE(tick_step(parts(), kId, 3, true, false));
  // A copy, because the restart below removes the current run file from the loaded files.
  const std::string current(base::as_text(*vault_.loaded->files.find("app/runs/" + kId + ".json")));
  ASSERT_TRUE(restart_procedure_run(parts(), kId));
  EXPECT_EQ(base::as_text(*vault_.loaded->files.find("app/runs/" + kId + "/20260131T120000Z.json")), current);
}

TEST_F(RunningTest, DamagedRunFileStopsEverythingAndWritesNothing) {
  // Planted directly, since the run functions write only well-formed run files.
  write_file("app/runs/" + kId + ".json", "{ not json");
  const std::string before = revision();
  const std::size_t entries = actions().size();
  auto tick = tick_step(parts(), kId, 1, true, false);
  auto finish = finish_procedure_run(parts(), kId);
  auto restart = restart_procedure_run(parts(), kId);
  auto detail = procedure_detail(parts(), kId);
  // One damaged run file fails the whole list as well, not just the detail of its own procedure.
  auto list = list_procedures(parts());
  for (const base::VaultError* e : {&tick.error(), &finish.error(), &restart.error(), &detail.error(), &list.error()}) {
    EXPECT_EQ(e->kind, base::ErrorKind::damaged);
    // The error names the damaged file, the same one for all five calls.
    EXPECT_EQ(e->file, "app/runs/" + kId + ".json");
  }
  EXPECT_EQ(revision(), before);
  EXPECT_EQ(actions().size(), entries);
}

TEST_F(RunningTest, BadStartTimeRefusesTheArchive) {
  // The start time is text that can't be parsed as a time, so no archive name can be formed from
  // it. The file itself is well-formed JSON and loads, so the refusal comes only at the archive
  // step.
  RunFile run{kId, "x", "yesterday", {}, std::nullopt};
  write_file("app/runs/" + kId + ".json", run_file_text(run));
  const std::string before = revision();
  auto r = finish_procedure_run(parts(), kId);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, base::ErrorKind::damaged);
  EXPECT_EQ(r.error().file, "app/runs/" + kId + ".json");
  // The finished run had already been staged when archiving failed. An unchanged revision shows
  // that this save was dropped too.
  EXPECT_EQ(revision(), before);
  EXPECT_TRUE(vault_.loaded->files.contains("app/runs/" + kId + ".json"));
}

TEST_F(RunningTest, ChangedSinceStart) {
  ASSERT_TRUE(tick_step(parts(), kId, 1, true, false));
  // The added fourth step changes the hash of the procedure, while the run still holds the hash
  // from its start.
  write_file(kPath, procedure_file("Shut off the water", kBody + "4. Open the tap\n"));
  auto d = procedure_detail(parts(), kId);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->changedSinceStart);
  ASSERT_TRUE(finish_procedure_run(parts(), kId));
  d = procedure_detail(parts(), kId);
  // With the run archived there is no current run to compare with, so the flag is false again.
  EXPECT_FALSE(d->changedSinceStart);
}

TEST_F(RunningTest, UnreadableVaultIsNotOpen) {
  vault::Vault unreadable;
  unreadable.store = std::move(vault_.store);
  unreadable.reason = "vault.tar.age is missing";
  index::Index empty;
  // The index is empty as well, so a lookup made first would give notFound. Getting not_open
  // proves that the vault is checked before the id.
  auto r = tick_step(MutableBorrowedVault{unreadable, empty, schemas_, clock_}, kId, 1, true, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, base::ErrorKind::not_open);
}

}  // namespace
}  // namespace quen::procedures
