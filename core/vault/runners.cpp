#include "core/vault/runners.h"

namespace quen::vault {

Result<CommitOutcome> commit_and_apply(const VaultStore& store, LoadedVault& vault, Transaction& tx) {
  auto committed = commit_transaction(store, tx, vault.files, vault.attachments, vault.revision);
  if (!committed) return base::fail(std::move(committed).error());
  // Saved: from here on nothing can fail, and the vault in memory follows.
  CommitOutcome outcome;
  outcome.warnings = remove_detached_files(tx.detached, vault.attachments, store);
  outcome.changed = staged_paths(tx.staged);
  apply_staged_changes(vault.files, std::move(tx.staged));
  vault.attachments = std::move(committed->attachments);
  vault.revision = std::move(committed->revision);
  return outcome;
}

}  // namespace quen::vault
