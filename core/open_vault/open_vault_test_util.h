#pragma once
// Test-only helpers for the open-vault tests: a real data folder made by
// set-up with a daily and a PAPER code, opened through a fault-injecting file
// system; records and attachments stored through transactions; and the
// outside `age` tool asked whether a code opens a file.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/audit/audit.h"
#include "core/base/error_messages.h"
#include "core/codes/codes.h"
#include "core/codes/testing_tools.h"
#include "core/open_vault/open_vault.h"
#include "core/records/timestamp.h"
#include "core/setup/vault_folder.h"
#include "core/testing/fault_file_system.h"
#include "core/vault/folder_store.h"
#include "core/vault/runners.h"
#include "core/vault/transaction.h"

// The test file systems under the names the store's tests use.
namespace quen::vault {
using quen::testing::FaultFileSystem;
using quen::testing::FsCall;
using quen::testing::FsOp;
using quen::testing::fs_op_name;
}  // namespace quen::vault

namespace quen::open_vault::test {

namespace fs = std::filesystem;
using codes::testing::shell_quote;

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_text(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The names directly in a folder.
inline std::set<std::string> names_in_folder(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.insert(entry.path().filename().string());
  return names;
}

inline records::Timestamp at(std::string_view rfc3339) {
  auto t = records::parse_rfc3339(rfc3339);
  EXPECT_TRUE(t.has_value()) << rfc3339;
  return t.value_or(records::Timestamp{});
}

// One code with its identity file (the code's text) beside the data folder.
struct TestCode {
  codes::CodeKey key = codes::new_code();
  fs::path identity;
  std::string recipient() const { return codes::code_recipient(key).text(); }
};

// The file of a record: just enough front matter to be indexed.
inline std::string record_text(std::string_view id, std::string_view title, std::string_view valid_from = "") {
  std::string text = "---\nid: " + std::string(id) + "\ntype: note\narea: myself\ntitle: " + std::string(title) + "\n";
  if (!valid_from.empty()) text += "valid_from: " + std::string(valid_from) + "\n";
  return text + "---\nSome words.\n";
}

// A data folder made by set-up, with a daily and a PAPER code whose identity
// files lie in the temporary folder (outside the data folder).
class DataFolder {
 public:
  DataFolder() {
    folder = dir.path / "data";
    for (auto* code : {&daily, &paper, &next, &other}) code->identity = dir.path / ("id-" + std::to_string(count_++));
    for (auto* code : {&daily, &paper, &next, &other}) write_text(code->identity, base::as_text(codes::code_text(code->key)));
    EXPECT_TRUE(setup::create_vault_folder(folder, daily.key, paper.key));
  }

  // Opens the folder with a copy of `code`'s key through `faults`.
  base::Result<OpenVault> open(const TestCode& code) {
    auto store = vault::FolderStore::open(folder, codes::CodeKey(code.key.bytes()), faults);
    if (!store) return base::fail(std::move(store).error());
    return OpenVault::open(std::move(*store), clock);
  }

  // True when `age -d` with the code's identity decrypts the file.
  bool opens(const TestCode& code, const fs::path& file) const {
    return codes::testing::run("age -d -i " + shell_quote(code.identity.string()) + " " + shell_quote(file.string()) +
                               " >/dev/null 2>&1") == 0;
  }

  fs::path vault_file() const { return folder / "vault.tar.age"; }
  fs::path bak_file() const { return folder / "vault.tar.age.bak"; }

  codes::testing::TempDir dir;
  fs::path folder;
  TestCode daily, paper, next, other;
  std::shared_ptr<vault::FaultFileSystem> faults =
      std::make_shared<vault::FaultFileSystem>(std::make_shared<vault::RealFileSystem>());
  std::shared_ptr<base::FixedClock> clock = std::make_shared<base::FixedClock>(at("2026-01-31T12:00:00Z"));

 private:
  int count_ = 0;
};

// Commits one transaction with the staging of `stage` and an audit entry.
template <class Stage>
void commit(OpenVault& open, std::string_view action, Stage&& stage) {
  auto done = vault::transact(*open.vault.store, open.vault.loaded_state(),
                              [&](vault::Transaction& tx) -> base::Result<vault::Nothing> {
                                if (auto st = stage(tx); !st) return base::fail(st.error());
                                if (auto st = audit::append_audit_entry(tx, *open.clock, action); !st) {
                                  return base::fail(st.error());
                                }
                                return vault::Nothing{};
                              });
  ASSERT_TRUE(done) << base::error_text(done.error());
  index::reindex_paths(open.index, open.vault.loaded->files, open.schemas, done->changed);
}

inline void add_record(OpenVault& open, std::string_view id, std::string_view title,
                       std::string_view valid_from = "") {
  const std::string path = "records/myself/" + std::string(id) + ".md";
  commit(open, "create", [&](vault::Transaction& tx) {
    return vault::stage_write(tx, path, base::secure_copy(record_text(id, title, valid_from)));
  });
}

// Stores one attachment "files/<id>.jpg" holding `bytes`; its encrypted file.
inline fs::path add_attachment(OpenVault& open, std::string_view id, std::string_view bytes) {
  commit(open, "add-file", [&](vault::Transaction& tx) {
    return vault::stage_attachment(tx, id, std::string(id) + ".jpg", base::secure_copy(bytes));
  });
  const auto& map = open.vault.loaded->attachments;
  auto found = map.find(id);
  EXPECT_NE(found, map.end());
  return found == map.end() ? fs::path() : found->second.stored;
}

}  // namespace quen::open_vault::test
