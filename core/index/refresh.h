#pragma once
// The index of a loaded vault, and its refresh after a committed transaction.
// Every change operation of the record services ends with
//   return reindex_committed(some_transaction(...), index, vault, schemas);
// so that the index never drifts from the file map: the changed paths that
// the commit reports are re-read one by one, in their order.
#include <string_view>
#include <utility>

#include "core/index/index.h"
#include "core/base/vault_error.h"
#include "core/records/schema.h"
#include "core/base/clock.h"
#include "core/vault/runners.h"
#include "core/vault/vault.h"

namespace quen::index {

// A fresh index of the loaded vault; an unreadable vault (null) gives an
// index with no entries and an empty vocabulary.
Index rebuild_index(const vault::LoadedVault* vault, const records::SchemaSet& schemas);

// Re-reads one path after a commit; for an unreadable vault (null) the
// entries at that path only go.
void reindex_record(Index& index, const vault::LoadedVault* vault, const records::SchemaSet& schemas,
                    std::string_view path);

// The same for a Vault: loaded, or unreadable (no entries).
Index rebuild_index(const vault::Vault& vault, const records::SchemaSet& schemas);
void reindex_record(Index& index, const vault::Vault& vault, const records::SchemaSet& schemas,
                    std::string_view path);

// Passes a runner's outcome through, after re-indexing each of its changed
// paths when the transaction committed. A failed transaction changed
// nothing, so the index is left as it is.
template <class T>
base::Result<vault::TransactionOutcome<T>> reindex_committed(base::Result<vault::TransactionOutcome<T>> outcome,
                                                                Index& index, const vault::LoadedVault* vault,
                                                                const records::SchemaSet& schemas) {
  if (outcome) {
    for (const vault::VaultPath& path : outcome->changed) reindex_record(index, vault, schemas, path.view());
  }
  return outcome;
}

template <class T>
base::Result<vault::TransactionOutcome<T>> reindex_committed(base::Result<vault::TransactionOutcome<T>> outcome,
                                                                Index& index, const vault::Vault& vault,
                                                                const records::SchemaSet& schemas) {
  return reindex_committed(std::move(outcome), index, vault.loaded_state(), schemas);
}

}  // namespace quen::index
