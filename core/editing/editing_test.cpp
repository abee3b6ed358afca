// Record editing on a real data folder: create, update, verify, supersede,
// remove, with their refusals and what each leaves in the vault.
#include "core/base/error_messages.h"
#include "core/editing/editing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/editing/editing_test_util.h"
#include "core/editing/pictures.h"
#include "core/records/render.h"

namespace quen::editing {
namespace {

using namespace test_support;
using namespace ::testing;

// ---- create ----

TEST(CreateRecord, WritesTheRecordWithItsAuditEntryAndIndexesIt) {
  // The test vault's clock starts at 2026-01-31 12:00:00 UTC. The dates, audit times and history
  // names such as 20260131T120000Z expected in these tests all follow from it.
  TestVault v;
  auto meta = note_meta("Blood group");
  meta["id"] = "01J00000000000000000000000";  // replaced
  meta["created"] = "1999-01-01";              // replaced
  meta["last_verified"] = "1999-01-01";        // replaced
  meta["schema_version"] = 7;                  // replaced
  auto saved = create_record(v.parts(), meta, "A positive.\n");
  ASSERT_TRUE(saved) << base::error_text(saved.error());

  // A caller cannot choose the id. A second create with the same front matter therefore makes
  // another record and does not overwrite the first.
  EXPECT_NE(saved->id, "01J00000000000000000000000");
  // The folder comes from the area in the front matter and the file name from the id, so the path
  // is known as soon as both are.
  EXPECT_EQ(saved->source, "records/myself/" + saved->id + ".md");
  EXPECT_EQ(saved->sha256, v.sha_of(saved->source));  // the stored file's hash
  auto stored = v.meta_of(saved->id);
  EXPECT_EQ(stored["schema_version"], 1);
  EXPECT_EQ(stored["id"], saved->id);
  EXPECT_EQ(stored["created"], "2026-01-31");
  EXPECT_EQ(stored["last_verified"], "2026-01-31");
  EXPECT_TRUE(stored["superseded_by"].is_null());
  EXPECT_THAT(v.file(saved->source), HasSubstr("\nA positive.\n"));

  auto entries = v.audit_entries();
  // Stops the test here if the log is empty, because back() on an empty list is undefined.
  ASSERT_FALSE(entries.empty());
  const audit::Entry& last = entries.back();
  EXPECT_EQ(last.action, "create");
  EXPECT_EQ(last.id, saved->id);
  EXPECT_EQ(last.source, saved->source);
  EXPECT_EQ(last.after, saved->sha256);
  // A new record has no earlier version, so before stays unset. Update, verify, supersede and
  // delete entries name the old hash there.
  EXPECT_EQ(last.before, std::nullopt);
  EXPECT_EQ(last.ts, "2026-01-31T12:00:00Z");

  // The index sees exactly the stored file.
  auto indexed = index::files_for_id(v.index(), saved->id);
  ASSERT_EQ(indexed.size(), 1u);
  EXPECT_EQ(indexed[0]->record.sha256, saved->sha256);
  EXPECT_TRUE(indexed[0]->record.problems.empty());
}

// Create overwrites id, created, last_verified and schema_version, but takes superseded_by from
// the caller. Code that fills in defaults must test for a missing key and not simply assign null.
TEST(CreateRecord, KeepsAGivenSupersededByAndSetsNullOnlyWhenMissing) {
  TestVault v;
  const std::string other = v.create("Old address").id;
  auto with = note_meta("New address");
  with["superseded_by"] = other;
  auto kept = create_record(v.parts(), with, "x\n");
  ASSERT_TRUE(kept) << base::error_text(kept.error());
  EXPECT_EQ(v.meta_of(kept->id)["superseded_by"], other);

  auto missing = note_meta("Third");
  // Erasing the key gives create a map without it, which is a different input from a key that is
  // present and null. The stored file must still carry the key with null.
  missing.erase("superseded_by");
  auto without = create_record(v.parts(), missing, "x\n");
  ASSERT_TRUE(without);
  EXPECT_TRUE(v.meta_of(without->id)["superseded_by"].is_null());
}

TEST(CreateRecord, RefusesWhatCannotBeStoredAndChangesNothing) {
  // A case uses one of the two texts: path_shape for a path that cannot be built, where exactly
  // one problem is expected, or problem_part for problems found by reading the record, where
  // others may stand beside it.
  struct Case {
    const char* name;
    std::function<void(records::FrontMatter&)> change;
    std::string path_shape;  // the one "cannot be stored" path, or empty for reader problems
    std::string problem_part;
  };
  const std::vector<Case> cases = {
      {"no area", [](records::FrontMatter& m) { m.erase("area"); }, "", "declares area null but is stored in records/null/"},
      {"area with a slash", [](records::FrontMatter& m) { m["area"] = "myself/deeper"; }, "records/myself/deeper/", ""},
      {"unknown type", [](records::FrontMatter& m) { m["type"] = "poem"; }, "", "type"},
      {"meta not a map", [](records::FrontMatter& m) { m = records::FrontMatter::array({1, 2}); }, "",
       "front matter is not a set of 'key: value' lines"},
  };
  // All cases share this vault. That works only because a refused create leaves it untouched,
  // which the snapshot taken afresh in each round checks.
  TestVault v;
  v.create("Existing");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto meta = note_meta("Title");
    c.change(meta);
    const Snapshot before = v.snapshot();
    auto saved = create_record(v.parts(), meta, "body\n");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, base::ErrorKind::invalid);
    ASSERT_FALSE(saved.error().problems.empty());
    if (!c.path_shape.empty()) {
      ASSERT_EQ(saved.error().problems.size(), 1u);
      // The path holds an id made during the call, so only its two ends can be compared: "a record
      // cannot be stored at records/myself/deeper/" in front and ".md: check its area" behind.
      EXPECT_THAT(saved.error().problems[0], StartsWith("a record cannot be stored at " + c.path_shape));
      EXPECT_THAT(saved.error().problems[0], EndsWith(".md: check its area"));
    } else {
      // The reader may report several problems for one record, so the expected one only has to be
      // among them.
      EXPECT_THAT(saved.error().problems, Contains(HasSubstr(c.problem_part)));
    }
    EXPECT_EQ(v.snapshot(), before);
  }
}

// ---- the unreadable vault ----

TEST(UnreadableVault, EveryChangeFailsWithNotOpenFirst) {
  TestVault v;
  // Saved while the vault still works, so that the calls below can use a real id with its matching
  // hash and fail for no reason but the unloaded vault.
  const SavedRecord saved = v.create("Kept");
  // With the vault file gone, opening the folder again leaves the vault unloaded, the state in
  // which every change below has to stop before its own checks.
  fs::remove(v.folder() / "vault.tar.age");
  v.open();
  ASSERT_FALSE(v.vault().is_loaded());

  // Each of these would meet another refusal first on a loaded vault
  // (unknown id, Guided level of an unreadable vault, not a picture).
  const std::string sha = saved.sha256;

  // The operations return different result types, so the lambda is generic. It turns a success
  // into "ok" and reads error() only after a failure, so an unexpected success shows up as a plain
  // text mismatch.
  auto code = [](auto result) { return result ? std::string("ok") : code_of(result.error()); };
  EXPECT_EQ(code(create_record(v.parts(), note_meta("New"), "b\n")), "notOpen");
  EXPECT_EQ(code(update_record(v.parts(), saved.id, sha, note_meta("New"), "b\n")), "notOpen");
  EXPECT_EQ(code(verify_record(v.parts(), "01J00000000000000000000000", sha)), "notOpen");
  EXPECT_EQ(code(supersede_record(v.parts(), saved.id, sha, note_meta("New"), "b\n")), "notOpen");
  EXPECT_EQ(code(remove_record(v.parts(), "01J00000000000000000000000", sha)), "notOpen");
  EXPECT_EQ(code(attach_picture(v.parts(), saved.id, sha, base::secure_copy("GIF89a..."))), "notOpen");
  EXPECT_EQ(code(detach_picture(v.parts(), saved.id, sha, "01J00000000000000000000000")), "notOpen");
  EXPECT_FALSE(fs::exists(v.folder() / "vault.tar.age"));  // nothing was written
}

// ---- open_for_edit and the baseSha ----

TEST(UpdateRecord, AStaleOrWronglyWrittenBaseShaChangesNothing) {
  TestVault v;
  const SavedRecord first = v.create("Passport");
  v.clock().set(at(31, 13));
  auto second = update_record(v.parts(), first.id, first.sha256, note_meta("Passport, renewed"), "b\n");
  ASSERT_TRUE(second);
  std::string upper = second->sha256;
  // toupper is defined only for values an unsigned char can hold (and EOF), hence the cast before
  // the call. The result is the same digest in other letters, which must still count as a
  // mismatch.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The base hash is compared as exact text. It is neither trimmed nor folded to lower case, and
  // leaving it blank does not switch the check off.
  const std::vector<std::pair<const char*, std::string>> bad_shas = {
      {"stale", first.sha256},
      {"upper-case", upper},
      {"empty", ""},
      {"with a trailing blank", second->sha256 + " "},
  };
  for (const auto& [name, sha] : bad_shas) {
    SCOPED_TRACE(name);
    const Snapshot before = v.snapshot();
    auto updated = update_record(v.parts(), first.id, sha, note_meta("Lost change"), "b\n");
    ASSERT_FALSE(updated);
    EXPECT_EQ(code_of(updated.error()), "recordChanged");
    EXPECT_TRUE(updated.error().message.params.empty());
    EXPECT_EQ(v.snapshot(), before);
    // Verify and remove apply the same hash check as update. For remove this also shows that the
    // vault's starting level permits deleting, since otherwise the level would be the refusal
    // reported.
    EXPECT_EQ(code_of(verify_record(v.parts(), first.id, sha).error()), "recordChanged");
    EXPECT_EQ(code_of(remove_record(v.parts(), first.id, sha).error()), "recordChanged");
    EXPECT_EQ(v.snapshot(), before);
  }
}

TEST(OpenForEdit, NamesMissingAndDuplicatedRecords) {
  TestVault v;
  const SavedRecord saved = v.create("Doctor");
  // The same id copied by hand into a second area folder.
  std::string copy = v.file(saved.source);
  // Both files have the same bytes, so the given hash fits either of them. The duplicate id is
  // still refused, because an edit could not tell which file it is meant for. The copy also still
  // declares its old area, but the duplicate is what gets reported.
  v.put_files({{"records/people/" + saved.id + ".md", copy}});
  auto several = open_for_edit(v.parts(), saved.id, saved.sha256);
  ASSERT_FALSE(several);
  EXPECT_EQ(code_of(several.error()), "severalFilesForId");
  EXPECT_EQ(base::error_text(several.error()),
            "Several files use the id " + saved.id + "; fix that by hand first.");
  EXPECT_EQ(code_of(update_record(v.parts(), saved.id, saved.sha256, note_meta("x"), "b").error()),
            "severalFilesForId");

  // The hash belongs to another record, yet the answer is about the unknown id: without a file
  // there is nothing to compare the hash with.
  auto missing = open_for_edit(v.parts(), "01J00000000000000000000000", saved.sha256);
  ASSERT_FALSE(missing);
  EXPECT_EQ(base::error_text(missing.error()), "No record with id 01J00000000000000000000000.");
}

TEST(OpenForEdit, TheDecryptedTextOfALoadedRecordCanBeWiped) {
  TestVault v;
  auto meta = note_meta("Secret title");
  meta["tags"] = {"one", "two"};
  // nlohmann turns a brace list into an object when each item is a pair that starts with a string.
  // The inner braces therefore give one map with an id, and the outer ones a list holding that
  // map.
  meta["links"] = {{{"id", "01JAAAAAAAAAAAAAAAAAAAAAAA"}}};
  auto saved = create_record(v.parts(), meta, "Secret body.\n");
  ASSERT_TRUE(saved) << base::error_text(saved.error());
  auto loaded = open_for_edit(v.parts(), saved->id, saved->sha256);
  ASSERT_TRUE(loaded);
  // The loaded bytes are the whole stored file, front matter included, and not only the body.
  EXPECT_EQ(base::as_text(loaded->bytes), v.file(saved->source));
  // Wiping goes down into nested lists and maps and blanks the strings while keeping the
  // structure: two tags stay two entries, and the link keeps its id key. The meta can still be
  // walked afterwards, but its text is gone.
  wipe_loaded_record(*loaded);
  EXPECT_TRUE(loaded->record.body.empty());
  EXPECT_EQ(loaded->record.meta["title"], "");
  EXPECT_EQ(loaded->record.meta["tags"], nlohmann::ordered_json::array({"", ""}));
  EXPECT_EQ(loaded->record.meta["links"][0]["id"], "");
  EXPECT_EQ(v.meta_of(saved->id)["title"], "Secret title");  // the index keeps its own copy
}

// ---- update ----

TEST(UpdateRecord, KeepsTheOldVersionAsAHistoryCopyWithOneMatchingAuditEntry) {
  TestVault v;
  const SavedRecord first = v.create("Insurance");
  const std::string old_bytes = v.file(first.source);
  // Counted before the update, so that the later comparison proves exactly one new entry. The
  // history copy does not get an entry of its own.
  const std::size_t entries_before = v.audit_entries().size();

  auto meta = note_meta("Insurance, new policy");
  meta["created"] = "2001-01-01";         // never kept
  meta["last_verified"] = "2025-12-24";   // kept as given
  meta["tags"] = nlohmann::ordered_json::array({"health"});
  auto saved = update_record(v.parts(), first.id, first.sha256, meta, "Policy 42.\n");
  ASSERT_TRUE(saved) << base::error_text(saved.error());
  EXPECT_EQ(saved->id, first.id);
  EXPECT_EQ(saved->source, first.source);
  EXPECT_EQ(saved->sha256, v.sha_of(first.source));

  // A history copy is named after the moment of the change, not after the date of the version it
  // holds: 2026-01-31 12:00:00 UTC becomes 20260131T120000Z.
  const std::string history = "history/" + first.id + "/20260131T120000Z.md";
  EXPECT_EQ(v.file(history), old_bytes);
  auto entries = v.audit_entries();
  ASSERT_EQ(entries.size(), entries_before + 1);
  const audit::Entry& e = entries.back();
  EXPECT_EQ(e.action, "update");
  EXPECT_EQ(e.id, first.id);
  EXPECT_EQ(e.source, first.source);
  EXPECT_EQ(e.before, first.sha256);
  // The hash in before is also the hash of the history copy, so an audit entry can be matched with
  // the file it names. This holds only while the old bytes are copied unchanged and not rendered
  // again.
  EXPECT_EQ(e.before, base::sha256_hex(base::as_bytes(v.file(history))));
  EXPECT_EQ(e.after, saved->sha256);
  EXPECT_EQ(e.history, history);

  auto stored = v.meta_of(first.id);
  // The creation date comes from the stored record and not from the caller, so an edit cannot
  // change a record's age.
  EXPECT_EQ(stored["created"], "2026-01-31");
  EXPECT_EQ(stored["last_verified"], "2025-12-24");
  EXPECT_EQ(stored["title"], "Insurance, new policy");
  // The index holds the new version, searchable by its new words.
  auto indexed = index::files_for_id(v.index(), first.id);
  ASSERT_EQ(indexed.size(), 1u);
  EXPECT_EQ(indexed[0]->record.sha256, saved->sha256);
  // The word comes from the new tags alone, which shows that tags feed the index and that the
  // update refreshed it.
  EXPECT_TRUE(indexed[0]->other_words.contains("health"));
}

TEST(UpdateRecord, ChainedUpdatesInOneSecondNumberTheirHistoryCopies) {
  TestVault v;
  SavedRecord saved = v.create("Car");
  for (int n = 1; n <= 3; ++n) {
    auto next = update_record(v.parts(), saved.id, saved.sha256, note_meta("Car " + std::to_string(n)), "b\n");
    ASSERT_TRUE(next);
    // Each update changes the file's hash, so the next one has to start from the result just
    // returned. With the first hash the second round would be refused as recordChanged.
    saved = *next;
  }
  // The clock stands still, so all three copies want the same name. The first gets it plain and
  // the later ones get -2 and -3. In the listing the plain name comes last because '-' sorts
  // before '.', so the order of names is not the order of age.
  EXPECT_THAT(vault::list_paths_under(v.loaded().files, "history/" + saved.id),
              ElementsAre("20260131T120000Z-2.md", "20260131T120000Z-3.md", "20260131T120000Z.md"));
}

// The path contains the area, so changing the area means writing a new file and dropping the old
// one. If the old one stayed, the id would have two files and later edits would be refused with
// severalFilesForId.
TEST(UpdateRecord, AnAreaMoveLeavesExactlyOneFile) {
  TestVault v;
  const SavedRecord first = v.create("Lawyer", "myself");
  auto moved = update_record(v.parts(), first.id, first.sha256, note_meta("Lawyer", "people"), "b\n");
  ASSERT_TRUE(moved) << base::error_text(moved.error());
  EXPECT_EQ(moved->source, "records/people/" + first.id + ".md");

  std::vector<std::string> files_of_id;
  // Searches the record folders of all areas for the id, so a leftover in the old area would show
  // up as a second path.
  for (const auto& path : vault::list_record_paths(v.loaded().files)) {
    if (path.text().find(first.id) != std::string::npos) files_of_id.push_back(path.text());
  }
  EXPECT_THAT(files_of_id, ElementsAre(moved->source));
  auto indexed = index::files_for_id(v.index(), first.id);
  ASSERT_EQ(indexed.size(), 1u);
  EXPECT_EQ(indexed[0]->record.source, moved->source);
  const audit::Entry e = v.audit_entries().back();
  EXPECT_EQ(e.source, moved->source);
  // History paths contain the id but no area, so copies from before and after a move lie in the
  // same folder.
  EXPECT_EQ(e.history, "history/" + first.id + "/20260131T120000Z.md");
}

TEST(UpdateRecord, RefusesARecordWithProblemsAndAnUnstorableArea) {
  TestVault v;
  const SavedRecord first = v.create("Bank");
  const Snapshot before = v.snapshot();

  auto bad_interval = note_meta("Bank");
  // Elsewhere in these tests a yearly interval is written P1Y; the plain word is refused.
  bad_interval["review_interval"] = "yearly";
  auto refused = update_record(v.parts(), first.id, first.sha256, bad_interval, "b\n");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, base::ErrorKind::invalid);
  EXPECT_THAT(refused.error().problems, Contains(HasSubstr("review_interval")));

  // An area of ".." would make the path records/../ plus the file name, which leaves the records
  // folder. It is refused as invalid input before anything is written.
  auto escaping = update_record(v.parts(), first.id, first.sha256, note_meta("Bank", ".."), "b\n");
  ASSERT_FALSE(escaping);
  EXPECT_EQ(escaping.error().kind, base::ErrorKind::invalid);
  // One comparison covers both refusals, since neither may leave a trace.
  EXPECT_EQ(v.snapshot(), before);
}

// The n-th write call (counted from 1) of the last operation whose path
// ends in `name`; 0 when there was none.
std::size_t nth_write_to(vault::FaultFileSystem& faults, std::string_view name) {
  // The first match wins. The caller resets the recorder just before the operation, so earlier
  // saves are not among the calls searched here.
  for (const vault::FsCall& call : faults.calls()) {
    if (call.op == vault::FsOp::write && call.path.filename().string().ends_with(name)) return call.nth;
  }
  return 0;
}

// Works in two passes: a successful update shows which write call fills the new vault file, then a
// second update of the same kind is made to fail at that call. This relies on both updates making
// the same sequence of writes.
TEST(UpdateRecord, AFailedSaveChangesNothingAndCanBeRepeated) {
  TestVault v(/*faults=*/true);
  SavedRecord saved = v.create("Pension");
  v.faults()->reset();
  auto first = update_record(v.parts(), saved.id, saved.sha256, note_meta("Pension 1"), "b\n");
  ASSERT_TRUE(first);
  const std::size_t nth = nth_write_to(*v.faults(), "vault.tar.age.new");
  // Zero means that no such write was seen. The test stops here, because the planned failure would
  // then have no call to hit.
  ASSERT_GT(nth, 0u);

  // The reset must come before fail_call: counting starts again at one, so the number found in the
  // first pass means the same write in the second.
  v.faults()->reset();
  v.faults()->fail_call(vault::FsOp::write, nth, std::make_error_code(std::errc::no_space_on_device));
  const Snapshot before = v.snapshot();
  auto failed = update_record(v.parts(), saved.id, first->sha256, note_meta("Pension 2"), "b\n");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, base::ErrorKind::io);
  EXPECT_EQ(v.snapshot(), before);

  // The same base hash is accepted again, which shows that the failed save left the record in
  // memory at its earlier version as well as on disk.
  auto again = update_record(v.parts(), saved.id, first->sha256, note_meta("Pension 2"), "b\n");
  ASSERT_TRUE(again) << base::error_text(again.error());
  EXPECT_EQ(v.meta_of(saved.id)["title"], "Pension 2");
}

// ---- verify ----

TEST(VerifyRecord, ChangesOnlyTheLastVerifiedLine) {
  TestVault v;
  const SavedRecord saved = v.create("Smoke alarm");
  const std::string old_text = v.file(saved.source);
  // From 31 January, 28 days lead to 28 February and the other 12 to 12 March, as 2026 is not a
  // leap year.
  v.clock().set(at(31) + days(40));  // 2026-03-12
  auto verified = verify_record(v.parts(), saved.id, saved.sha256);
  ASSERT_TRUE(verified) << base::error_text(verified.error());

  // The expected file is the old text with one line exchanged. Any other difference, such as
  // reordered keys or changed spacing, fails the test, so verify may not simply render the record
  // again.
  std::string expected = old_text;
  const std::string line = "last_verified: 2026-01-31\n";
  // Guards the replace below, which would throw if the line were not found.
  ASSERT_NE(expected.find(line), std::string::npos);
  expected.replace(expected.find(line), line.size(), "last_verified: 2026-03-12\n");
  EXPECT_EQ(v.file(saved.source), expected);
  EXPECT_EQ(verified->sha256, v.sha_of(saved.source));
  const audit::Entry e = v.audit_entries().back();
  EXPECT_EQ(e.action, "verify");
  EXPECT_EQ(e.before, saved.sha256);
  EXPECT_EQ(e.history, "history/" + saved.id + "/20260312T120000Z.md");
}

TEST(VerifyRecord, RendersAFileWithoutTheLineAndStoresRepairedText) {
  const std::string id = "01JAAAAAAAAAAAAAAAAAAAAAAA";
  const std::string path = "records/myself/" + id + ".md";
  // Here id stands before schema_version, the reverse of the rendered layout. The order therefore
  // tells whether verify edited the text in place or rendered the whole file.
  const std::string head = "---\nid: " + id +
                           "\nschema_version: 1\ntype: note\nstatement: fact\narea: myself\ntitle: Boiler\n"
                           "created: 2025-05-05\nreview_interval: P1Y\nvalid_from: unknown\nvalid_until: null\n"
                           "superseded_by: null\ndo_not_touch: false\n";
  struct Case {
    const char* name;
    std::string stored;
    std::function<void(const std::string& text)> check;
  };
  // The first case has no line to exchange, so the file is rendered in full: schema_version moves
  // to the front and an empty line appears before the body. The second has the line, so the key
  // order stays as it was, but each byte that is not valid UTF-8 becomes U+FFFD, the three bytes
  // EF BF BD.
  const std::vector<Case> cases = {
      {"no last_verified line: canonical layout", head + "---\nServiced.\n",
       [&](const std::string& text) {
         EXPECT_THAT(text, StartsWith("---\nschema_version: 1\nid: " + id + "\n"));
         EXPECT_THAT(text, HasSubstr("\nlast_verified: 2026-01-31\n"));
         EXPECT_THAT(text, EndsWith("---\n\nServiced.\n"));  // one empty line gained
       }},
      {"invalid UTF-8 in the body", head + "last_verified: null\n---\nBad \xC3 byte \xFF.\n",
       [&](const std::string& text) {
         EXPECT_EQ(text, head + "last_verified: 2026-01-31\n---\nBad \xEF\xBF\xBD byte \xEF\xBF\xBD.\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own vault, since both store their file under the same path.
    TestVault v;
    v.put_files({{path, c.stored}});
    // The base hash covers the file exactly as stored, broken bytes included. Hashing the repaired
    // text would not match.
    auto verified = verify_record(v.parts(), id, base::sha256_hex(base::as_bytes(c.stored)));
    ASSERT_TRUE(verified) << base::error_text(verified.error());
    c.check(v.file(path));
    EXPECT_TRUE(index::files_for_id(v.index(), id).at(0)->record.problems.empty());
  }
}

TEST(VerifyRecord, ARecordWithAProblemCannotBeVerified) {
  TestVault v;
  const std::string id = "01JAAAAAAAAAAAAAAAAAAAAAAA";
  const std::string text = "---\nschema_version: 1\nid: " + id +
                           "\ntype: note\nstatement: fact\narea: myself\ntitle: Boiler\ncreated: 2025-05-05\n"
                           "last_verified: null\nreview_interval: sometimes\nvalid_from: unknown\n"
                           "valid_until: null\nsuperseded_by: null\ndo_not_touch: false\n---\nx\n";
  // Put into the vault directly, because create refuses a record whose front matter has problems.
  v.put_files({{"records/myself/" + id + ".md", text}});
  const Snapshot before = v.snapshot();
  auto verified = verify_record(v.parts(), id, base::sha256_hex(base::as_bytes(text)));
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error().kind, base::ErrorKind::invalid);
  // The refusal passes on the problems that the index already holds for the file, in the same
  // order and wording.
  EXPECT_EQ(verified.error().problems, index::files_for_id(v.index(), id).at(0)->record.problems);
  EXPECT_EQ(v.snapshot(), before);
}

// ---- supersede ----

TEST(SupersedeRecord, FollowsTheDateRules) {
  struct Case {
    const char* name;
    std::optional<std::string> valid_from;  // none: the key is left out
    std::string new_from;
    std::string old_until;
  };
  // Only a complete day is taken over as valid_from. A month, a year, unknown or a missing key
  // falls back to today, 2026-01-31. The old record ends the day before the new one starts, so the
  // two never overlap: 2026-03-14 gives 2026-03-13, and 2026-01-01 crosses the year to 2025-12-31.
  const std::vector<Case> cases = {
      {"an exact day", "2026-03-14", "2026-03-14", "2026-03-13"},
      {"a month", "2026-03", "2026-01-31", "2026-01-30"},
      {"a year", "2027", "2026-01-31", "2026-01-30"},
      {"unknown", "unknown", "2026-01-31", "2026-01-30"},
      {"missing", std::nullopt, "2026-01-31", "2026-01-30"},
      {"the first of a year", "2026-01-01", "2026-01-01", "2025-12-31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh vault for each case, because a record that already has a replacement cannot be
    // superseded again.
    TestVault v;
    const SavedRecord old = v.create("Address");
    auto meta = note_meta("New address");
    if (c.valid_from) {
      meta["valid_from"] = *c.valid_from;
    } else {
      meta.erase("valid_from");
    }
    meta["supersedes"] = "01J00000000000000000000000";  // replaced
    meta["superseded_by"] = "01J00000000000000000000000";  // replaced
    auto made = supersede_record(v.parts(), old.id, old.sha256, meta, "Elm Street 3.\n");
    ASSERT_TRUE(made) << base::error_text(made.error());
    EXPECT_NE(made->id, old.id);
    EXPECT_EQ(made->sha256, v.sha_of(made->source));

    auto new_meta = v.meta_of(made->id);
    EXPECT_EQ(new_meta["valid_from"], c.new_from);
    // The two records point at each other: supersedes in the new one and superseded_by in the old
    // one. Both are set by the operation, so the caller cannot break the pair.
    EXPECT_EQ(new_meta["supersedes"], old.id);
    EXPECT_TRUE(new_meta["superseded_by"].is_null());
    auto old_meta = v.meta_of(old.id);
    EXPECT_EQ(old_meta["superseded_by"], made->id);
    EXPECT_EQ(old_meta["valid_until"], c.old_until);

    auto entries = v.audit_entries();
    // The sizes are unsigned, so with fewer than two entries the subtraction below would wrap
    // round to a huge index.
    ASSERT_GE(entries.size(), 2u);
    // One call writes two entries, first the create of the new record and then the change to the
    // old one, so the log never names a replacement before its creation.
    EXPECT_EQ(entries[entries.size() - 2].action, "create");
    EXPECT_EQ(entries[entries.size() - 2].id, made->id);
    EXPECT_EQ(entries.back().action, "superseded");
    EXPECT_EQ(entries.back().id, old.id);
    EXPECT_EQ(entries.back().before, old.sha256);
    EXPECT_EQ(entries.back().history, "history/" + old.id + "/20260131T120000Z.md");
  }
}

TEST(SupersedeRecord, ASecondSupersedeNamesTheFirstReplacement) {
  TestVault v;
  const SavedRecord old = v.create("Phone");
  auto first = supersede_record(v.parts(), old.id, old.sha256, note_meta("Phone 2"), "b\n");
  ASSERT_TRUE(first);
  // Superseding rewrote the old file with superseded_by and valid_until, so its first hash is out
  // of date. With that one the call would end in recordChanged and never reach the refusal tested
  // here.
  const std::string old_sha = v.sha_of(old.source);
  const Snapshot before = v.snapshot();
  auto second = supersede_record(v.parts(), old.id, old_sha, note_meta("Phone 3"), "b\n");
  ASSERT_FALSE(second);
  EXPECT_EQ(code_of(second.error()), "alreadyReplaced");
  EXPECT_EQ(base::error_text(second.error()), "This record was already replaced by " + first->id + ".");
  EXPECT_EQ(v.snapshot(), before);
}

TEST(SupersedeRecord, AnEmptyReplacementDoesNotRefuse) {
  TestVault v;
  const SavedRecord old = v.create("Gas meter");
  auto meta = v.meta_of(old.id);
  meta["superseded_by"] = "";
  const std::string text = records::render_record(schemas(), meta, "b\n");
  v.put_files({{old.source, text}});
  // The file was just replaced by hand, so its hash is read again; the one in old no longer fits.
  auto made = supersede_record(v.parts(), old.id, v.sha_of(old.source), note_meta("Gas meter 2"), "b\n");
  ASSERT_TRUE(made) << base::error_text(made.error());
  EXPECT_EQ(v.meta_of(old.id)["superseded_by"], made->id);
}

// ---- remove ----

TEST(RemoveRecord, OnlyStandardMayDelete) {
  for (const std::string level : {"simple", "guided"}) {
    SCOPED_TRACE(level);
    TestVault v;
    const SavedRecord saved = v.create("Keep me");
    // Set after the record is created and before the snapshot, so the level change itself is part
    // of the state compared.
    v.set_level(level);
    const Snapshot before = v.snapshot();
    // The unknown id gets the same answer as the real one: the level is checked before the record
    // is looked up.
    for (const std::string& id : {saved.id, std::string("01J00000000000000000000000")}) {
      auto removed = remove_record(v.parts(), id, saved.sha256);
      ASSERT_FALSE(removed);
      EXPECT_EQ(code_of(removed.error()), "deleteOnlyInStandard");
    }
    EXPECT_EQ(v.snapshot(), before);
  }
}

TEST(RemoveRecord, RecordsThatMentionItBlockTheRemoval) {
  struct Case {
    const char* name;
    std::function<void(records::FrontMatter&, const std::string& id)> mention;
    bool blocks;
  };
  // The first three cases put the id into the front matter, each through another key. The last
  // adds nothing there, and since every body below names the id, it shows that a mention in the
  // text alone does not block the removal.
  const std::vector<Case> cases = {
      {"links", [](auto& m, auto& id) { m["links"] = {{{"id", id}, {"rel", "see"}}}; }, true},
      {"supersedes", [](auto& m, auto& id) { m["supersedes"] = id; }, true},
      {"superseded_by", [](auto& m, auto& id) { m["superseded_by"] = id; }, true},
      {"only in the body", [](auto&, auto&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestVault v;
    const SavedRecord target = v.create("Will");
    auto meta = note_meta("Notary");
    c.mention(meta, target.id);
    auto other = create_record(v.parts(), meta, "See " + target.id + ".\n");
    ASSERT_TRUE(other) << base::error_text(other.error());
    EXPECT_EQ(records_pointing_to(v.index(), target.id).size(), c.blocks ? 1u : 0u);

    auto removed = remove_record(v.parts(), target.id, target.sha256);
    if (c.blocks) {
      ASSERT_FALSE(removed);
      EXPECT_EQ(code_of(removed.error()), "othersPointHere");
      // A blocking record is listed by its title with the id in brackets, so the user can find
      // what has to be changed first.
      EXPECT_THAT(removed.error().problems, ElementsAre("Notary (" + other->id + ")"));
      EXPECT_TRUE(v.has_file(target.source));
    } else {
      ASSERT_TRUE(removed) << base::error_text(removed.error());
      EXPECT_FALSE(v.has_file(target.source));
    }
  }
}

TEST(ValueMentionsId, LooksIntoListsAndMapValuesButNotKeys) {
  const std::string id = "01JAAAAAAAAAAAAAAAAAAAAAAA";
  // A string counts only when it equals the id as a whole, so a trailing blank is enough to miss.
  // Lists and maps are searched to any depth shown here, but an id used as a key is not a mention.
  const std::vector<std::pair<nlohmann::ordered_json, bool>> cases = {
      {id, true},
      {id + " ", false},
      {nlohmann::ordered_json::array({1, nlohmann::ordered_json::array({id})}), true},
      {{{"deep", {{"deeper", id}}}}, true},
      {{{id, "key only"}}, false},
      {nullptr, false},
      {true, false},
      {12, false},
  };
  // The value is printed on failure because the loop has no trace to name the case.
  for (const auto& [value, mentions] : cases) EXPECT_EQ(value_mentions_id(value, id), mentions) << value.dump();
}

// Reads the previous copy of the vault as a vault of its own.
std::vector<std::string> previous_copy_paths(TestVault& v) {
  const fs::path other = v.dir() / "previous";
  fs::create_directories(other);
  // The store looks for vault.tar.age in its folder, so the previous copy is placed under that
  // name in a folder of its own. The real vault is not touched.
  fs::copy_file(v.folder() / "vault.tar.age.bak", other / "vault.tar.age", fs::copy_options::overwrite_existing);
  auto store = vault::FolderStore::open(other, v.daily());
  // ASSERT macros work only in functions returning void, so the check is an EXPECT followed by a
  // return. The recorded failure matters, since an empty list would let the caller's loop pass
  // without checking anything.
  EXPECT_TRUE(store);
  if (!store) return {};
  auto loaded = (*store)->load();
  // The result has two layers: the load may fail, or it may succeed without a vault. Both are
  // tested before the content is reached.
  EXPECT_TRUE(loaded && *loaded);
  std::vector<std::string> paths;
  if (loaded && *loaded) {
    for (const auto& [path, bytes] : (**loaded).files) paths.push_back(path);
  }
  return paths;
}

TEST(RemoveRecord, TakesAwayEverythingOfTheRecordInOrderAndKeepsSharedPictures) {
  TestVault v;
  SavedRecord target = v.create("Old flat");
  const SavedRecord neighbour = v.create("New flat");

  // Pictures: one only the record lists, one that the neighbour lists too,
  // and one that only an older version of the record listed.
  std::vector<std::string> pics;
  for (int n = 0; n < 3; ++n) {
    // The clock moves on one second per picture, so the history copies get different times and
    // need no number suffix.
    v.clock().set(at(31, 12, 0, n + 1));
    // The same bytes are attached three times and still become three separate pictures with their
    // own names.
    auto added = attach_picture(v.parts(), target.id, target.sha256, base::secure_copy("\xFF\xD8\xFF\xE0 jpeg"));
    ASSERT_TRUE(added) << base::error_text(added.error());
    pics.push_back(added->file);
    // Attaching a picture rewrites the record to list it, so the hash changes and has to be
    // carried into the next call.
    target.sha256 = added->sha256;
  }
  auto shared_meta = v.meta_of(neighbour.id);
  shared_meta["files"] = {pics[1]};
  auto shared = update_record(v.parts(), neighbour.id, neighbour.sha256, shared_meta, "b\n");
  ASSERT_TRUE(shared);
  v.clock().set(at(31, 12, 0, 9));
  // The four history copies then list no picture, the first, the first two, and all three, while
  // the current record lists the first two. The third picture can thus be found only through the
  // last history copy.
  auto off = detach_picture(v.parts(), target.id, target.sha256, pics[2]);
  ASSERT_TRUE(off);
  target.sha256 = off->sha256;
  v.put_files({{"app/runs/" + target.id + ".json", "{}"}, {"app/runs/" + target.id + "/20260101T000000Z.json", "{}"}});

  std::vector<fs::path> encrypted;
  // The paths of the encrypted files are noted now, because the removal drops the entries they are
  // read from.
  for (const std::string& p : pics) encrypted.push_back(v.loaded().attachments.at(p).stored);
  const std::vector<std::string> history = vault::list_paths_under(v.loaded().files, "history/" + target.id);
  ASSERT_EQ(history.size(), 4u);  // three attaches and one detach

  auto removal = remove_record(v.parts(), target.id, target.sha256);
  ASSERT_TRUE(removal) << base::error_text(removal.error());
  // The order is part of the contract: the record, its history, the files in its runs folder, the
  // runs file, then the pictures. The second picture is missing from the list because the
  // neighbour still uses it.
  std::vector<std::string> expected = {target.source};
  for (const std::string& name : history) expected.push_back("history/" + target.id + "/" + name);
  expected.push_back("app/runs/" + target.id + "/20260101T000000Z.json");
  expected.push_back("app/runs/" + target.id + ".json");
  expected.push_back("files/" + pics[0] + ".jpg");  // the current version's picture first,
  expected.push_back("files/" + pics[2] + ".jpg");  // then the one only a history copy lists
  EXPECT_EQ(removal->id, target.id);
  EXPECT_EQ(removal->source, target.source);
  EXPECT_EQ(removal->removed, expected);
  EXPECT_TRUE(removal->not_removed.empty());
  // The JSON leaves out not_removed when nothing stayed behind, so readers must treat a missing
  // key as an empty list.
  EXPECT_EQ(to_json(*removal).dump(),
            nlohmann::ordered_json({{"id", target.id}, {"source", target.source}, {"removed", expected}}).dump());

  // The shared picture stays with its file; the others are gone.
  EXPECT_THAT(v.loaded().attachments, SizeIs(1));
  EXPECT_TRUE(v.loaded().attachments.contains(pics[1]));
  EXPECT_FALSE(fs::exists(encrypted[0]));
  EXPECT_TRUE(fs::exists(encrypted[1]));
  EXPECT_FALSE(fs::exists(encrypted[2]));
  EXPECT_THAT(list_pictures(v.parts(), neighbour.id), ElementsAre(pics[1]));

  EXPECT_TRUE(index::files_for_id(v.index(), target.id).empty());
  const audit::Entry e = v.audit_entries().back();
  EXPECT_EQ(e.action, "delete");
  EXPECT_EQ(e.id, target.id);
  EXPECT_EQ(e.source, target.source);
  EXPECT_EQ(e.before, target.sha256);

  // Neither the vault file nor its previous copy holds anything of it.
  for (const std::string& path : previous_copy_paths(v)) EXPECT_EQ(path.find(target.id), std::string::npos) << path;
  // Opening again reads the vault from disk, which proves that the removal was saved and not only
  // done in memory.
  v.open();
  EXPECT_TRUE(index::files_for_id(v.index(), target.id).empty());
  EXPECT_THAT(v.loaded().attachments, SizeIs(1));
}

TEST(RemoveRecord, AnAttachmentFileThatStaysIsReportedNotFailed) {
  TestVault v(/*faults=*/true);
  SavedRecord target = v.create("Receipt");
  auto added = attach_picture(v.parts(), target.id, target.sha256, base::secure_copy("\x89PNG\r\n\x1A\nIHDR"));
  ASSERT_TRUE(added) << base::error_text(added.error());
  v.faults()->reset();
  // After the reset, the first remove call is the one for the picture's encrypted file. The save
  // of the vault is not affected by this failure.
  v.faults()->fail_call(vault::FsOp::remove, 1, std::make_error_code(std::errc::permission_denied));

  auto removal = remove_record(v.parts(), target.id, added->sha256);
  ASSERT_TRUE(removal) << base::error_text(removal.error());
  const std::string entry = "files/" + added->file + ".png";
  // The entry appears in both lists on purpose: the picture is gone from the vault's contents, but
  // its file is still in the folder. A caller who reads only removed would miss the leftover.
  EXPECT_THAT(removal->removed, Contains(entry));
  EXPECT_THAT(removal->not_removed, ElementsAre(entry));
  EXPECT_EQ(to_json(*removal)["not_removed"], nlohmann::ordered_json::array({entry}));
  EXPECT_FALSE(v.has_file(target.source));
  EXPECT_TRUE(v.loaded().attachments.empty());
}

TEST(ResultJson, KeysComeInTheirOrder) {
  // The expected texts are compared character by character, so a changed key order fails here even
  // though the JSON would mean the same.
  const SavedRecord saved{"01JAAAAAAAAAAAAAAAAAAAAAAA", "records/myself/01JAAAAAAAAAAAAAAAAAAAAAAA.md",
                          std::string(64, 'a')};
  EXPECT_EQ(to_json(saved).dump(),
            R"({"id":"01JAAAAAAAAAAAAAAAAAAAAAAA","source":"records/myself/01JAAAAAAAAAAAAAAAAAAAAAAA.md","sha256":")" +
                std::string(64, 'a') + "\"}");
  const Removal removal{"X", "records/myself/X.md", {"records/myself/X.md", "files/Y.jpg"}, {"files/Y.jpg"}};
  EXPECT_EQ(to_json(removal).dump(),
            R"({"id":"X","source":"records/myself/X.md","removed":["records/myself/X.md","files/Y.jpg"],)"
            R"("not_removed":["files/Y.jpg"]})");
  // An empty removed list is still written as [], unlike not_removed, which disappears.
  EXPECT_EQ(to_json(Removal{"X", "s", {}, {}}).dump(), R"({"id":"X","source":"s","removed":[]})");
}

}  // namespace
}  // namespace quen::editing
