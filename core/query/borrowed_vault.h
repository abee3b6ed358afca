#pragma once
// What the reading queries, the attention lists and the timeline borrow from
// an open vault for the length of one call. Nothing here is kept after the
// call returns, and nothing is changed.
#include "core/index/index.h"
#include "core/records/schema.h"
#include "core/base/clock.h"
#include "core/vault/runners.h"
#include "core/vault/vault.h"

namespace quen::query {

struct BorrowedVault {
  const index::Index& index;
  // The loaded vault, or null while the vault is unreadable (its index is
  // then empty and it has no files, so every query answers empty).
  const vault::LoadedVault* loaded;
  const records::SchemaSet& schemas;
  const base::Clock& clock;
};

// The parts of an open vault as the queries borrow them (the open vault's
// index, schemas and clock beside its Vault, loaded or unreadable).
inline BorrowedVault borrow(const vault::Vault& vault, const index::Index& index,
                            const records::SchemaSet& schemas, const base::Clock& clock) {
  return BorrowedVault{index, vault.loaded_state(), schemas, clock};
}

}  // namespace quen::query
