/*
 * Holds the table that ties each command name to its session rule, its needs from the shell, its
 * argument specs and its body, and looks names up in it. The table is built on first use and not
 * changed afterwards, so a pointer to an entry can be handed to a task on another thread. The task
 * reads the arguments in the order of the row and gives them to the body as a vector without keys.
 * Two bodies that work without the state are defined here too.
 */
#include "app/commands/catalogue.h"

#include "app/commands/backup_commands.h"
#include "app/commands/backup_shapes.h"
#include "app/commands/picture_commands.h"
#include "app/commands/profile_commands.h"
#include "app/commands/result_shapes.h"
#include "app/commands/session_commands.h"
#include "app/commands/setup_commands.h"
#include "app/commands/vault_commands.h"
#include "core/backup/found_backup.h"
#include "core/setup/password_words.h"

namespace quen::commands {

namespace {

using K = ArgumentKind;
using R = SessionRule;
using T = Takes;

// These limits follow from the names in the table: lock and tick have 4 bytes,
// open_without_password has 21. A new name outside them is not found until the limit is moved as
// well.
constexpr std::size_t kShortestName = 4;
constexpr std::size_t kLongestName = 21;

// Each row gives name, rule, takes, arguments and body, in the field order of CommandEntry. The
// true at the end of an argument spec marks it as secret, which sends its text into secure memory
// and keeps its value out of refusals. A row that is added, moved or renamed also has to be
// changed in the name list and the counts of the catalogue test.
std::vector<CommandEntry> make_catalogue() {
  // Bodies find their values by position, so the order inside a row must match the body. For
  // test_backup, folder arrives at index 0, name at 1 and code at 2. The add_picture row lists no
  // arguments, because its body gets what it needs from the payload and headers of the call.
  return {
      {"session", R::idle_check, T::state, {}, &session_body},
      {"unlock", R::opens, T::state, {{"code", K::text, true}}, &unlock_body},
      {"lock", R::ends, T::state, {}, &lock_body},
      {"unlock_with_password", R::opens, T::state, {{"password", K::text, true}}, &unlock_with_password_body},
      {"open_without_password", R::opens, T::state, {}, &open_without_password_body},
      {"suggest_folder", R::none, T::app, {}, &suggest_folder_body},
      {"choose_folder", R::none, T::app, {}, &choose_folder_body},
      {"suggest_password", R::none, T::nothing, {}, &suggest_password_body},
      {"begin_setup",
       R::none,
       T::state,
       {{"folder", K::path}, {"password", K::text_or_none, true}, {"language", K::text}},
       &begin_setup_body},
      {"read_me_language", R::session, T::state, {}, &read_me_language_body},
      {"write_read_me", R::session, T::state, {{"language", K::text}}, &write_read_me_body},
      {"finish_setup", R::opens, T::state, {{"copy", K::paper_copy}, {"typed", K::text, true}}, &finish_setup_body},
      {"cancel_setup", R::none, T::state, {}, &cancel_setup_body},
      {"use_existing", R::none, T::state, {{"folder", K::path}}, &use_existing_body},
      {"start_over", R::none, T::state, {}, &start_over_body},
      {"set_appearance", R::none, T::state, {{"appearance", K::appearance}}, &set_appearance_body},
      {"set_language", R::none, T::state, {{"language", K::text}}, &set_language_body},
      {"set_home_layout", R::none, T::state, {{"layout", K::home_layout_or_none}}, &set_home_layout_body},
      {"set_password", R::session, T::state, {{"password", K::text, true}, {"newDaily", K::flag}}, &set_password_body},
      {"remove_password", R::session, T::state, {}, &remove_password_body},
      {"backup_status", R::vault, T::state, {}, &backup_status_body},
      {"make_backup", R::vault, T::state, {{"folder", K::path}}, &make_backup_body},
      {"test_backup",
       R::vault,
       T::state,
       {{"folder", K::path}, {"name", K::text}, {"code", K::text_or_none, true}},
       &test_backup_body},
      {"find_backups", R::none, T::nothing, {{"folder", K::path}}, &find_backups_body},
      {"restore_backup", R::none, T::state, {{"set", K::path}, {"target", K::path}}, &restore_backup_body},
      {"export_archive", R::vault, T::state, {{"folder", K::path}}, &export_archive_body},
      {"check_archive", R::none, T::state, {{"folder", K::path}, {"code", K::text, true}}, &check_archive_body},
      {"forget_archive", R::none, T::state, {}, &forget_archive_body},
      {"attention", R::vault, T::state, {}, &attention_body},
      {"vault", R::vault, T::state, {}, &vault_body},
      {"use_previous_copy", R::vault, T::state, {}, &use_previous_copy_body},
      {"record", R::vault, T::state, {{"id", K::text}, {"asOf", K::date_or_none}}, &record_body},
      {"records",
       R::vault,
       T::state,
       {{"area", K::text_or_none},
        {"recordType", K::text_or_none},
        {"asOf", K::date_or_none},
        {"includeHistory", K::flag_or_none}},
       &records_body},
      {"history", R::vault, T::state, {{"id", K::text}}, &history_body},
      {"changes", R::vault, T::state, {{"id", K::text}}, &changes_body},
      {"version", R::vault, T::state, {{"id", K::text}, {"version", K::text}}, &version_body},
      {"search", R::vault, T::state, {{"text", K::text}, {"includeHistory", K::flag}}, &search_body},
      {"verify", R::vault, T::state, {{"id", K::text}, {"baseSha", K::text}}, &verify_body},
      {"update",
       R::vault,
       T::state,
       {{"id", K::text}, {"baseSha", K::text}, {"meta", K::meta}, {"body", K::text}},
       &update_body},
      {"create", R::vault, T::state, {{"meta", K::meta}, {"body", K::text}}, &create_body},
      {"remove", R::vault, T::state, {{"id", K::text}, {"baseSha", K::text}}, &remove_body},
      {"supersede",
       R::vault,
       T::state,
       {{"id", K::text}, {"baseSha", K::text}, {"meta", K::meta}, {"body", K::text}},
       &supersede_body},
      {"pictures", R::vault, T::state, {{"id", K::text}}, &pictures_body},
      {"picture", R::vault, T::state, {{"id", K::text}, {"file", K::text}}, &picture_body},
      {"photo", R::vault, T::state, {{"id", K::text}}, &photo_body},
      {"add_picture", R::vault, T::state, {}, &add_picture_body},
      {"remove_picture", R::vault, T::state, {{"id", K::text}, {"baseSha", K::text}, {"file", K::text}}, &remove_picture_body},
      {"procedures", R::vault, T::state, {}, &procedures_body},
      {"procedure", R::vault, T::state, {{"id", K::text}}, &procedure_body},
      {"tick",
       R::vault,
       T::state,
       {{"id", K::text}, {"step", K::step_number}, {"done", K::flag}, {"confirmed", K::flag}},
       &tick_body},
      {"finish_run", R::vault, T::state, {{"id", K::text}}, &finish_run_body},
      {"restart_run", R::vault, T::state, {{"id", K::text}}, &restart_run_body},
      {"timeline", R::vault, T::state, {}, &timeline_body},
      {"recent", R::vault, T::state, {{"days", K::day_count_or_none}}, &recent_body},
      {"settings", R::vault, T::state, {}, &settings_body},
      {"save_settings", R::vault, T::state, {{"chosen", K::settings}}, &save_settings_body},
  };
}

}  // namespace

const std::vector<CommandEntry>& command_catalogue() {
  // A local static is initialised once even when several threads arrive together: the others wait
  // until make_catalogue has returned. Being const, the vector cannot grow and move its entries
  // afterwards.
  static const std::vector<CommandEntry> catalogue = make_catalogue();
  return catalogue;
}

// Walks the table from the start and returns the address of the entry inside it, not a copy, so
// the result needs no owner.
const CommandEntry* find_command(std::string_view name) {
  // Turns away lengths that no name has before the table is touched: "tic" has 3 bytes and
  // "open_without_password_" has 22, so both end here.
  if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
  for (const CommandEntry& entry : command_catalogue()) {
    // The letters are compared only when the lengths agree, and case counts: "Session" has the
    // length of "session" but does not match.
    if (entry.name.size() == name.size() && entry.name == name) return &entry;
  }
  return nullptr;
}


// The row for this command has Takes::nothing, so context.state is null here and must not be used.
Answer find_backups_body(CommandContext& context) {
  // Relies on the row giving a path as its first argument; std::get throws for a value of another
  // type, and the task would then answer the internal error. The reference holds because the
  // argument vector lives in answer_task until the body has returned.
  const auto& folder = std::get<std::filesystem::path>(context.arguments[0]);
  auto found = backup::find_backup_sets(folder);
  if (!found) return reject_failure(state::failure_from_core(std::move(found).error()));
  // The search may succeed and the writing still fail, when a folder is not valid UTF-8. The
  // Written carries either outcome, so it goes to answer_written and not to resolve_json.
  return answer_written(found_backups_json(*found));
}

// The words stay out of ordinary strings here: they are picked into SecureBytes, as_text only
// gives a view of them, and the JSON goes on to the answer as SecureBytes too.
Answer suggest_password_body(CommandContext&) {
  base::SecureBytes words = setup::pick_password_words();
  return resolve_secret_json(secret_text_json(base::as_text(words)));
}

}  // namespace quen::commands
