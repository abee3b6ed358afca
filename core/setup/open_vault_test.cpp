// Opening a data folder that set-up made: only a wrong code refuses.
#include <gtest/gtest.h>

#include <fstream>

#include "core/base/test_support.h"
#include "core/setup/vault_folder.h"
#include "core/vault/folder_store.h"
#include "core/vault/vault.h"
#include "platform/files.h"

namespace quen::setup {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder, set up with two new codes, so it may rename or damage the vault
// file freely.
class OpenVaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.path / "data";
    ASSERT_TRUE(create_vault_folder(folder_, daily_, paper_));
  }

  // An error from FolderStore::open is passed on as it is; otherwise the store is moved into
  // open_vault. The tests below tell two outcomes apart: a failed Result, and a Vault that has a
  // reason instead of loaded files.
  base::Result<vault::Vault> open_with(const codes::CodeKey& key) {
    auto store = vault::FolderStore::open(folder_, key);
    if (!store) return base::fail(std::move(store).error());
    return vault::open_vault(std::move(*store));
  }

  test_support::TempDir temp_{"quen-open"};
  fs::path folder_;
  codes::CodeKey daily_ = codes::new_code();
  codes::CodeKey paper_ = codes::new_code();
};

TEST_F(OpenVaultTest, EitherCodeOpensTheNewVault) {
  // v goes out of scope at the end of each round, so the daily code's hold on the folder ends
  // before the PAPER code opens it.
  for (const auto* key : {&daily_, &paper_}) {
    auto v = open_with(*key);
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->is_loaded()) << v->reason;
    EXPECT_TRUE(v->loaded->files.contains("VAULT.md"));
    EXPECT_TRUE(v->loaded->files.contains("app/recipients.txt"));
    // Just the marker and the recipients list; a file added to the set-up tar has to be counted
    // here too.
    EXPECT_EQ(v->loaded->files.size(), 2u);
    EXPECT_EQ(v->loaded->revision.size(), 64u);
    EXPECT_TRUE(vault::list_attachment_files(*v).empty());
  }
}

TEST_F(OpenVaultTest, AnotherCodeIsTheOnlyRefusalAndReleasesTheLock) {
  auto v = open_with(codes::new_code());
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().kind, base::ErrorKind::wrong_code);
  auto again = open_with(daily_);  // the failed attempt left the folder unlocked
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->is_loaded());
}

TEST_F(OpenVaultTest, MissingVaultFileIsUnreadableAndKeepsTheLock) {
  fs::remove(folder_ / "vault.tar.age");
  auto v = open_with(daily_);
  // The Result succeeds even without the vault file; the trouble is told through is_loaded, reason
  // and a null loaded_state.
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->is_loaded());
  EXPECT_EQ(v->reason, "vault.tar.age is missing");
  EXPECT_EQ(v->loaded_state(), nullptr);
  auto second = vault::FolderStore::open(folder_, daily_);  // the unreadable vault still holds the folder
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, base::ErrorKind::already_open);
}

TEST_F(OpenVaultTest, DamagedVaultFileIsUnreadableWithItsReason) {
  auto bytes = platform::read_file(folder_ / "vault.tar.age");
  ASSERT_TRUE(bytes);
  (*bytes)[bytes->size() - 5] ^= 0x40;  // inside the last payload chunk
  ASSERT_TRUE(platform::write_file_durably(folder_ / "vault.tar.age", *bytes));
  auto v = open_with(daily_);
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->is_loaded());
  // rfind at position 0 is a starts-with check: the prefix is fixed, the detail after it may vary.
  EXPECT_EQ(v->reason.rfind("vault.tar.age is damaged: ", 0), 0u) << v->reason;
}

TEST_F(OpenVaultTest, EarlierBuildFolderIsUnreadable) {
  fs::rename(folder_ / "vault.tar.age", folder_ / "c1.tar.age");
  auto v = open_with(daily_);
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->is_loaded());
  EXPECT_NE(v->reason.find("earlier build"), std::string::npos) << v->reason;
}

}  // namespace
}  // namespace quen::setup
