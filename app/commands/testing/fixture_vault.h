#pragma once
// A small vault for command tests: a data folder made by set-up in the
// harness's data folder, unlocked with its daily code, holding one record of
// each type (the procedure with three steps, one of them careful), made
// through the core so that no command body is needed to build it. Test code
// only.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/testing/command_harness.h"
#include "core/codes/codes.h"
#include "core/editing/stagers.h"
#include "app/state/app_state.h"
#include "core/open_vault/open_vault.h"

namespace quen::commands::testing {

// The front matter of a valid record of `type` (one of the record types),
// without the keys that creating a record sets (id, created, last_verified).
nlohmann::ordered_json sample_meta(std::string_view type);

// The body of the fixture's procedure: three numbered steps under "## Steps",
// the second marked careful.
std::string procedure_body();

// A code's text, as the page would send it to `unlock`.
std::string typed_code(const codes::CodeKey& key);

struct FixtureVault {
  codes::CodeKey daily = codes::new_code();
  codes::CodeKey paper = codes::new_code();
  // The saved records, by type.
  std::map<std::string, editing::SavedRecord, std::less<>> records;

  const editing::SavedRecord& of(std::string_view type) const { return records.find(type)->second; }
};

// Makes the data folder in `harness.data_folder()` (which must be empty and
// be the state's data folder), unlocks it and creates one record of each type,
// the core clock moving one second before each. Throws std::runtime_error on
// any refusal (usable outside a test, by the benchmarks).
FixtureVault make_fixture_vault(CommandHarness& harness);

// Runs `work` on the open session's vault under the session mutex (no idle
// rule, no activity recorded): for tests that set a vault up through the core.
template <class Work>
auto with_session_vault(CommandHarness& harness, Work&& work) {
  state::SessionHold hold(harness.state());
  return work(hold.slot().value().vault);
}

// Creates a record through the core in the open session; its SavedRecord.
editing::SavedRecord create_in_session(CommandHarness& harness, nlohmann::ordered_json meta, std::string body);

// Stages `count` notes of the area "myself" in one transaction (no audit
// entry per note, one "import" entry for all), each titled `title` followed
// by its number, and re-indexes them: for tests that need many records fast.
// Throws std::runtime_error when the save fails.
void add_notes_in_session(CommandHarness& harness, int count, std::string_view title);

// Moves the core clock by `seconds`.
void advance_core_clock(CommandHarness& harness, long long seconds);

}  // namespace quen::commands::testing
