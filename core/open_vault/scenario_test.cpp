// The core as a user lives it, end to end on a real data folder: set up,
// write one record of each type, edit, verify, supersede, add and take off
// pictures, change the daily code, lock, open again with the PAPER code and
// check everything; then open the folder with the age and tar tools alone.
#include <gtest/gtest.h>

#include <map>

#include "core/audit/audit.h"
#include "core/base/error_messages.h"
#include "core/base/sha256.h"
#include "core/base/test_support.h"
#include "core/editing/editing.h"
#include "core/open_vault/open_vault.h"
#include "core/editing/pictures.h"
#include "core/records/record_types.h"
#include "core/records/timestamp.h"
#include "core/setup/vault_folder.h"
#include "core/vault/folder_store.h"

namespace quen::open_vault {
namespace {

using namespace editing;

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test_support::run_capture;
using test_support::shell_quote;

// A record of the type with what its schema requires (id, created and
// last_verified are set by create_record).
Json sample_meta(const std::string& type) {
  static const std::map<std::string, std::pair<std::string, std::string>> own = {
      {"note", {"myself", "{}"}},
      {"decision", {"myself", R"({"statement": "decision", "decided": "2025-03"})"}},
      {"wish", {"wishes", R"({"statement": "decision", "stated": "2024-11-02", "applies_when": ["death"], "action": "notify"})"}},
      {"person", {"people", R"({"relationship": "sister"})"}},
      {"project", {"projects", R"({"status": "active"})"}},
      {"account", {"accounts", R"({"provider": "Bank", "credential_location": "the red notebook", "recovery_method": "branch visit"})"}},
      {"infrastructure", {"infrastructure", R"({"kind": "server"})"}},
      {"document", {"documents", R"({"kind": "legal", "physical_location": "top drawer"})"}},
      {"obligation", {"obligations", R"({"due": "2026-09-24", "recurrence": null, "consequence": "a fine"})"}},
      {"procedure", {"procedures", R"({"kind": "routine", "destructive": false})"}},
      {"about-me", {"myself", R"({"section": "identity"})"}},
      {"event", {"legacy", R"({"statement": "historical", "date": "1998"})"}},
  };
  const auto& [area, extra] = own.at(type);
  Json m = Json::parse(R"({"type": "note", "statement": "fact", "title": "A record", "review_interval": "P1Y",
      "valid_from": "unknown", "valid_until": null, "do_not_touch": false})");
  m["type"] = type;
  m["area"] = area;
  m["title"] = "The " + type + " record";
  const Json fields = Json::parse(extra);
  for (const auto& [k, v] : fields.items()) m[k] = v;
  return m;
}

base::SecureBytes png(std::uint8_t fill, std::size_t size) {
  base::SecureBytes b = base::secure_copy(std::string_view("\x89PNG\r\n\x1a\n", 8));
  b.resize(size, fill);
  return b;
}

class Scenario : public ::testing::Test {
 protected:
  void advance(int seconds) { clock_->set(clock_->now() + std::chrono::seconds(seconds)); }
  index::MutableBorrowedVault parts() { return open_->borrow(); }
  void open_with(const codes::CodeKey& key) {
    auto store = vault::FolderStore::open(folder_, key);
    ASSERT_TRUE(store) << base::error_text(store.error());
    auto opened = OpenVault::open(std::move(*store), clock_);
    ASSERT_TRUE(opened);
    open_.emplace(std::move(*opened));
    ASSERT_TRUE(open_->vault.is_loaded()) << open_->vault.reason;
  }
  std::string file(const std::string& path) {
    const base::SecureBytes* b = open_->vault.loaded->files.find(path);
    return b ? std::string(base::as_text(*b)) : std::string();
  }

  test_support::TempDir temp_{"quen-scenario"};
  fs::path folder_ = temp_.path / "data";
  codes::CodeKey daily_ = codes::new_code();
  codes::CodeKey paper_ = codes::new_code();
  std::shared_ptr<base::FixedClock> clock_ =
      std::make_shared<base::FixedClock>(*records::parse_rfc3339("2026-03-01T09:00:00Z"));
  std::optional<OpenVault> open_;
};

TEST_F(Scenario, ALifeInRecords) {
  ASSERT_TRUE(setup::create_vault_folder(folder_, daily_, paper_));
  open_with(daily_);

  // One record of each type.
  std::map<std::string, SavedRecord> saved;
  for (auto type : records::kRecordTypes) {
    advance(1);
    auto r = create_record(parts(), sample_meta(std::string(type)), "About the " + std::string(type) + ".\n");
    ASSERT_TRUE(r) << type << ": " << base::error_text(r.error());
    saved.emplace(std::string(type), *r);
  }
  ASSERT_EQ(open_->status().records, 12u);

  // Edit the note, verify the account, supersede the wish.
  advance(60);
  // The page edits the front matter as it read it.
  Json note = index::find_record(open_->index, saved["note"].id)->record.meta;
  note["title"] = "The note, rewritten";
  auto edited = update_record(parts(), saved["note"].id, saved["note"].sha256, note, "Now longer.\n");
  ASSERT_TRUE(edited) << ::testing::PrintToString(edited.error().problems);
  advance(60);
  ASSERT_TRUE(verify_record(parts(), saved["account"].id, saved["account"].sha256));
  advance(86400);
  Json newer_wish = index::find_record(open_->index, saved["wish"].id)->record.meta;
  newer_wish["title"] = "The wish, as it stands now";
  auto superseding = supersede_record(parts(), saved["wish"].id, saved["wish"].sha256, newer_wish, "Changed my mind.\n");
  ASSERT_TRUE(superseding) << base::error_text(superseding.error());

  // Two pictures on the person; take the first off again.
  const base::SecureBytes first = png(0x11, 5000), second = png(0x22, 70000);
  advance(60);
  auto p1 = attach_picture(parts(), saved["person"].id, saved["person"].sha256, first);
  ASSERT_TRUE(p1) << base::error_text(p1.error());
  advance(60);
  auto p2 = attach_picture(parts(), saved["person"].id, p1->sha256, second);
  ASSERT_TRUE(p2) << base::error_text(p2.error());
  EXPECT_EQ(list_pictures(parts(), saved["person"].id), (std::vector<std::string>{p1->file, p2->file}));
  advance(60);
  auto off = detach_picture(parts(), saved["person"].id, p2->sha256, p1->file);
  ASSERT_TRUE(off) << base::error_text(off.error());

  // A new daily code, in its two steps.
  advance(60);
  codes::CodeKey new_daily = codes::new_code();
  ASSERT_TRUE(open_->begin_daily_code_change(codes::code_recipient(new_daily)));
  ASSERT_TRUE(open_->finish_daily_code_change(codes::CodeKey(new_daily.bytes())));

  // What the vault holds before locking, to compare after.
  std::map<std::string, std::string> before;
  for (const auto& [path, bytes] : open_->vault.loaded->files) before[path] = std::string(base::as_text(bytes));
  const std::size_t records_before = open_->status().records;
  open_.reset();  // lock: the session drops the open vault and its key

  // The old daily code no longer opens the folder; the PAPER code does.
  {
    auto store = vault::FolderStore::open(folder_, daily_);
    ASSERT_TRUE(store);
    auto old = OpenVault::open(std::move(*store), clock_);
    ASSERT_FALSE(old);
    EXPECT_EQ(old.error().kind, base::ErrorKind::wrong_code);
  }
  open_with(paper_);
  EXPECT_EQ(open_->status().records, records_before);
  EXPECT_EQ(records_before, 13u);
  std::map<std::string, std::string> after;
  for (const auto& [path, bytes] : open_->vault.loaded->files) after[path] = std::string(base::as_text(bytes));
  EXPECT_EQ(after, before);

  // Every record reads without problems, with the texts it was given.
  for (const auto& entry : open_->index.entries()) {
    EXPECT_TRUE(entry.record.problems.empty()) << entry.record.source << ": " << entry.record.problems.front();
  }
  EXPECT_EQ(index::find_record(open_->index, saved["note"].id)->record.meta["title"], "The note, rewritten");
  EXPECT_NE(file(saved["wish"].source).find("superseded_by: " + superseding->id), std::string::npos);
  EXPECT_NE(file(superseding->source).find("supersedes: " + saved["wish"].id), std::string::npos);

  // Versions: the note's first text is kept as its history copy.
  const std::string note_history = "history/" + saved["note"].id + "/";
  std::size_t copies = 0;
  for (const auto& [path, text] : after) {
    if (path.rfind(note_history, 0) == 0) {
      ++copies;
      EXPECT_NE(text.find("The note record"), std::string::npos);
    }
  }
  EXPECT_EQ(copies, 1u);

  // Pictures: the second is on the record; the first stays stored.
  EXPECT_EQ(list_pictures(parts(), saved["person"].id), std::vector<std::string>{p2->file});
  auto photo = read_photo(parts(), saved["person"].id);
  ASSERT_TRUE(photo && photo->has_value());
  EXPECT_EQ((*photo)->bytes, second);
  EXPECT_EQ((*photo)->mime, "image/png");
  EXPECT_EQ(vault::list_attachment_files(open_->vault).size(), 2u);

  // The audit log: every change in order, chained line to line.
  auto entries = audit::read_audit_entries(open_->vault.loaded_state());
  ASSERT_TRUE(entries);
  std::vector<std::string> actions;
  for (const auto& e : *entries) actions.push_back(e.action);
  std::vector<std::string> want(12, "create");
  for (const char* a : {"update", "verify", "create", "superseded", "add-file", "attach", "add-file", "attach",
                        "detach", "new-daily-code", "new-daily-code"})
    want.push_back(a);
  EXPECT_EQ(actions, want);
  const std::string log = after.at("audit/log.jsonl");
  std::string prev(64, '0');
  std::size_t start = 0, line_no = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    std::string line = log.substr(start, end - start);
    EXPECT_EQ((*entries)[line_no].prev, prev) << line_no;
    prev = base::sha256_hex(line);
    ++line_no;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  EXPECT_EQ(line_no, entries->size());
  open_.reset();

  // Last, the folder with the tools alone, as the READ-ME-FIRST page says.
  const fs::path key = temp_.path / "paper-code.txt";
  test_support::write_text(key, std::string(base::as_text(codes::code_text(paper_))) + "\n");
  const fs::path out = temp_.path / "opened";
  fs::create_directories(out);
  auto [rc, text] = run_capture("age -d -i " + shell_quote(key.string()) + " " +
                                shell_quote((folder_ / "vault.tar.age").string()) + " | tar -xf - -C " +
                                shell_quote(out.string()));
  ASSERT_EQ(rc, 0) << text;
  for (const auto& [path, bytes] : after) EXPECT_EQ(test_support::read_text(out / path), bytes) << path;
  std::size_t pictures = 0;
  for (const auto& e : fs::directory_iterator(folder_ / "files")) {
    auto [prc, ptext] = run_capture("age -d -i " + shell_quote(key.string()) + " " + shell_quote(e.path().string()) +
                                    " | tar -xf - -C " + shell_quote(out.string()));
    ASSERT_EQ(prc, 0) << ptext;
    ++pictures;
  }
  EXPECT_EQ(pictures, 2u);
  EXPECT_EQ(base::as_bytes(test_support::read_text(out / ("files/" + p2->file + ".png"))).size(), second.size());
  EXPECT_EQ(test_support::read_text(out / ("files/" + p2->file + ".png")), std::string(base::as_text(second)));
  EXPECT_EQ(test_support::read_text(out / ("files/" + p1->file + ".png")), std::string(base::as_text(first)));
}

}  // namespace
}  // namespace quen::open_vault
