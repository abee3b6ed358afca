#pragma once
// Procedures of the open vault: the list for the procedures screen and the
// detail of one procedure with its current and past runs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/index/borrowed_vault.h"
#include "core/index/index.h"
#include "core/procedures/run_file.h"
#include "core/procedures/steps.h"
#include "core/base/vault_error.h"
#include "core/vault/runners.h"

namespace quen::procedures {

struct ProcedureSummary {
  std::string id;
  std::string title;
  std::optional<std::string> kind;
  std::optional<std::int64_t> estimatedMinutes;
  bool destructive = false;
  std::uint64_t steps = 0;
  std::optional<RunFile> run;
  std::optional<RunProgress> last;
};

struct ProcedureDetail {
  std::string id;
  std::string title;
  std::string source;
  std::string sha256;
  std::optional<std::string> kind;
  std::optional<std::int64_t> estimatedMinutes;
  bool destructive = false;
  bool superseded = false;
  std::vector<Step> steps;
  std::optional<RunFile> run;
  bool changedSinceStart = false;
  std::vector<RunProgress> past;
};

// The procedures order: full Unicode lower-case mapping, then bytes.
bool lowercase_less(std::string_view a, std::string_view b);

// The first of the records whose type is "procedure", or none.
const records::Record* procedure_record_of(const std::vector<const index::IndexEntry*>& entries);

// Procedures in effect (not superseded), sorted by lowercase_less of their
// titles, ties in index order. A damaged run file fails the whole list.
base::Result<std::vector<ProcedureSummary>> list_procedures(const index::BorrowedVault& open);

// One procedure, superseded ones too; `notFound` without a current procedure file.
base::Result<ProcedureDetail> procedure_detail(const index::BorrowedVault& open, std::string_view id);
inline base::Result<ProcedureDetail> read_procedure(const index::BorrowedVault& open, std::string_view id) {
  return procedure_detail(open, id);
}

// JSON forms for the page (lowerCamelCase keys in their fixed order).
nlohmann::ordered_json step_json(const Step& step);
nlohmann::ordered_json run_json(const RunFile& run);
nlohmann::ordered_json run_progress_json(const RunProgress& progress);
nlohmann::ordered_json procedure_summary_json(const ProcedureSummary& summary);
nlohmann::ordered_json procedure_detail_json(const ProcedureDetail& detail);

}  // namespace quen::procedures
