#pragma once
// The JSON answers the command layer writes itself (compact, keys in their
// fixed order): the vault settings, the picture-id list, the session view and
// the PAPER kit, with thin passages to the writers the core already has for
// record, editing and procedure results, so that every command answer is
// written in one way.
//
// A folder path is written as its text; one that is not valid UTF-8 cannot
// be written, and the writer answers the JsonError "path contains invalid
// UTF-8 characters" instead, which the call answers as "JSON error: ...".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/arguments.h"
#include "app/state/app_state.h"
#include "app/state/failure.h"
#include "core/base/expected.h"
#include "core/base/secure_bytes.h"
#include "core/editing/editing.h"
#include "core/open_vault/open_vault.h"
#include "core/editing/pictures.h"
#include "core/procedures/procedures.h"
#include "core/query/attention.h"
#include "core/query/reading.h"
#include "core/settings/settings.h"

namespace quen::commands {

struct JsonError {
  std::string reason;
};
using Written = base::Expected<std::string, JsonError>;

inline constexpr std::string_view kInvalidPathReason = "path contains invalid UTF-8 characters";

// The rejection of a body's Failure: the Failure's JSON object.
Answer reject_failure(const state::Failure& failure);

// The answer of a written result: resolved with its JSON text, or rejected
// with "JSON error: {reason}".
Answer answer_written(const Written& written);
Answer answer_written(base::Expected<base::SecureBytes, JsonError> written);

// The path's text, or the JsonError for one that is not valid UTF-8.
base::Expected<std::string, JsonError> path_text(const std::filesystem::path& path);

// Appends `text` as a JSON string, escaped as query::JsonOut escapes it.
void append_json_string(std::string& out, std::string_view text);
void append_json_string(base::SecureBytes& out, std::string_view text);

// What `session` answers.
struct SessionView {
  bool unlocked = false;
  state::Opening opening = state::Opening::firstRun;
  bool locks = true;
  std::uint64_t timeout_seconds = state::kIdleSeconds;
  std::optional<std::filesystem::path> data_folder;
  bool opened_with_code = false;
  Appearance appearance = Appearance::system;
  std::optional<std::string> language;
  std::optional<HomeLayout> home_layout;
};

// What `begin_setup` answers: the PAPER code in its groups (secret), the
// READ-ME-FIRST text and the folder as passed in.
struct PaperKit {
  codes::PaperGroups groups;
  std::string read_me;
  std::filesystem::path folder;
};

// {"level","name"}.
std::string settings_json(const settings::Settings& settings);
// ["<id>",...].
std::string picture_ids_json(const std::vector<std::string>& ids);
// {"order":[...],"hidden":[...]}.
std::string home_layout_json(const HomeLayout& layout);
// {"unlocked","opening","locks","timeoutSeconds","dataFolder","openedWithCode",
//  "appearance","language","homeLayout"}.
Written session_view_json(const SessionView& view);
// {"groups":[...],"readMe","folder"}, in secure memory.
base::Expected<base::SecureBytes, JsonError> paper_kit_json(const PaperKit& kit);
// The text as one JSON string, in secure memory (the suggested password).
base::SecureBytes secret_text_json(std::string_view text);

// The core's writers, as the commands answer with them (record views, the
// attention list and the timeline in secure memory).
base::SecureBytes record_view_json(const query::RecordView& view);
base::SecureBytes record_views_json(const std::vector<query::RecordView>& views);
std::string history_entries_json(const std::vector<query::HistoryEntry>& entries);
std::string version_entries_json(const std::vector<query::VersionEntry>& entries);
base::SecureBytes attention_json(const query::Attention& attention);
base::SecureBytes timeline_json(const query::Timeline& timeline);
std::string saved_record_json(const editing::SavedRecord& saved);
std::string removal_json(const editing::Removal& removal);
std::string added_picture_json(const editing::AddedPicture& added);
std::string vault_status_json(const open_vault::VaultStatus& status);
std::string procedures_json(const std::vector<procedures::ProcedureSummary>& summaries);
std::string procedure_json(const procedures::ProcedureDetail& detail);

}  // namespace quen::commands
