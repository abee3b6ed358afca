#pragma once
// The transaction runner: every change of an open vault runs through
// `transact`, which gives the operation an empty Transaction over the loaded
// vault, lets it stage its changes (and its audit entry), commits them with
// one verified save and only then brings the loaded vault up to date.
//
// Adding a runner instance for a new operation: write a function that takes
// the vault's parts and the operation's inputs and calls `transact` with a
// lambda `(Transaction&) -> Result<T>` that stages every change of the
// operation and appends its audit entry (core/audit/audit.h), for example
//
//   Result<TransactionOutcome<Nothing>> export_transaction(const VaultStore& store,
//                                                          LoadedVault* vault, const Clock& clock) {
//     return transact(store, vault, [&](Transaction& tx) -> Result<Nothing> {
//       if (auto st = audit::append_audit_entry(tx, clock, "export"); !st) return base::fail(st.error());
//       return Nothing{};
//     });
//   }
//
// Plain bytes the operation stages are best moved into the lambda (captured
// by move), so they are wiped with it when the vault is unreadable or the
// operation fails. The editing stagers with their history copies are in
// core/editing/stagers.h and the runner instances of the open vault itself in
// core/open_vault/vault_runners.h (they write audit entries, and the audit
// log builds on this library). Callers re-index the records among `changed` afterwards.
//
// Runners run on the caller's thread under the session's lock and take no
// lock of their own.
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/vault_error.h"
#include "core/vault/attachments.h"
#include "core/vault/file_map.h"
#include "core/vault/path.h"
#include "core/vault/transaction.h"

namespace quen::vault {

// The loaded state of an opened vault: what a committed transaction changes.
// An unreadable vault has none (callers pass a null pointer).
struct LoadedVault {
  std::string revision;  // lower-case hex SHA-256 of vault.tar.age as last loaded or saved
  FileMap files;
  AttachmentMap attachments;
};

// The value of an operation that has no result of its own.
struct Nothing {
  bool operator==(const Nothing&) const = default;
};

template <class T>
struct TransactionOutcome {
  T value;
  std::vector<VaultPath> changed;     // the committed paths, in path order; empty when nothing was saved
  std::vector<std::string> warnings;  // entry paths of detached attachments whose files stayed
};

// The T of a Result<T>.
template <class R>
struct ResultValue;
template <class T>
struct ResultValue<Result<T>> {
  using type = T;
};
template <class Operation>
using OperationValue = typename ResultValue<std::invoke_result_t<Operation&, Transaction&>>::type;

struct CommitOutcome {
  std::vector<VaultPath> changed;
  std::vector<std::string> warnings;
};

// Commits a transaction that holds changes and brings `vault` up to date:
// commit_transaction; then, only when it succeeded, the files of detached
// attachments are removed (failures become warnings), the staged changes are
// moved into the file map and the attachment map and revision replaced. On
// failure `vault` is exactly as before.
Result<CommitOutcome> commit_and_apply(const VaultStore& store, LoadedVault& vault, Transaction& tx);

// Runs `operation` ((Transaction&) -> Result<T>) in a new transaction over
// `vault` and commits what it staged. `notOpen` when `vault` is null
// (unreadable), before the operation runs; the operation's error or the
// commit's error otherwise, with nothing saved and `vault` unchanged. A
// transaction without changes is not committed.
template <class Operation>
auto transact(const VaultStore& store, LoadedVault* vault, Operation&& operation)
    -> Result<TransactionOutcome<OperationValue<Operation>>> {
  using T = OperationValue<Operation>;
  if (vault == nullptr) return base::fail(base::not_open_error());
  Transaction tx(vault->files, vault->attachments);
  auto value = operation(tx);
  if (!value) return base::fail(std::move(value).error());
  if (!tx.has_changes()) return TransactionOutcome<T>{std::move(*value), {}, {}};
  auto committed = commit_and_apply(store, *vault, tx);
  if (!committed) return base::fail(std::move(committed).error());
  return TransactionOutcome<T>{std::move(*value), std::move(committed->changed), std::move(committed->warnings)};
}

}  // namespace quen::vault
