/*
 * Checks how open_vault turns a store's answers into a loaded or an unreadable vault, without a
 * disk. Each test writes its answers into a ScriptedStore and then moves the store into
 * open_vault, so the script must be complete before that call. The load result and the attachment
 * listing are scripted separately, which lets one fail while the other succeeds. What the vault
 * kept is read back through list_attachment_files.
 */
#include "core/vault/vault.h"

#include <gtest/gtest.h>

namespace quen::vault {
namespace {

// A store that serves a fixed load result and attachment listing.
class ScriptedStore final : public VaultStore {
 public:
  // Starts as a success holding no vault, which means that no vault file exists yet; an error or a
  // StoredVault replaces it.
  base::Result<std::optional<StoredVault>> load_result = std::optional<StoredVault>();
  base::Result<std::vector<AttachmentFile>> listing = std::vector<AttachmentFile>{};

  // Rebuilds the vault file by file instead of moving it out, so the script stays intact and a
  // second load gives the same answer.
  Result<std::optional<StoredVault>> load() const override {
    if (!load_result) return base::fail(load_result.error());
    if (!load_result->has_value()) return std::optional<StoredVault>();
    StoredVault copy{(*load_result)->revision, {}};
    for (const auto& [path, bytes] : (*load_result)->files) copy.files.put(*vault_path(path), bytes);
    return std::optional<StoredVault>(std::move(copy));
  }
  Result<std::vector<AttachmentFile>> list_attachments(const FileMap&) const override { return listing; }
  Result<base::SecureBytes> read_attachment(const AttachmentFile&) const override { return unused(); }
  Result<std::string> save(std::span<const SaveItem>, std::string_view, bool) const override { return unused(); }
  Result<AttachmentFile> store_attachment(const FileMap&, const VaultPath&, std::string_view,
                                          std::span<const std::uint8_t>) const override {
    return unused();
  }
  Status discard_attachment(const AttachmentFile&) const override { return unused(); }
  Status rekey_attachment(const AttachmentFile&, std::span<const std::uint8_t>) const override { return unused(); }
  Status set_key(codes::CodeKey) const override { return unused(); }
  Status use_previous_copy() const override { return unused(); }
  // This return type cannot carry an error, so the handle has a null file system and a fresh key
  // and is no use for reading or writing.
  StoreHandle handle() const override { return StoreHandle{{}, nullptr, codes::new_code()}; }

 private:
  // Converts to both Result and Status, so one helper serves the operations that have no script.
  static base::Unexpected<base::VaultError> unused() {
    return base::fail(base::read_only_error());
  }
};

// The entry must parse as a vault path, since the result is dereferenced at once.
AttachmentFile attachment(std::string id, std::string entry, std::string stored) {
  return AttachmentFile{std::move(id), *vault_path(entry), stored};
}

TEST(Vault, LaterAttachmentOfTheSameIdWins) {
  auto store = std::make_unique<ScriptedStore>();
  StoredVault stored{"r", {}};
  stored.files.put(*vault_path("VAULT.md"), base::secure_copy(std::string_view("x")));
  store->load_result = std::optional<StoredVault>(std::move(stored));
  // Three listed attachments share two ids. B comes first to show that the result is ordered by
  // id, and A comes twice, so "a2" has to replace "a1" and two files remain.
  store->listing = std::vector<AttachmentFile>{attachment("01J0000000000000000000000B", "files/01J0000000000000000000000B.png", "b"),
                                               attachment("01J0000000000000000000000A", "files/01J0000000000000000000000A.png", "a1"),
                                               attachment("01J0000000000000000000000A", "files/01J0000000000000000000000A.jpg", "a2")};
  auto v = open_vault(std::move(store));
  ASSERT_TRUE(v && v->is_loaded());
  auto files = list_attachment_files(*v);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]->id, "01J0000000000000000000000A");  // id order
  EXPECT_EQ(files[0]->stored, "a2");
  EXPECT_EQ(files[1]->id, "01J0000000000000000000000B");
}

TEST(Vault, AListingFailureMakesTheVaultUnreadable) {
  auto store = std::make_unique<ScriptedStore>();
  store->load_result = std::optional<StoredVault>(StoredVault{"r", {}});
  store->listing = base::fail(base::damaged_error("files/x.png", "cut short"));
  auto v = open_vault(std::move(store));
  // Opening still gives a vault when the listing fails; the failure shows in is_loaded() and
  // reason, although the load itself succeeded.
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->is_loaded());
  EXPECT_EQ(v->reason, "files/x.png is damaged: cut short");
  EXPECT_TRUE(list_attachment_files(*v).empty());
}

}  // namespace
}  // namespace quen::vault
