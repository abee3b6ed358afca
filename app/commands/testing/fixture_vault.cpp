/*
 * Builds a vault with known content for command tests: a folder made with two codes, unlocked
 * through the real command, then filled with one sample record of each listed type. The records
 * are written straight into the open session's vault instead of through commands, so the helpers
 * that add them need an unlocked harness. A step that fails throws, which ends the set-up there
 * with the reason in the message.
 */
#include "app/commands/testing/fixture_vault.h"

#include <chrono>
#include <utility>

#include <stdexcept>

#include "app/state/session.h"
#include "core/audit/audit.h"
#include "core/base/error_messages.h"
#include "core/editing/editing.h"
#include "core/index/index.h"
#include "core/records/ids.h"
#include "core/records/record_types.h"
#include "core/setup/vault_folder.h"
#include "core/vault/runners.h"
#include "core/vault/transaction.h"

namespace quen::commands::testing {

using Meta = nlohmann::ordered_json;

namespace {
[[noreturn]] void fail(std::string_view what, const base::VaultError& error) {
  throw std::runtime_error(std::string(what) + ": " + base::error_text(error));
}
}  // namespace

// Starts from a note's common fields and lays the type's own over them, so a row replaces a
// default by naming the same key: a decision's statement becomes "decision" instead of "fact". A
// type without a row throws.
Meta sample_meta(std::string_view type) {
  // std::less<> lets find take the string_view without building a std::string.
  static const std::map<std::string, std::pair<std::string, std::string>, std::less<>> own = {
      {"note", {"myself", "{}"}},
      {"decision", {"myself", R"({"statement": "decision", "decided": "2025-03"})"}},
      {"wish",
       {"wishes", R"({"statement": "decision", "stated": "2024-11-02", "applies_when": ["death"], "action": "notify"})"}},
      {"person", {"people", R"({"relationship": "sister"})"}},
      {"project", {"projects", R"({"status": "active"})"}},
      {"account",
       {"accounts",
        R"({"provider": "Bank", "credential_location": "the red notebook", "recovery_method": "branch visit"})"}},
      {"infrastructure", {"infrastructure", R"({"kind": "server"})"}},
      {"document", {"documents", R"({"kind": "legal", "physical_location": "top drawer"})"}},
      {"obligation", {"obligations", R"({"due": "2026-02-10", "recurrence": null, "consequence": "a fine"})"}},
      {"procedure", {"procedures", R"({"kind": "routine", "destructive": false})"}},
      {"about-me", {"myself", R"({"section": "identity"})"}},
      {"event", {"legacy", R"({"statement": "historical", "date": "1998"})"}},
  };
  const auto found = own.find(type);
  if (found == own.end()) throw std::invalid_argument("no sample record of the type " + std::string(type));
  Meta meta = Meta::parse(R"({"type": "note", "statement": "fact", "title": "", "review_interval": "P1Y",
      "valid_from": "unknown", "valid_until": null, "do_not_touch": false})");
  meta["type"] = type;
  meta["area"] = found->second.first;
  meta["title"] = "The " + std::string(type) + " record";
  const Meta own_fields = Meta::parse(found->second.second);
  // A key already present keeps its place in the ordered object and only changes its value; new
  // keys are added at the end.
  for (const auto& [key, value] : own_fields.items()) meta[key] = value;
  return meta;
}

// The second of the three steps is marked DESTRUCTIVE and runs on to an indented line, so tests
// meet marked and plain steps in one body.
std::string procedure_body() {
  return "What to do when the house is left empty.\n\n## Steps\n\n"
         "1. Close the windows\n"
         "2. DESTRUCTIVE: Turn the water off\n"
         "   At the main valve under the stairs.\n"
         "3. Lock the door\n";
}

// The bytes from code_text live until the end of this expression, so the string is copied while
// the view still points at them.
std::string typed_code(const codes::CodeKey& key) { return std::string(base::as_text(codes::code_text(key))); }

// The idle clock is separate and stays where it is.
void advance_core_clock(CommandHarness& harness, long long seconds) {
  harness.core_clock().advance(std::chrono::seconds(seconds));
}

editing::SavedRecord create_in_session(CommandHarness& harness, Meta meta, std::string body) {
  auto saved = with_session_vault(harness, [&](open_vault::OpenVault& vault) {
    // Both values are moved out here, so this lambda can do its work only once.
    return editing::create_record(vault.borrow(), std::move(meta), std::move(body));
  });
  if (!saved) fail("a record could not be created", saved.error());
  return *saved;
}

// Stores all the notes and one audit entry in a single transaction. Titles count from 0: three
// notes titled "Note" become "Note 0" to "Note 2". A count of 0 still adds the audit entry.
void add_notes_in_session(CommandHarness& harness, int count, std::string_view title) {
  with_session_vault(harness, [&](open_vault::OpenVault& open) {
    // Read once, so all the ids are made from the same millisecond and must differ in some other
    // part.
    const auto unix_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(open.clock->now().time_since_epoch()).count();
    auto done = vault::transact(
        *open.vault.store, open.vault.loaded_state(), [&](vault::Transaction& tx) -> base::Result<vault::Nothing> {
          for (int i = 0; i < count; ++i) {
            std::string id = records::new_record_id(unix_ms);
            // The header is written by hand and the title goes in unquoted, so it must be plain
            // text on one line.
            std::string text = "---\nschema_version: 1\nid: " + id +
                               "\ntype: note\nstatement: fact\narea: myself\ntitle: " + std::string(title) + " " +
                               std::to_string(i) +
                               "\ncreated: 2025-01-02\nlast_verified: null\nreview_interval: P1Y\n"
                               "valid_from: unknown\nvalid_until: null\nsuperseded_by: null\ndo_not_touch: false\n"
                               "---\nA note among many.\n";
            // The folder in the path matches the area written in the header; change both together.
            if (auto st = vault::stage_write(tx, "records/myself/" + id + ".md", base::secure_copy(text)); !st) {
              return base::fail(st.error());
            }
          }
          if (auto st = audit::append_audit_entry(tx, *open.clock, "import"); !st) return base::fail(st.error());
          return vault::Nothing{};
        });
    if (!done) fail("the notes could not be stored", done.error());
    // Reached only after the transaction succeeded, and limited to the paths it changed, so the
    // index takes in the new notes without a full rebuild.
    index::reindex_paths(open.index, open.vault.loaded->files, open.schemas, done->changed);
  });
}

FixtureVault make_fixture_vault(CommandHarness& harness) {
  FixtureVault fixture;
  if (auto made = setup::create_vault_folder(harness.data_folder(), fixture.daily, fixture.paper); !made) {
    fail("set-up failed", made.error());
  }
  // The description covers kind and content at once, so anything but a JSON null, a failure
  // included, stops the set-up.
  if (std::string unlocked = describe(harness.call("unlock", {{"code", typed_code(fixture.daily)}}));
      unlocked != "json: null") {
    throw std::runtime_error("unlock answered " + unlocked);
  }
  // A type added to this list needs a row in sample_meta, or the set-up throws.
  for (std::string_view type : records::kRecordTypes) {
    // Moves on before each record, so no two are made at the same core clock time.
    advance_core_clock(harness, 1);
    std::string body = type == "procedure" ? procedure_body() : "About the " + std::string(type) + ".\n";
    fixture.records.emplace(std::string(type), create_in_session(harness, sample_meta(type), std::move(body)));
  }
  return fixture;
}

}  // namespace quen::commands::testing
