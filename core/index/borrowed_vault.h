#pragma once
// What an operation borrows from the open vault for the length of one call:
// the vault (loaded or unreadable, with its store), its index, the compiled
// record schemas and the clock. The open vault owns all four; nothing keeps
// a borrowed vault after the call returns.
//
// Two forms: BorrowedVault reads (queries, attention lists, the timeline,
// procedure reading, record and picture reading); MutableBorrowedVault
// changes (editing, pictures, settings, procedure runs), and then only
// through transactions, refreshing the index after each commit
// (core/index/refresh.h). A mutable one lends itself as a reading one.
#include "core/base/clock.h"
#include "core/index/index.h"
#include "core/records/schema.h"
#include "core/vault/vault.h"

namespace quen::index {

struct BorrowedVault {
  const vault::Vault& vault;
  const Index& index;
  const records::SchemaSet& schemas;
  const base::Clock& clock;

  // The loaded vault, or null while the vault is unreadable (its index is
  // then empty and it has no files, so every query answers empty).
  const vault::LoadedVault* loaded() const { return vault.loaded_state(); }
};

struct MutableBorrowedVault {
  vault::Vault& vault;
  Index& index;
  const records::SchemaSet& schemas;
  const base::Clock& clock;

  vault::LoadedVault* loaded() const { return vault.loaded_state(); }
  BorrowedVault reading() const { return BorrowedVault{vault, index, schemas, clock}; }
  operator BorrowedVault() const { return reading(); }
};

}  // namespace quen::index
