#pragma once
// The opened vault file with its storage: either loaded (revision, files,
// attachments) or unreadable with a reason the user sees. Only a wrong code
// refuses the opening; a missing or damaged vault file still gives a Vault,
// unreadable, so that the previous copy can be put back.
//
// A Vault owns its store: dropping it releases the folder lock, wipes the key
// and wipes every file in memory. It is used under the session's lock.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/vault_error.h"
#include "core/vault/attachments.h"
#include "core/vault/folder_store.h"
#include "core/vault/runners.h"

namespace quen::vault {

struct Vault {
  std::unique_ptr<VaultStore> store;
  std::optional<LoadedVault> loaded;  // none while unreadable
  std::string reason;                 // why it is unreadable; empty when loaded

  bool is_loaded() const { return loaded.has_value(); }
  // The loaded state for the transaction runners (null while unreadable).
  LoadedVault* loaded_state() { return loaded ? &*loaded : nullptr; }
  const LoadedVault* loaded_state() const { return loaded ? &*loaded : nullptr; }
};

// Loads the vault file and lists its attachments: none when there is no
// vault file; the store's error otherwise (the files are wiped on failure).
base::Result<std::optional<LoadedVault>> load_vault_contents(const VaultStore& store);

// `wrongCode` (and the store dropped, releasing the folder lock) when the
// store's key does not open the vault file; otherwise a Vault, loaded or
// unreadable ("vault.tar.age is missing", or the error's one-line text).
base::Result<Vault> open_vault(std::unique_ptr<VaultStore> store);

// The attachment files in id order; none while the vault is unreadable.
std::vector<const AttachmentFile*> list_attachment_files(const Vault& vault);

}  // namespace quen::vault
