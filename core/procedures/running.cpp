/*
 * Ticks, unticks, finishes and restarts the current run of a procedure. The three functions that
 * take an id check it against the loaded vault and the index, load the current run, hand both to a
 * transaction and then read the detail afresh. The transactions stage the run file writes with
 * their audit actions, so a refusal part way leaves the vault as it was. Checks come before the
 * transaction, and the index is refreshed after it, because the detail is read through that index.
 */
#include "core/procedures/running.h"

#include "core/records/timestamp.h"

namespace quen::procedures {

namespace {
using base::Result;
using vault::Nothing;
using vault::Transaction;

base::VaultError not_found() { return base::not_found_error(); }

// The current procedure record of an id, copied so it outlives re-indexing.
Result<records::Record> procedure_record(const index::Index& index, std::string_view id) {
  const records::Record* r = procedure_record_of(index::files_for_id(index, id));
  if (r == nullptr) return base::fail(not_found());
  return records::clone_record(*r);
}

// Re-indexes what the commit changed, then reads the detail afresh.
template <class T>
Result<ProcedureDetail> reindexed_detail(MutableBorrowedVault open, Result<vault::TransactionOutcome<T>> outcome,
                                         std::string_view id) {
  // A failed transaction comes back through this call as an error too, so the detail is read only
  // after a commit that was also indexed.
  auto committed = index::reindex_committed(std::move(outcome), open.index, open.vault, open.schemas);
  if (!committed) return base::fail(std::move(committed).error());
  return procedure_detail(open, id);
}
}  // namespace

Result<vault::TransactionOutcome<Nothing>> tick_transaction(vault::Vault& vault, const base::Clock& clock,
                                                            const records::Record& record,
                                                            std::optional<RunFile> current, std::uint64_t step,
                                                            bool done) {
  return vault::transact(*vault.store, vault.loaded_state(), [&](Transaction& tx) -> Result<Nothing> {
    // Taken once, so a run started by a tick has the same time for its start and for that step.
    const std::string now = records::format_rfc3339_seconds(clock.now());
    RunFile run;
    if (current) {
      run = std::move(*current);
    } else {
      run = RunFile{record.id, record.sha256, now, {}, std::nullopt};
      // The empty run is saved before the step is applied, so the first tick leaves two audit
      // entries, run-start and then run-step.
      if (auto st = save_run_file(tx, clock, record, run, "run-start"); !st) return base::fail(std::move(st).error());
    }
    if (done) {
      run.steps_done.emplace(step, now);  // an earlier tick keeps its time
    } else {
      // Erasing a step that was not done changes nothing, but the run is still saved below and
      // gets its run-undo entry.
      run.steps_done.erase(step);
    }
    // A tick or untick makes the run unfinished again, even if the loaded file carried a finish
    // time.
    run.finished.reset();
    if (auto st = save_run_file(tx, clock, record, run, done ? "run-step" : "run-undo"); !st)
      return base::fail(std::move(st).error());
    return Nothing{};
  });
}

Result<vault::TransactionOutcome<Nothing>> finish_run_transaction(vault::Vault& vault, const base::Clock& clock,
                                                                  const records::Record& record, RunFile current) {
  return vault::transact(*vault.store, vault.loaded_state(), [&](Transaction& tx) -> Result<Nothing> {
    // The finish time is set before both calls, so the archived run carries it. If archiving
    // fails, the save staged just before it is dropped with the transaction.
    current.finished = records::format_rfc3339_seconds(clock.now());
    if (auto st = save_run_file(tx, clock, record, current, "run-finish"); !st) return base::fail(std::move(st).error());
    if (auto st = archive_run_file(tx, clock, record, current, "run-archive"); !st)
      return base::fail(std::move(st).error());
    return Nothing{};
  });
}

Result<vault::TransactionOutcome<Nothing>> restart_run_transaction(vault::Vault& vault, const base::Clock& clock,
                                                                   const records::Record& record,
                                                                   const RunFile& current) {
  return vault::transact(*vault.store, vault.loaded_state(), [&](Transaction& tx) -> Result<Nothing> {
    // The run is archived as it stands, without a finish time, so it is listed among the past runs
    // as unfinished.
    if (auto st = archive_run_file(tx, clock, record, current, "run-restart"); !st)
      return base::fail(std::move(st).error());
    return Nothing{};
  });
}

Result<ProcedureDetail> tick_step(MutableBorrowedVault open, std::string_view id, std::uint64_t step, bool done,
                                  bool confirmed) {
  // Must come first: the code below dereferences the loaded state.
  if (!open.vault.is_loaded()) return base::fail(base::not_open_error());
  auto record = procedure_record(open.index, id);
  if (!record) return base::fail(std::move(record).error());
  const std::vector<Step> steps = parse_steps(record->body);
  // Steps count from 1: with three steps, 0 and 4 are refused. This also keeps the step - 1 lookup
  // below in range.
  if (step < 1 || step > steps.size()) return base::fail(not_found());
  if (done && !confirmed && steps[step - 1].destructive)
    return base::fail(base::coded_invalid_error(base::coded("carefulStep").with_param_number("step", step)));
  // Two layers: an error means the run file can't be read, while an empty optional means no run,
  // which makes the transaction start one.
  auto current = load_current_run(open.vault.loaded->files, record->id);
  if (!current) return base::fail(std::move(current).error());
  // The id passed on is the one in the local record copy, which lives until the detail has been
  // built.
  return reindexed_detail(open, tick_transaction(open.vault, open.clock, *record, std::move(*current), step, done),
                          record->id);
}

Result<ProcedureDetail> finish_procedure_run(MutableBorrowedVault open, std::string_view id) {
  if (!open.vault.is_loaded()) return base::fail(base::not_open_error());
  auto record = procedure_record(open.index, id);
  if (!record) return base::fail(std::move(record).error());
  auto current = load_current_run(open.vault.loaded->files, record->id);
  if (!current) return base::fail(std::move(current).error());
  // Unlike a tick, finishing never starts a run.
  if (!current->has_value()) return base::fail(not_found());
  return reindexed_detail(open, finish_run_transaction(open.vault, open.clock, *record, std::move(**current)),
                          record->id);
}

Result<ProcedureDetail> restart_procedure_run(MutableBorrowedVault open, std::string_view id) {
  if (!open.vault.is_loaded()) return base::fail(base::not_open_error());
  auto record = procedure_record(open.index, id);
  if (!record) return base::fail(std::move(record).error());
  auto current = load_current_run(open.vault.loaded->files, record->id);
  if (!current) return base::fail(std::move(current).error());
  // Returns before any transaction, so the revision and the audit trail stay unchanged.
  if (!current->has_value()) return procedure_detail(open, record->id);
  return reindexed_detail(open, restart_run_transaction(open.vault, open.clock, *record, **current), record->id);
}

}  // namespace quen::procedures
