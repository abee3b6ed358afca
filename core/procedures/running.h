#pragma once
// Running a procedure: ticking and unticking steps, finishing and starting
// over. Each accepted change is one committed transaction (one verified save
// of the vault) with its audit entries; the result is the procedure's detail
// as it stands afterwards.
#include <cstdint>
#include <string_view>

#include "core/index/index.h"
#include "core/index/borrowed_vault.h"
#include "core/index/refresh.h"
#include "core/procedures/procedures.h"
#include "core/records/schema.h"
#include "core/base/clock.h"
#include "core/vault/vault.h"

namespace quen::procedures {

using index::MutableBorrowedVault;

// `notOpen` for an unreadable vault; `notFound` for an unknown procedure or a
// step outside 1..n; `carefulStep` {step} when a destructive step is ticked
// done without confirmation (nothing is written, no run starts).
base::Result<ProcedureDetail> tick_step(MutableBorrowedVault open, std::string_view id, std::uint64_t step, bool done,
                                           bool confirmed);
// `notFound` without a current run.
base::Result<ProcedureDetail> finish_procedure_run(MutableBorrowedVault open, std::string_view id);
// Without a current run nothing is written and the detail is returned.
base::Result<ProcedureDetail> restart_procedure_run(MutableBorrowedVault open, std::string_view id);

// The runner instances of these three changes.
base::Result<vault::TransactionOutcome<vault::Nothing>> tick_transaction(
    vault::Vault& vault, const base::Clock& clock, const records::Record& record, std::optional<RunFile> current,
    std::uint64_t step, bool done);
base::Result<vault::TransactionOutcome<vault::Nothing>> finish_run_transaction(vault::Vault& vault,
                                                                                const base::Clock& clock,
                                                                                const records::Record& record,
                                                                                RunFile current);
base::Result<vault::TransactionOutcome<vault::Nothing>> restart_run_transaction(vault::Vault& vault,
                                                                                 const base::Clock& clock,
                                                                                 const records::Record& record,
                                                                                 const RunFile& current);

}  // namespace quen::procedures
