/*
 * Reads a store's vault file, indexes its attachments by id and folds the outcome into a Vault,
 * which holds either the contents or the reason for having none. Opening only lends the store to
 * the read and moves it into the Vault afterwards, so a refusal destroys the store on return.
 */
#include "core/vault/vault.h"
#include "core/base/error_messages.h"

namespace quen::vault {

base::Result<std::optional<LoadedVault>> load_vault_contents(const VaultStore& store) {
  auto stored = store.load();
  if (!stored) return base::fail(std::move(stored).error());
  if (!stored->has_value()) return std::optional<LoadedVault>();
  LoadedVault loaded{std::move((*stored)->revision), std::move((*stored)->files), {}};
  auto listed = store.list_attachments(loaded.files);
  if (!listed) {
    loaded.files.clear();
    return base::fail(std::move(listed).error());
  }
  for (auto& attachment : *listed) {
    // The key is a copy because the attachment takes its own id along when it moves into the map.
    std::string id = attachment.id;
    loaded.attachments.insert_or_assign(std::move(id), std::move(attachment));  // the later one wins
  }
  return std::optional<LoadedVault>(std::move(loaded));
}

base::Result<Vault> open_vault(std::unique_ptr<VaultStore> store) {
  auto contents = load_vault_contents(*store);
  Vault vault;
  if (!contents) {
    if (contents.error().kind == base::ErrorKind::wrong_code) return base::fail(std::move(contents).error());
    vault.reason = base::error_text(contents.error());
  } else if (!contents->has_value()) {
    vault.reason = "vault.tar.age is missing";
  } else {
    vault.loaded = std::move(**contents);
  }
  vault.store = std::move(store);
  return vault;
}

std::vector<const AttachmentFile*> list_attachment_files(const Vault& vault) {
  std::vector<const AttachmentFile*> out;
  if (!vault.loaded) return out;
  out.reserve(vault.loaded->attachments.size());
  // These pointers lead into the vault's own map, so they hold only while its loaded state stays
  // in place.
  for (const auto& [id, attachment] : vault.loaded->attachments) out.push_back(&attachment);
  return out;
}

}  // namespace quen::vault
