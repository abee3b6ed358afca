#pragma once
// Test-only helpers for attachment, commit and runner tests: a temporary data
// folder with a real vault file, a folder store over a fault-injecting file
// system, and the outside tools (age, tar, sha256sum) run on fixed texts in
// that folder.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/codes/codes.h"
#include "core/testing/fault_file_system.h"
#include "core/vault/folder_store.h"
#include "core/vault/runners.h"
#include "core/formats/tar.h"

// The test file systems under the names the store's tests use.
namespace quen::vault {
using quen::testing::FaultFileSystem;
using quen::testing::FsCall;
using quen::testing::FsOp;
using quen::testing::fs_op_name;
}  // namespace quen::vault

namespace quen::vault::test {

inline std::string text_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

inline std::string read_whole(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_whole(const std::filesystem::path& p, std::string_view bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs a shell command in `dir`; the exit status and the standard output.
inline std::pair<int, std::string> run_in(const std::filesystem::path& dir, const std::string& command) {
  const std::string out = (dir / ".cmd-out").string();
  const std::string full = "cd '" + dir.string() + "' && ( " + command + " ) >'" + out + "' 2>&1";
  int status = std::system(full.c_str());
  std::string text = read_whole(out);
  std::filesystem::remove(out);
  return {status, text};
}

// The names in a folder (none when it does not exist).
inline std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.insert(entry.path().filename());
  return names;
}

// A data folder with a vault file holding VAULT.md and app/recipients.txt
// for one fresh code, opened through a FaultFileSystem.
class TestVault {
 public:
  TestVault() {
    std::string templ = (std::filesystem::temp_directory_path() / "quen-txn-XXXXXX").string();
    char* made = ::mkdtemp(templ.data());
    EXPECT_NE(made, nullptr);
    folder = templ;
    recipients_text = codes::code_recipient(key).text() + "\n";
    write_whole(folder / "key.txt", std::string(base::as_text(codes::code_text(key))) + "\n");

    const std::string marker = "# Vault\n";
    const formats::TarItem items[] = {{"VAULT.md", base::as_bytes(marker)}, {"app/recipients.txt", base::as_bytes(recipients_text)}};
    auto plain = formats::tar_of_entries(items);
    auto recipients = codes::parse_recipients(base::as_bytes(recipients_text));
    std::vector<std::uint8_t> ciphertext;
    EXPECT_TRUE(codes::encrypt_to_recipients(*recipients, *plain, ciphertext));
    write_whole(folder / "vault.tar.age", text_of(ciphertext));

    fs = std::make_shared<FaultFileSystem>(std::make_shared<RealFileSystem>());
    auto opened = FolderStore::open(folder, key, fs);
    EXPECT_TRUE(opened);
    store = std::move(*opened);
    reload();
  }
  ~TestVault() {
    store.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  // Loads the vault file and its attachments afresh into `loaded`.
  void reload() {
    auto stored = store->load();
    ASSERT_TRUE(stored && *stored);
    loaded.revision = (*stored)->revision;
    loaded.files = std::move((*stored)->files);
    loaded.attachments.clear();
    auto listed = store->list_attachments(loaded.files);
    ASSERT_TRUE(listed);
    for (auto& attachment : *listed) loaded.attachments.insert_or_assign(attachment.id, std::move(attachment));
  }

  // Every file of a FileMap as text, for comparing whole vaults.
  static std::map<std::string, std::string> contents(const FileMap& files) {
    std::map<std::string, std::string> out;
    for (const auto& [path, bytes] : files) out.emplace(path, text_of(bytes));
    return out;
  }

  std::filesystem::path files_folder() const { return folder / "files"; }

  std::filesystem::path folder;
  codes::CodeKey key = codes::new_code();
  std::string recipients_text;
  std::shared_ptr<FaultFileSystem> fs;
  std::unique_ptr<FolderStore> store;
  LoadedVault loaded;
};

}  // namespace quen::vault::test
