#pragma once
// The runner instances of the vault store itself. Each records, in one
// transaction with its audit entry, a change that the open vault's operation
// made on the storage before (a new key with re-encrypted attachment files,
// or the vault file taken back from its previous copy).
//
// Instances of other operations (record editing, pictures, settings,
// procedure runs, backups, exports, imports) live with those operations and
// follow the pattern described in core/vault/runners.h: stage through the
// Transaction (core/vault/transaction.h, core/editing/stagers.h), append the
// audit entry, return the value.
#include <string_view>

#include "core/base/secure_bytes.h"
#include "core/base/vault_error.h"
#include "core/base/clock.h"
#include "core/vault/runners.h"

namespace quen::open_vault {

using base::Result;
using vault::Nothing;
using vault::TransactionOutcome;

inline constexpr std::string_view kRecipientsPath = "app/recipients.txt";

// One step of a daily-code change: stages the new "app/recipients.txt" and
// the "new-daily-code" entry; `replace_previous_copy` for the second step,
// so the old daily code no longer opens the previous copy either.
Result<TransactionOutcome<Nothing>> new_daily_code_transaction(const vault::VaultStore& store,
                                                               vault::LoadedVault* vault, const base::Clock& clock,
                                                               base::SecureBytes recipients_text,
                                                               bool replace_previous_copy);

// After the previous copy was put back and loaded: the "use-previous-copy"
// entry, which continues the log of that copy.
Result<TransactionOutcome<Nothing>> use_previous_copy_transaction(const vault::VaultStore& store,
                                                                  vault::LoadedVault* vault,
                                                                  const base::Clock& clock);

}  // namespace quen::open_vault
