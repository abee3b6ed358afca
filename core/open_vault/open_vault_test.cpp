// Opening a data folder into an OpenVault, its status, the return to the
// previous copy, and the settings and timeline passages.
#include "core/base/error_messages.h"
#include "core/open_vault/open_vault.h"

#include <gtest/gtest.h>

#include "core/base/sha256.h"
#include "core/open_vault/open_vault_test_util.h"

namespace quen::open_vault {
namespace {

using namespace test;
using base::ErrorKind;

// Tests that add both records save A first and B second, so the presence of B tells a later state
// from an earlier one.
const std::string kIdA = "01HZY0000000000000000000A1";
const std::string kIdB = "01HZY0000000000000000000B2";

// Needs a loaded vault, since `loaded` is dereferenced unchecked. The view points into the file
// map, so a caller that goes on to change the vault should copy it first; a vault without a log
// gives an empty view.
std::string_view log_of(const OpenVault& open) {
  const auto* bytes = open.vault.loaded->files.find(audit::kLogPath);
  return bytes ? base::as_text(*bytes) : std::string_view();
}

// Trailing newlines go first, or the search would stop at the final one and return an empty line.
// For "a\nb\n" the text becomes "a\nb", the cut is at 1 and the result is "b". Text without a
// newline comes back whole.
std::string last_line(std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  auto cut = text.rfind('\n');
  return std::string(cut == std::string_view::npos ? text : text.substr(cut + 1));
}

// One file of a vault file as the outside tools read it with `code`.
std::string tool_read(const DataFolder& data, const TestCode& code, const fs::path& vault_file,
                      std::string_view entry) {
  const fs::path out = data.dir.path / "tool-out";
  // The decrypted archive passes through a pipe, so only the one requested entry is written to
  // disk. Each path is quoted for the shell because the folder names are not under the test's
  // control.
  const std::string command = "age -d -i " + shell_quote(code.identity.string()) + " " +
                              shell_quote(vault_file.string()) + " | tar -xO -f - " + shell_quote(std::string(entry)) +
                              " >" + shell_quote(out.string());
  // ASSERT macros return without a value and so cannot be used in a function that returns a
  // string. The command is added to the message so that a failure can be repeated by hand.
  EXPECT_EQ(codes::testing::run(command), 0) << command;
  std::string text = read_text(out);
  fs::remove(out);
  return text;
}

TEST(OpenVaultOpened, KeepsTheFractionDigitsThatAreNeeded) {
  struct Case {
    const char* now;
    const char* opened;
  };
  // Fractions are kept in groups of three digits and empty trailing groups are dropped: .5 becomes
  // .500, .120000 becomes .120, but .123400 keeps six digits because its second group is 400. The
  // last row also moves 13:00 at +01:00 to 12:00 UTC.
  const Case cases[] = {
      {"2026-01-31T12:00:00Z", "2026-01-31T12:00:00Z"},
      {"2026-01-31T12:00:00.125Z", "2026-01-31T12:00:00.125Z"},
      {"2026-01-31T12:00:00.5Z", "2026-01-31T12:00:00.500Z"},
      {"2026-01-31T12:00:00.120000Z", "2026-01-31T12:00:00.120Z"},
      {"2026-01-31T12:00:00.000001Z", "2026-01-31T12:00:00.000001Z"},
      {"2026-01-31T12:00:00.123400Z", "2026-01-31T12:00:00.123400Z"},
      {"2026-01-31T12:00:00.000000001Z", "2026-01-31T12:00:00.000000001Z"},
      {"2026-01-31T12:00:00.123456789Z", "2026-01-31T12:00:00.123456789Z"},
      {"2026-01-31T13:00:00.25+01:00", "2026-01-31T12:00:00.250Z"},
  };
  DataFolder data;
  for (const Case& c : cases) {
    // The clock must be set before opening, which is when the time is read. Each pass ends its
    // session at the closing brace, which frees the folder for the next row.
    data.clock->set(at(c.now));
    auto open = data.open(data.daily);
    ASSERT_TRUE(open) << c.now;
    EXPECT_EQ(open->opened, c.opened) << c.now;
    EXPECT_EQ(open->status().last_reconcile, c.opened) << c.now;
  }
}

TEST(OpenVaultStatus, CountsTheRecordsOfALoadedVault) {
  DataFolder data;
  {
    // The inner scope ends this session and releases the folder lock. The second opening can then
    // succeed, and its count comes from the saved file rather than from this index.
    auto open = data.open(data.daily);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->status(), (VaultStatus{true, 0, "2026-01-31T12:00:00Z", std::nullopt}));
    add_record(*open, kIdA, "Garden");
    add_record(*open, kIdB, "House");
  }
  data.clock->set(at("2026-02-01T08:30:00.750Z"));
  // The PAPER code opens what a session with the daily code saved, so both saves were encrypted to
  // both codes.
  auto open = data.open(data.paper);
  ASSERT_TRUE(open);
  const VaultStatus status = open->status();
  EXPECT_EQ(status, (VaultStatus{true, 2, "2026-02-01T08:30:00.750Z", std::nullopt}));
  // The comparison is on the exact text, which fixes the key order and shows that "damage" is left
  // out rather than written as null.
  EXPECT_EQ(nlohmann::ordered_json(status).dump(),
            R"({"unlocked":true,"records":2,"lastReconcile":"2026-02-01T08:30:00.750Z"})");
}

// A session opened with the PAPER code exports and reads the archive back
// with that code; the export is in the audit log and the index unchanged.
TEST(OpenVaultExport, WritesTodaysArchiveAndRecordsIt) {
  DataFolder data;
  auto open = data.open(data.paper);
  ASSERT_TRUE(open);
  add_record(*open, kIdA, "Garden");
  const fs::path out = data.dir.path / "archives";
  auto exported = open->export_archive(out);
  ASSERT_TRUE(exported) << base::error_text(exported.error());
  // The date in the file name is the clock's day, which this test leaves at the fixture's
  // 2026-01-31.
  EXPECT_EQ(*exported, (exchange::ExportedArchive{out.string(), {"vault-2026-01-31.tar.age"}}));
  // The session runs on the PAPER code, yet the archive opens with the daily one: it is encrypted
  // to the vault's recipients, not just to the code in use.
  EXPECT_TRUE(data.opens(data.daily, out / "vault-2026-01-31.tar.age"));
  EXPECT_EQ(open->status().records, 1u);
  const auto* log = open->vault.loaded->files.find("audit/log.jsonl");
  // A fatal check, because the next line dereferences the pointer.
  ASSERT_NE(log, nullptr);
  EXPECT_NE(std::string(base::as_text(*log)).find("\"action\":\"export\""), std::string::npos);
}

TEST(OpenVaultStatus, AMissingVaultFileOpensUnreadable) {
  DataFolder data;
  fs::remove(data.vault_file());
  // Taken before opening, so that the last check can show the whole session left this file alone.
  const auto before = codes::testing::read_bytes(data.folder / "READ-ME-FIRST.txt");
  auto open = data.open(data.daily);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->status(), (VaultStatus{false, 0, "2026-01-31T12:00:00Z", "vault.tar.age is missing"}));
  EXPECT_EQ(nlohmann::ordered_json(open->status()).dump(),
            R"({"unlocked":false,"records":0,"lastReconcile":"2026-01-31T12:00:00Z",)"
            R"("damage":"vault.tar.age is missing"})");

  // The store and its folder lock are kept.
  auto second = vault::FolderStore::open(data.folder, codes::CodeKey(data.daily.key.bytes()));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, ErrorKind::already_open);

  // Reading answers empty, every change is refused and nothing is written.
  auto settings = open->settings();
  ASSERT_TRUE(settings);
  // An unreadable vault gives default settings and no error, while saving settings just below is
  // refused.
  EXPECT_EQ(*settings, settings::Settings{});
  auto saved = open->save_settings({"simple", std::nullopt});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, ErrorKind::not_open);
  EXPECT_TRUE(open->timeline().entries.empty());
  // Clears the recorded calls, so the loop further down judges only the transaction and the two
  // code-change steps. The earlier settings attempt is covered by the folder listing at the end.
  data.faults->reset();
  // The callback would succeed if it ran, so the refusal has to come from transact itself.
  auto change = vault::transact(*open->vault.store, open->vault.loaded_state(),
                                [](vault::Transaction&) -> base::Result<vault::Nothing> { return vault::Nothing{}; });
  ASSERT_FALSE(change);
  EXPECT_EQ(change.error().kind, ErrorKind::not_open);
  auto begun = open->begin_daily_code_change(codes::code_recipient(data.next.key));
  ASSERT_FALSE(begun);
  EXPECT_TRUE(begun.error().has_code("codeCannotChange"));
  // This step hands the store its new key before it refuses. The loop below therefore also shows
  // that changing the key does no file work beyond reading.
  auto finished = open->finish_daily_code_change(codes::CodeKey(data.next.key.bytes()));
  ASSERT_FALSE(finished);
  EXPECT_TRUE(finished.error().has_code("codeCannotChange"));
  for (const auto& call : data.faults->calls()) {
    EXPECT_TRUE(call.op == vault::FsOp::read) << vault::fs_op_name(call.op) << " " << call.path;
  }
  // Comparing the full set of names would also reveal a leftover temporary file or a newly created
  // vault file.
  EXPECT_EQ(names_in_folder(data.folder), (std::set<std::string>{"READ-ME-FIRST.txt", "quenmarrow.lock"}));
  EXPECT_EQ(codes::testing::read_bytes(data.folder / "READ-ME-FIRST.txt"), before);
}

TEST(OpenVaultOpen, AnotherCodeIsRefusedAndTheFolderIsLetGo) {
  DataFolder data;
  auto refused = data.open(data.other);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::wrong_code);
  // `refused` is still in scope but holds only an error. Had the failed attempt kept the folder
  // lock, this opening would end in already_open instead.
  auto open = data.open(data.daily);
  ASSERT_TRUE(open);
  EXPECT_TRUE(open->status().unlocked);
}

// A vault with two saved changes (so the previous copy holds record A only),
// then its vault file overwritten by `damage`.
struct DamagedFolder {
  // The session is local to the constructor, so the folder is unlocked by the time a test damages
  // the file and opens it again. A constructor cannot use ASSERT, hence the EXPECT followed by a
  // plain return.
  DamagedFolder() {
    auto open = data.open(data.daily);
    EXPECT_TRUE(open);
    if (!open) return;
    add_record(*open, kIdA, "Garden");
    add_record(*open, kIdB, "House");
    // Read after the second save, when the previous copy is the vault as the first save left it:
    // record A and the log up to that point.
    copy_log = tool_read(data, data.paper, data.bak_file(), audit::kLogPath);
    bak = read_text(data.bak_file());
  }
  // Overwrites the vault file directly, past the store, so the previous copy is not replaced as it
  // would be by a save.
  void damage(std::string_view bytes) const { write_text(data.vault_file(), bytes); }

  DataFolder data;
  std::string copy_log;  // the log of the previous copy
  std::string bak;       // the previous copy's bytes
};

TEST(OpenVaultUsePreviousCopy, BringsBackTheCopyAndKeepsTheDamagedFile) {
  struct Case {
    const char* name;
    bool damaged_one_exists;
    const char* kept_as;
  };
  // The damaged file is kept under the next free number: with damaged-1 already taken it becomes
  // damaged-2, and the older file must keep its content.
  const Case cases[] = {
      {"first damaged copy", false, "vault.tar.age.damaged-1"},
      {"second damaged copy", true, "vault.tar.age.damaged-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DamagedFolder f;
    const std::string garbage = "this is no age file\n";
    f.damage(garbage);
    if (c.damaged_one_exists) write_text(f.data.folder / "vault.tar.age.damaged-1", "older damage");
    // This time and the later one differ on purpose. After the recovery the status must still show
    // 12:00:00.500, the time of opening, while the audit entry carries the time of the recovery.
    f.data.clock->set(at("2026-01-31T12:00:00.5Z"));
    auto open = f.data.open(f.data.daily);
    ASSERT_TRUE(open);
    const VaultStatus before = open->status();
    EXPECT_FALSE(before.unlocked);
    ASSERT_TRUE(before.damage);
    // Only the file name is looked for, which leaves the rest of the wording free to change.
    EXPECT_NE(before.damage->find("vault.tar.age"), std::string::npos) << *before.damage;

    f.data.clock->set(at("2026-02-02T09:00:00Z"));
    ASSERT_TRUE(open->use_previous_copy());
    // One record rather than two: B was saved after the copy was made and is lost with the damaged
    // file.
    EXPECT_EQ(open->status(), (VaultStatus{true, 1, "2026-01-31T12:00:00.500Z", std::nullopt}));
    ASSERT_EQ(open->index.entries().size(), 1u);
    EXPECT_EQ(open->index.entries()[0].record.id, kIdA);
    EXPECT_EQ(read_text(f.data.folder / c.kept_as), garbage);
    if (c.damaged_one_exists) {
      EXPECT_EQ(read_text(f.data.folder / "vault.tar.age.damaged-1"), "older damage");
    }
    // The copy put back became the previous copy of the save that recorded it.
    EXPECT_EQ(read_text(f.data.bak_file()), f.bak);

    // The log continues the copy's own log with one chained entry, in memory
    // and in the file on disk as the outside tools read it.
    const std::string log(log_of(*open));
    // The copy's log must be an unchanged prefix. This is fatal because the checks below take the
    // last line to be an entry added after it.
    ASSERT_EQ(log.substr(0, f.copy_log.size()), f.copy_log);
    auto entry = audit::parse_entry_line(last_line(log));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->action, "use-previous-copy");
    EXPECT_EQ(entry->ts, "2026-02-02T09:00:00Z");
    // The chain hashes the previous line without its newline, which last_line has already removed.
    EXPECT_EQ(entry->prev, base::sha256_hex(last_line(f.copy_log)));
    EXPECT_EQ(tool_read(f.data, f.data.paper, f.data.vault_file(), audit::kLogPath), log);
  }
}

// Calls the recovery alone, without the save that records it. That is why the vault file can equal
// the copy byte for byte here; the full operation writes the file once more with the new log
// entry.
TEST(OpenVaultUsePreviousCopy, RecoverPutsTheCopyInPlaceByteForByte) {
  DamagedFolder f;
  f.damage("garbage");
  auto store = vault::FolderStore::open(f.data.folder, codes::CodeKey(f.data.daily.key.bytes()));
  ASSERT_TRUE(store);
  auto v = vault::open_vault(std::move(*store));
  ASSERT_TRUE(v);
  ASSERT_FALSE(v->is_loaded());
  ASSERT_TRUE(recover_previous_copy(*v));
  ASSERT_TRUE(v->is_loaded());
  EXPECT_TRUE(v->reason.empty());
  EXPECT_EQ(read_text(f.data.vault_file()), f.bak);
  // The revision is the SHA-256 of the encrypted file as stored, not of its decrypted contents.
  EXPECT_EQ(v->loaded->revision, base::sha256_hex(f.bak));
  EXPECT_TRUE(v->loaded->files.contains("records/myself/" + kIdA + ".md"));
  EXPECT_FALSE(v->loaded->files.contains("records/myself/" + kIdB + ".md"));
  // Once loaded, it refuses to go back again.
  auto again = recover_previous_copy(*v);
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().has_code("notDamaged"));
}

TEST(OpenVaultUsePreviousCopy, AReadableVaultIsNotDamaged) {
  // The fixture is used without damaging the file, which gives a readable vault of two records
  // that also has a previous copy.
  DamagedFolder f;
  const std::string vault_bytes = read_text(f.data.vault_file());
  auto open = f.data.open(f.data.daily);
  ASSERT_TRUE(open);
  // Opening reads files, so the calls are cleared after it. The empty list below then means that
  // the refusal did not even read the folder.
  f.data.faults->reset();
  auto refused = open->use_previous_copy();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().has_code("notDamaged"));
  EXPECT_TRUE(f.data.faults->calls().empty());
  EXPECT_EQ(read_text(f.data.vault_file()), vault_bytes);
  EXPECT_EQ(read_text(f.data.bak_file()), f.bak);
  EXPECT_EQ(names_in_folder(f.data.folder),
            (std::set<std::string>{"READ-ME-FIRST.txt", "quenmarrow.lock", "vault.tar.age", "vault.tar.age.bak"}));
  EXPECT_EQ(open->status().records, 2u);
}

TEST(OpenVaultUsePreviousCopy, ABadCopyLeavesTheVaultUnreadable) {
  struct Case {
    const char* name;
    bool remove_copy;
    const char* copy_bytes;
    ErrorKind kind;
  };
  // The error kind tells the two failures apart: a copy that is not there is io, and one that
  // cannot be decrypted is damaged.
  const Case cases[] = {
      {"no previous copy", true, "", ErrorKind::io},
      {"previous copy is no age file", false, "garbage", ErrorKind::damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DamagedFolder f;
    f.damage("damaged vault");
    if (c.remove_copy) fs::remove(f.data.bak_file());
    else write_text(f.data.bak_file(), c.copy_bytes);
    auto open = f.data.open(f.data.daily);
    ASSERT_TRUE(open);
    const VaultStatus before = open->status();
    auto failed = open->use_previous_copy();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, c.kind) << base::error_text(failed.error());
    // The whole status is compared, so the damage text and the opening time must also survive the
    // failed attempt.
    EXPECT_EQ(open->status(), before);
    EXPECT_EQ(read_text(f.data.vault_file()), "damaged vault");
    // The damaged file is set aside only once the copy has proved usable; otherwise a failed
    // attempt would leave the folder without a vault file.
    EXPECT_FALSE(fs::exists(f.data.folder / "vault.tar.age.damaged-1"));
  }
}

// A store that loses its vault file right after the previous copy was put back.
class LosingStore final : public vault::VaultStore {
 public:
  // Taking over the folder store keeps its lock held for as long as this wrapper lives. The other
  // overrides pass straight through, so opening behaves as with the real store.
  explicit LosingStore(std::unique_ptr<vault::FolderStore> inner) : inner_(std::move(inner)) {}
  base::Result<std::optional<vault::StoredVault>> load() const override { return inner_->load(); }
  base::Result<std::vector<vault::AttachmentFile>> list_attachments(const vault::FileMap& f) const override {
    return inner_->list_attachments(f);
  }
  base::Result<base::SecureBytes> read_attachment(const vault::AttachmentFile& a) const override {
    return inner_->read_attachment(a);
  }
  base::Result<std::string> save(std::span<const vault::SaveItem> items, std::string_view base,
                                    bool replace) const override {
    return inner_->save(items, base, replace);
  }
  base::Result<vault::AttachmentFile> store_attachment(const vault::FileMap& f, const vault::VaultPath& e,
                                                          std::string_view id,
                                                          std::span<const std::uint8_t> b) const override {
    return inner_->store_attachment(f, e, id, b);
  }
  Status discard_attachment(const vault::AttachmentFile& a) const override { return inner_->discard_attachment(a); }
  Status rekey_attachment(const vault::AttachmentFile& a, std::span<const std::uint8_t> r) const override {
    return inner_->rekey_attachment(a, r);
  }
  Status set_key(codes::CodeKey key) const override { return inner_->set_key(std::move(key)); }
  Status use_previous_copy() const override {
    // The inner result is kept and returned after the removal. The caller sees a success, goes on
    // to load and finds no file, which is the one path that ends in not_open.
    auto st = inner_->use_previous_copy();
    fs::remove(inner_->folder() / "vault.tar.age");
    return st;
  }
  vault::StoreHandle handle() const override { return inner_->handle(); }

 private:
  std::unique_ptr<vault::FolderStore> inner_;
};

TEST(OpenVaultUsePreviousCopy, AVaultFileGoneAgainIsNotOpen) {
  DamagedFolder f;
  f.damage("damaged vault");
  auto store = vault::FolderStore::open(f.data.folder, codes::CodeKey(f.data.daily.key.bytes()));
  ASSERT_TRUE(store);
  // The store is opened by hand so that it can be wrapped before OpenVault takes it over.
  auto open = OpenVault::open(std::make_unique<LosingStore>(std::move(*store)), f.data.clock);
  ASSERT_TRUE(open);
  auto failed = open->use_previous_copy();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::not_open);
  EXPECT_FALSE(open->status().unlocked);
}

TEST(OpenVaultPassages, SettingsAreReadFromTheVault) {
  struct Case {
    const char* name;
    const char* file;  // null: no settings file
    settings::Settings expected;
    bool damaged;
  };
  // The middle row also shows trimming, since " Ana " is read as "Ana". A missing file means
  // defaults, but a broken one is an error and must not be taken for defaults.
  const Case cases[] = {
      {"no settings file", nullptr, {}, false},
      {"guided with a name", R"({"level":"guided","name":" Ana "})", {settings::SupportLevel::guided, "Ana"}, false},
      {"not JSON", "{level", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataFolder data;
    auto open = data.open(data.daily);
    ASSERT_TRUE(open);
    if (c.file) {
      // The raw bytes are staged directly because save_settings takes only chosen values, so the
      // row that is not JSON could not be stored through it.
      commit(*open, "settings", [&](vault::Transaction& tx) {
        return vault::stage_write(tx, settings::kSettingsPath, base::secure_copy(std::string_view(c.file)));
      });
    }
    auto read = open->settings();
    if (c.damaged) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().kind, ErrorKind::damaged);
    } else {
      ASSERT_TRUE(read) << base::error_text(read.error());
      EXPECT_EQ(*read, c.expected);
    }
  }
}

TEST(OpenVaultPassages, SavedSettingsAreStoredAndReadBack) {
  DataFolder data;
  auto open = data.open(data.daily);
  ASSERT_TRUE(open);
  // Every save gives the vault file a new revision, so an unchanged value after the refusal shows
  // that nothing was saved.
  const std::string revision = open->vault.loaded->revision;
  auto refused = open->save_settings({"expert", std::nullopt});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::invalid);
  EXPECT_EQ(open->vault.loaded->revision, revision);

  auto saved = open->save_settings({"simple", std::string(" Ana ")});
  ASSERT_TRUE(saved) << base::error_text(saved.error());
  EXPECT_EQ(*saved, (settings::Settings{settings::SupportLevel::simple, std::string("Ana")}));
  // The stored file is compared with the text made from the returned settings, so the trimmed name
  // is what reached the disk and not the name as typed.
  EXPECT_EQ(tool_read(data, data.paper, data.vault_file(), settings::kSettingsPath),
            settings::settings_text(*saved));
  EXPECT_NE(last_line(tool_read(data, data.paper, data.vault_file(), audit::kLogPath)).find(R"("action":"settings")"),
            std::string::npos);
  auto read = open->settings();
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, *saved);
}

TEST(OpenVaultPassages, TheTimelineIsOfTheClocksToday) {
  DataFolder data;
  {
    auto open = data.open(data.daily);
    ASSERT_TRUE(open);
    add_record(*open, kIdA, "Garden", "2025-03-14");
    // Without a date the record has no place among the entries; it is only counted, which gives
    // one entry and one undated record below.
    add_record(*open, kIdB, "House");
  }
  auto open = data.open(data.daily);
  ASSERT_TRUE(open);
  // Set after opening, so a timeline that used the opening time would give the wrong day.
  data.clock->set(at("2026-03-01T10:00:00Z"));
  const query::Timeline timeline = open->timeline();
  EXPECT_EQ(timeline.today, records::Day{std::chrono::year{2026} / 3 / 1});
  ASSERT_EQ(timeline.entries.size(), 1u);
  EXPECT_EQ(timeline.entries[0].id, kIdA);
  EXPECT_EQ(timeline.entries[0].date, "2025-03-14");
  EXPECT_EQ(timeline.undated, 1u);
}

// The backup passages: make a set, read the list, test it with the code in
// use and with the PAPER code; an unreadable vault makes no backup.
TEST(OpenVaultPassages, BackupsThroughTheOpenVault) {
  DataFolder data;
  // The backup is made under "stick" but recorded under this inner folder, and it is this path
  // that test_backup must be given to find the set.
  const std::string root = (data.dir.path / "stick" / "Quenmarrow backup").string();
  {
    auto open = data.open(data.daily);
    ASSERT_TRUE(open);
    add_record(*open, kIdA, "Garden");
    const fs::path place = data.dir.path / "stick";
    auto made = open->make_backup(place);
    ASSERT_TRUE(made) << base::error_text(made.error());
    EXPECT_TRUE(made->passed);
    EXPECT_EQ(made->folder, root);
    auto status = open->backup_status();
    ASSERT_TRUE(status);
    ASSERT_EQ(status->places.size(), 1u);
    EXPECT_EQ(status->places[0].folder, root);
    ASSERT_EQ(status->places[0].sets.size(), 1u);
    EXPECT_EQ(status->places[0].sets[0].name, made->name);
    // A later time than the backup's own, so that the "tested" value checked below can only come
    // from the tests that follow.
    data.clock->set(at("2026-02-02T09:00:00Z"));
    auto tested = open->test_backup(root, made->name, std::nullopt);
    ASSERT_TRUE(tested);
    EXPECT_TRUE(tested->passed);
    auto with_paper = open->test_backup(root, made->name, codes::CodeKey(data.paper.key.bytes()));
    ASSERT_TRUE(with_paper);
    EXPECT_TRUE(with_paper->passed);
    // A code that does not open the set is an outcome, not an error: the call succeeds with
    // `passed` false, and that result is recorded too.
    auto with_other = open->test_backup(root, made->name, codes::CodeKey(data.other.key.bytes()));
    ASSERT_TRUE(with_other);
    EXPECT_FALSE(with_other->passed);
    EXPECT_EQ(open->backup_status()->places[0].sets[0].tested, "2026-02-02T09:00:00Z");
  }
  // The state survives the session: it is in the saved vault.
  {
    auto again = data.open(data.daily);
    ASSERT_TRUE(again);
    // False because the last test, made with the other code, replaced the passes before it.
    EXPECT_FALSE(again->backup_status()->places[0].sets[0].passed);
  }

  // An unreadable vault: no backup, and an empty list.
  fs::remove(data.vault_file());
  auto unreadable = data.open(data.daily);
  ASSERT_TRUE(unreadable);
  auto refused = unreadable->make_backup(data.dir.path / "other-stick");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().has_code("backupNotWhole"));
  // The refusal comes before the target folder is created, so an unreadable vault leaves no trace
  // at the chosen place.
  EXPECT_FALSE(fs::exists(data.dir.path / "other-stick"));
  auto empty = unreadable->backup_status();
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->places.empty());
}

}  // namespace
}  // namespace quen::open_vault
