#pragma once
// A real data folder for the editing and picture tests: made by set-up,
// opened through the folder store, with its index and a fixed clock; plus
// helpers to look at what a change left behind. Test-only.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/audit/audit.h"
#include "core/base/error_messages.h"
#include "core/base/sha256.h"
#include "core/codes/codes.h"
#include "core/editing/editing.h"
#include "core/index/refresh.h"
#include "core/records/schema.h"
#include "core/records/timestamp.h"
#include "core/settings/settings.h"
#include "core/setup/vault_folder.h"
#include "core/testing/fault_file_system.h"
#include "core/vault/file_system.h"
#include "core/vault/folder_store.h"
#include "core/vault/vault.h"

// The test file systems under the names the store's tests use.
namespace quen::vault {
using quen::testing::FaultFileSystem;
using quen::testing::FsCall;
using quen::testing::FsOp;
using quen::testing::fs_op_name;
}  // namespace quen::vault

namespace quen::editing::test_support {

namespace fs = std::filesystem;
using namespace std::chrono;

inline const records::SchemaSet& schemas() {
  static const records::SchemaSet set = records::build_schema_set();
  return set;
}

inline records::Timestamp at(int day, int hour = 12, int minute = 0, int second = 0) {
  return sys_days(year(2026) / January / day) + hours(hour) + minutes(minute) + seconds(second);
}

inline std::vector<std::uint8_t> read_disk(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A valid note's front matter, without the keys that every change sets.
inline records::FrontMatter note_meta(const std::string& title, const std::string& area = "myself") {
  records::FrontMatter meta = records::FrontMatter::object();
  meta["type"] = "note";
  meta["statement"] = "fact";
  meta["area"] = area;
  meta["title"] = title;
  meta["last_verified"] = nullptr;
  meta["review_interval"] = "P1Y";
  meta["valid_from"] = "unknown";
  meta["valid_until"] = nullptr;
  meta["superseded_by"] = nullptr;
  meta["do_not_touch"] = false;
  return meta;
}

// What a refused change must leave exactly as it was.
struct Snapshot {
  std::vector<std::uint8_t> disk;
  std::string revision;
  std::vector<std::string> files;  // path and SHA-256 of every vault file
  std::vector<std::string> attachments;
  std::size_t audit_lines = 0;
  std::vector<std::string> index;  // source and SHA-256 of every entry, in order
  std::size_t vocabulary = 0;
  bool operator==(const Snapshot&) const = default;
};

class TestVault {
 public:
  // A new data folder; with `faults`, the store works through a file system
  // that can fail chosen calls.
  explicit TestVault(bool faults = false) {
    std::string templ = (fs::temp_directory_path() / "quen-edit-XXXXXX").string();
    dir_ = ::mkdtemp(templ.data());
    folder_ = dir_ / "data";
    EXPECT_TRUE(setup::create_vault_folder(folder_, daily_, paper_));
    if (faults) faults_ = std::make_shared<vault::FaultFileSystem>(std::make_shared<vault::RealFileSystem>());
    open();
  }
  ~TestVault() {
    vault_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  TestVault(const TestVault&) = delete;
  TestVault& operator=(const TestVault&) = delete;

  // (Re)opens the folder as the session would: store, vault, index.
  void open() {
    vault_.reset();
    index_ = index::Index();
    auto store = faults_ ? vault::FolderStore::open(folder_, daily_, faults_) : vault::FolderStore::open(folder_, daily_);
    ASSERT_TRUE(store);
    auto opened = vault::open_vault(std::move(*store));
    ASSERT_TRUE(opened);
    vault_ = std::make_unique<vault::Vault>(std::move(*opened));
    index_ = index::rebuild_index(vault_->loaded_state(), schemas());
  }

  MutableBorrowedVault parts() { return MutableBorrowedVault{*vault_, index_, schemas(), clock_}; }
  vault::Vault& vault() { return *vault_; }
  vault::LoadedVault& loaded() { return *vault_->loaded; }
  index::Index& index() { return index_; }
  base::FixedClock& clock() { return clock_; }
  const fs::path& folder() const { return folder_; }
  const fs::path& dir() const { return dir_; }
  const codes::CodeKey& daily() const { return daily_; }
  vault::FaultFileSystem* faults() { return faults_.get(); }

  // The stored bytes of a vault path as text; empty when absent.
  std::string file(std::string_view path) {
    const base::SecureBytes* bytes = loaded().files.find(path);
    return bytes == nullptr ? std::string() : std::string(base::as_text(*bytes));
  }
  bool has_file(std::string_view path) { return loaded().files.contains(path); }
  std::string sha_of(std::string_view path) { return base::sha256_hex(base::as_bytes(file(path))); }

  std::vector<audit::Entry> audit_entries() {
    auto entries = audit::read_audit_entries(vault_->loaded_state());
    EXPECT_TRUE(entries);
    return entries ? std::move(*entries) : std::vector<audit::Entry>();
  }

  Snapshot snapshot() {
    Snapshot s;
    s.disk = read_disk(folder_ / "vault.tar.age");
    if (vault_->is_loaded()) {
      s.revision = loaded().revision;
      for (const auto& [path, bytes] : loaded().files) s.files.push_back(path + " " + base::sha256_hex(bytes));
      for (const auto& [id, a] : loaded().attachments) s.attachments.push_back(a.entry.text());
      s.audit_lines = audit_entries().size();
    }
    for (const auto& e : index_.entries()) s.index.push_back(e.record.source + " " + e.record.sha256);
    s.vocabulary = index_.vocabulary().size();
    return s;
  }

  // Stages raw files (path, text) in one transaction with an audit entry,
  // then refreshes the index: a way to lay out what the operations must
  // cope with (run files, odd copies, damaged records, settings).
  void put_files(const std::vector<std::pair<std::string, std::string>>& files) {
    auto outcome = vault::transact(*vault_->store, vault_->loaded_state(),
                                   [&](vault::Transaction& tx) -> base::Result<vault::Nothing> {
                                     for (const auto& [path, text] : files) {
                                       if (auto st = vault::stage_write(tx, path, base::secure_copy(text)); !st) {
                                         return base::fail(st.error());
                                       }
                                     }
                                     if (auto st = audit::append_audit_entry(tx, clock_, "test"); !st) {
                                       return base::fail(st.error());
                                     }
                                     return vault::Nothing{};
                                   });
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(index::reindex_committed(std::move(outcome), index_, vault_->loaded_state(), schemas()));
  }

  // Stores an attachment with any content under "files/<name>".
  void put_attachment(const std::string& id, const std::string& name, std::string_view content) {
    auto outcome = vault::transact(*vault_->store, vault_->loaded_state(),
                                   [&](vault::Transaction& tx) -> base::Result<vault::Nothing> {
                                     if (auto st = vault::stage_attachment(tx, id, name, base::secure_copy(content));
                                         !st) {
                                       return base::fail(st.error());
                                     }
                                     return vault::Nothing{};
                                   });
    ASSERT_TRUE(outcome);
  }

  void set_level(const std::string& level) {
    put_files({{std::string(settings::kSettingsPath), "{\n  \"level\": \"" + level + "\",\n  \"name\": null\n}"}});
  }

  // A new note through create_record; its saved state.
  SavedRecord create(const std::string& title, const std::string& area = "myself",
                     std::string body = "A body.\n") {
    auto saved = create_record(parts(), note_meta(title, area), std::move(body));
    EXPECT_TRUE(saved) << (saved ? "" : base::error_text(saved.error()));
    return saved ? *saved : SavedRecord{};
  }

  // The front matter of the stored record `id` (the one indexed file).
  records::FrontMatter meta_of(std::string_view id) {
    auto files = index::files_for_id(index_, id);
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? records::FrontMatter() : files.front()->record.meta;
  }

 private:
  fs::path dir_, folder_;
  codes::CodeKey daily_ = codes::new_code();
  codes::CodeKey paper_ = codes::new_code();
  std::shared_ptr<vault::FaultFileSystem> faults_;
  std::unique_ptr<vault::Vault> vault_;
  index::Index index_;
  base::FixedClock clock_{at(31)};
};

inline std::string code_of(const base::VaultError& error) { return base::error_code(error).code; }

}  // namespace quen::editing::test_support
