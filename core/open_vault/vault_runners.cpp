/*
 * Both runners hand vault::transact a lambda that stages a change and its audit entry on one
 * Transaction, so neither is saved without the other. The first stager that fails ends the lambda
 * with its error. `vault` is passed on as it is; a null one makes the outcome a not_open error.
 */
#include "core/open_vault/vault_runners.h"

#include "core/audit/audit.h"

namespace quen::open_vault {

using vault::Transaction;

Result<TransactionOutcome<Nothing>> new_daily_code_transaction(const vault::VaultStore& store,
                                                               vault::LoadedVault* vault, const base::Clock& clock,
                                                               base::SecureBytes recipients_text,
                                                               bool replace_previous_copy) {
  // The text is moved into the lambda and from there into the transaction, hence `mutable`: a
  // second run of the same lambda would stage a moved-from buffer.
  return vault::transact(store, vault,
                         [&, text = std::move(recipients_text)](Transaction& tx) mutable -> Result<Nothing> {
                           if (auto st = vault::stage_write(tx, kRecipientsPath, std::move(text)); !st) {
                             return base::fail(st.error());
                           }
                           // With false, the previous copy becomes the vault file from before this
                           // step, which the old daily code still opens.
                           tx.replace_previous_copy = replace_previous_copy;
                           if (auto st = audit::append_audit_entry(tx, clock, "new-daily-code"); !st) {
                             return base::fail(st.error());
                           }
                           return Nothing{};
                         });
}

Result<TransactionOutcome<Nothing>> use_previous_copy_transaction(const vault::VaultStore& store,
                                                                  vault::LoadedVault* vault,
                                                                  const base::Clock& clock) {
  return vault::transact(store, vault, [&](Transaction& tx) -> Result<Nothing> {
    if (auto st = audit::append_audit_entry(tx, clock, "use-previous-copy"); !st) return base::fail(st.error());
    return Nothing{};
  });
}

}  // namespace quen::open_vault
