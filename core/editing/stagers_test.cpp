/*
 * Exercises the record stagers against an in-memory vault with a fixed clock. Each test fills the
 * fixture's loaded vault, opens a transaction over it, calls a stager and then inspects the staged
 * files and the audit entries read back through that transaction. Staged changes reach the loaded
 * vault when a test applies them, which the history test does to imitate separate commits. The
 * cases cover creation, numbered history names, a move, a refused path, and deletion with and
 * without related files.
 */
#include "core/editing/stagers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/audit/audit.h"
#include "core/base/error_messages.h"
#include "core/base/sha256.h"
#include "core/records/schema.h"
#include "core/records/timestamp.h"

namespace quen::editing {
namespace {

using base::ErrorKind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vault::Transaction;

const std::string kId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
const std::string kPic1 = "01BX5ZZKBKACTAV9WEVGEMMVR1";
const std::string kPic2 = "01BX5ZZKBKACTAV9WEVGEMMVR2";
const std::string kPic3 = "01BX5ZZKBKACTAV9WEVGEMMVR3";
// Built from kId while the file's globals are initialised, so it must stay below kId.
const std::string kPath = "records/people/" + kId + ".md";

// The set is built on the first call and then shared by the tests.
const records::SchemaSet& schemas() {
  static const records::SchemaSet set = records::build_schema_set();
  return set;
}

records::Timestamp at(int h, int m, int s, int ms = 0) {
  using namespace std::chrono;
  return sys_days(year(2026) / January / 31) + hours(h) + minutes(m) + seconds(s) + milliseconds(ms);
}

std::string text_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// `files_yaml` goes in directly before the closing "---", so it must be empty or end with a
// newline; otherwise the front matter would not be closed on a line of its own.
std::string record_text(std::string_view title, std::string_view files_yaml) {
  return "---\nschema_version: 1\nid: " + kId +
         "\ntype: person\nstatement: fact\narea: people\ntitle: " + std::string(title) +
         "\ncreated: 2025-01-02\nlast_verified: null\nreview_interval: P1Y\nvalid_from: unknown\n"
         "valid_until: null\nsuperseded_by: null\ndo_not_touch: false\nrelationship: sister\n" +
         std::string(files_yaml) + "---\nBody.\n";
}

// `loaded` plays the saved vault. A transaction reads through to its files and attachments, while
// its own changes stay in `tx.staged`.
struct Stagers : ::testing::Test {
  vault::LoadedVault loaded;
  // The 400 milliseconds are there to be dropped: the expected stamp is 20260131T120000Z.
  base::FixedClock clock{at(12, 0, 0, 400)};

  // The path is dereferenced unchecked, so it must be a valid vault path.
  void put(std::string_view path, std::string_view text) {
    loaded.files.put(*vault::vault_path(path), base::secure_copy(text));
  }
  // Registers the attachment under its id without putting any file into `loaded.files`. The
  // files/<id>.jpg path given here is what a deletion later reports as taken.
  void attach(const std::string& id) {
    loaded.attachments.emplace(id, vault::AttachmentFile{id, *vault::vault_path("files/" + id + ".jpg"),
                                                         "/data/files/" + id + ".tar.age"});
  }
  // Reads from the loaded vault, not from a transaction, so staged but unapplied changes do not
  // show. The file must exist and parse, since both results are dereferenced unchecked.
  LoadedRecord load(std::string_view path) {
    const base::SecureBytes& bytes = *loaded.files.find(path);
    return LoadedRecord{*records::parse_record(schemas(), path, bytes), bytes};
  }
  // Gives the entries of the log as the transaction sees it, oldest first, including those applied
  // earlier; back() is therefore the newest. Without a log the list is empty.
  std::vector<audit::Entry> staged_entries(const Transaction& tx) {
    std::vector<audit::Entry> entries;
    auto log = vault::read_staged(tx, audit::kLogPath);
    if (!log) return entries;
    std::string text = text_of(*log);
    std::size_t start = 0;
    // Each entry ends with a newline, so text after the last newline would be left out.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      entries.push_back(*audit::parse_entry_line(std::string_view(text).substr(start, end - start)));
    }
    return entries;
  }
};

TEST_F(Stagers, NewRecordStagesItsFileAndCreateEntry) {
  put("VAULT.md", "m");
  Transaction tx(loaded.files, loaded.attachments);
  const std::string bytes = record_text("Ana", "");
  auto saved = stage_new_record(tx, clock, NewRecordFile{kId, *vault::vault_path(kPath), base::secure_copy(bytes)});
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, (SavedRecord{kId, kPath, base::sha256_hex(bytes)}));
  // Read through the transaction, because nothing has been applied to `loaded` yet.
  EXPECT_EQ(text_of(*vault::read_staged(tx, kPath)), bytes);
  auto entries = staged_entries(tx);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "create");
  EXPECT_EQ(entries[0].id, kId);
  EXPECT_EQ(entries[0].source, kPath);
  // A new record has no previous bytes, so the entry carries no `before`.
  EXPECT_EQ(entries[0].before, std::nullopt);
  EXPECT_EQ(entries[0].after, base::sha256_hex(bytes));
}

TEST_F(Stagers, HistoryCopiesWithinOneSecondGetNumberedNames) {
  put(kPath, record_text("v0", ""));
  const std::string h = "history/" + kId + "/";
  std::vector<std::string> names;
  // Two changes committed one after the other, a third and a fourth staged in
  // one transaction, all in the same second; then one a second later.
  for (int round = 0; round < 2; ++round) {
    Transaction tx(loaded.files, loaded.attachments);
    auto saved = stage_record_change(tx, clock, load(kPath), kPath, base::as_bytes(record_text("v", "")), "update");
    ASSERT_TRUE(saved);
    names.push_back(*staged_entries(tx).back().history);
    // Applying makes the first copy part of the loaded vault, so in round two the plain name is
    // taken by a saved file and "-2" is chosen.
    vault::apply_staged_changes(loaded.files, std::move(tx.staged));
  }
  {
    Transaction tx(loaded.files, loaded.attachments);
    for (int i = 0; i < 2; ++i) {
      // Here the third name is taken by a change still staged in the same transaction, which leads
      // to "-4". load(kPath) gives the same bytes both times, as the first write is not applied
      // yet.
      ASSERT_TRUE(stage_record_change(tx, clock, load(kPath), kPath, base::as_bytes(record_text("w", "")), "verify"));
      names.push_back(*staged_entries(tx).back().history);
    }
    vault::apply_staged_changes(loaded.files, std::move(tx.staged));
  }
  // In a new second the plain name is free again, so numbering starts over without a suffix.
  clock.set(at(12, 0, 1));
  EXPECT_EQ(history_copy_path(Transaction(loaded.files, loaded.attachments), clock, kId), h + "20260131T120001Z.md");
  EXPECT_THAT(names, ElementsAre(h + "20260131T120000Z.md", h + "20260131T120000Z-2.md", h + "20260131T120000Z-3.md",
                                 h + "20260131T120000Z-4.md"));
  // The oldest copy holds the text from before the first change, which shows that later changes
  // did not overwrite it.
  EXPECT_EQ(text_of(*loaded.files.find(h + "20260131T120000Z.md")), record_text("v0", ""));
}

TEST_F(Stagers, AMoveToAnotherAreaRemovesTheOldFileInOneEntry) {
  put(kPath, record_text("Ana", ""));
  const std::string new_path = "records/legacy/" + kId + ".md";
  const std::string new_bytes = record_text("Ana", "");
  Transaction tx(loaded.files, loaded.attachments);
  LoadedRecord record = load(kPath);
  auto saved = stage_record_change(tx, clock, record, new_path, base::as_bytes(new_bytes), "update");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->source, new_path);
  const std::string history = "history/" + kId + "/20260131T120000Z.md";
  std::vector<std::string> staged;
  // Marks a write with "+" and a removal with "-". The staged changes come in path order, so
  // records/legacy precedes records/people whatever order they were staged in.
  for (const auto& [path, change] : tx.staged) staged.push_back(path + (change.is_removal() ? " -" : " +"));
  EXPECT_THAT(staged, ElementsAre("audit/log.jsonl +", history + " +", new_path + " +", kPath + " -"));
  auto entries = staged_entries(tx);
  // A move is logged as one change under the new path, not as a deletion plus a creation.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "update");
  EXPECT_EQ(entries[0].source, new_path);
  EXPECT_EQ(entries[0].before, base::sha256_hex(record.bytes));
  EXPECT_EQ(entries[0].after, base::sha256_hex(new_bytes));
  EXPECT_EQ(entries[0].history, history);
}

TEST_F(Stagers, ANewPathOutsideTheVaultIsAProblemOfTheRecord) {
  put(kPath, record_text("Ana", ""));
  Transaction tx(loaded.files, loaded.attachments);
  auto saved = stage_record_change(tx, clock, load(kPath), "records/../" + kId + ".md",
                                   base::as_bytes(record_text("x", "")), "update");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, ErrorKind::invalid);
  EXPECT_THAT(saved.error().problems,
              ElementsAre("a record cannot be stored at records/../" + kId + ".md: check its area"));
}

TEST_F(Stagers, DeletionTakesEveryFileOfTheRecordAndItsPictures) {
  const std::string h = "history/" + kId + "/";
  const std::string runs = "app/runs/" + kId;
  // kPic1 is listed here and in the first history copy, yet must be detached once.
  put(kPath, record_text("now", "files:\n- " + kPic1 + "\n"));
  put(h + "20260101T000000Z.md", record_text("old", "files:\n- " + kPic1 + "\n- " + kPic2 + "\n"));
  // The 5 checks that an item that is not a string is passed over. kPic3 is named by this copy
  // alone, but is passed as kept below and so must stay attached.
  put(h + "20260102T000000Z-2.md", record_text("older", "files:\n- 5\n- " + kPic3 + "\n"));
  // Cannot be parsed as a record, and must be removed all the same.
  put(h + "odd name (copy).md", "not even a record");
  put(h + "sub/deeper.md", "x");
  put(runs + "/weird name.json", "{}");
  put(runs + "/20260101T000000Z.json", "{}");
  put(runs + ".json", "{}");
  // This id differs from kId in its last character, W instead of V, so a removal that matched too
  // loosely would show up here.
  put("records/people/01ARZ3NDEKTSV4RRFFQ69G5FAW.md", "another record stays");
  put("history/01ARZ3NDEKTSV4RRFFQ69G5FAW/20260101T000000Z.md", "its history stays");
  for (const auto& id : {kPic1, kPic2, kPic3}) attach(id);

  Transaction tx(loaded.files, loaded.attachments);
  LoadedRecord record = load(kPath);
  auto taken = stage_record_deletion(tx, schemas(), clock, record, kPath, {records::FieldValue(kPic3)});
  ASSERT_TRUE(taken) << base::error_text(taken.error());
  // Within each folder the files come in path order, digits before letters; the pictures follow in
  // the order they were gathered, current version first.
  EXPECT_THAT(*taken, ElementsAre(kPath, h + "20260101T000000Z.md", h + "20260102T000000Z-2.md",
                                  h + "odd name (copy).md", h + "sub/deeper.md", runs + "/20260101T000000Z.json",
                                  runs + "/weird name.json", runs + ".json", "files/" + kPic1 + ".jpg",
                                  "files/" + kPic2 + ".jpg"));
  EXPECT_THAT(tx.detached, ElementsAre(kPic1, kPic2));
  EXPECT_TRUE(tx.replace_previous_copy);
  for (const auto& path : *taken) {
    // Detached attachments are reported by their files/ path but are tracked in `tx.detached`, so
    // reading them as staged files would prove nothing.
    if (!path.starts_with("files/")) {
      EXPECT_FALSE(vault::read_staged(tx, path)) << path;
    }
  }
  EXPECT_TRUE(vault::read_staged(tx, "history/01ARZ3NDEKTSV4RRFFQ69G5FAW/20260101T000000Z.md"));
  EXPECT_TRUE(vault::read_staged(tx, "records/people/01ARZ3NDEKTSV4RRFFQ69G5FAW.md"));

  auto entries = staged_entries(tx);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "delete");
  EXPECT_EQ(entries[0].id, kId);
  EXPECT_EQ(entries[0].source, kPath);
  EXPECT_EQ(entries[0].before, base::sha256_hex(record.bytes));
  EXPECT_EQ(entries[0].after, std::nullopt);
}

TEST_F(Stagers, DeletionOfARecordWithoutHistoryOrPictures) {
  // A `files` value that is not a list still parses, and counts as having no pictures.
  put(kPath, record_text("alone", "files: not-a-list\n"));
  Transaction tx(loaded.files, loaded.attachments);
  auto taken = stage_record_deletion(tx, schemas(), clock, load(kPath), kPath, {});
  ASSERT_TRUE(taken);
  // The absent history folder, runs folder and run file add nothing to the result and cause no
  // error.
  EXPECT_THAT(*taken, ElementsAre(kPath));
  EXPECT_THAT(tx.detached, IsEmpty());
}

}  // namespace
}  // namespace quen::editing
