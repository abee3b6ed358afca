/*
 * Answers the first-run commands: making a new data folder, adopting an existing one, bringing in
 * an archive, restoring a backup and picking folders. A new set-up takes two calls: the first
 * keeps fresh codes in the shared state and hands out the paper kit, the second checks the copied
 * paper code, writes the folder and opens a session. An archive checked beforehand waits in the
 * same state, and the second call uses it up. Each pending slot has its own mutex, and where both
 * are needed the set-up one is taken first. Refusals are answered as failures with a text key,
 * while a null answer stands for plain success or for nothing to suggest or choose.
 */
#include "app/commands/setup_commands.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/backup_shapes.h"
#include "app/commands/result_shapes.h"
#include "app/commands/session_commands.h"
#include "app/profile/profile.h"
#include "app/state/session.h"
#include "core/backup/found_backup.h"
#include "core/backup/restore.h"
#include "core/base/clock.h"
#include "core/base/text.h"
#include "core/codes/codes.h"
#include "core/exchange/check.h"
#include "core/exchange/import.h"
#include "core/setup/folder_probes.h"
#include "core/setup/read_me.h"
#include "core/setup/vault_folder.h"
#include "platform/file_system.h"

namespace quen::commands {

namespace {

namespace fs = std::filesystem;
using state::Failure;

constexpr std::string_view kSuggestedName = "Quenmarrow data";

state::AppState& state_of(CommandContext& context) { return *context.state; }

// Throws when the index is past the end or the argument holds another type, so callers must use
// the positions in which the command's arguments arrive.
const fs::path& path_argument(CommandContext& context, std::size_t index) {
  return std::get<fs::path>(context.arguments.at(index));
}

// The secret text argument at `index`, or none when it came absent or null.
base::SecureBytes* secret_argument(CommandContext& context, std::size_t index) {
  // The pointer leads into the context's own arguments, so a caller can move the secret out
  // instead of copying it.
  return std::get_if<base::SecureBytes>(&context.arguments.at(index));
}

// The file system every set-up step goes through: the state's, so that
// tests reach these steps with a fault-injecting one.
platform::FileSystem& files_of(state::AppState& state) {
  return state.file_system_for_opening() ? *state.file_system_for_opening() : platform::real_file_system();
}

// Makes the same choice as files_of, but with shared ownership, which is the form the archive
// import is given.
std::shared_ptr<vault::FileSystem> shared_files_of(state::AppState& state) {
  if (state.file_system_for_opening()) return state.file_system_for_opening();
  return std::make_shared<vault::RealFileSystem>();
}

// The system's own message text travels under "reason" beside the failure's key.
Failure with_reason(std::string_view code, const std::error_code& error) {
  return state::make_failure(code, {{"reason", error.message()}});
}

// Turns the result of a profile write into an answer, so every command that ends by changing the
// remembered folder reports a failed write alike.
Answer place_saved(const profile::IoStatus& saved) {
  if (!saved) return reject_failure(with_reason("placeNotSaved", saved.error()));
  return resolve_null();
}

// The text as one JSON string; a path that is not valid UTF-8 cannot be
// written.
Answer answer_path(const fs::path& path) {
  auto text = path_text(path);
  if (!text) return answer_written(Written(base::fail(std::move(text).error())));
  std::string json;
  append_json_string(json, *text);
  return resolve_json(json);
}

// Folds only A to Z, independent of locale; other bytes, including those of multi-byte characters,
// must match exactly.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Group positions count from 1, which leaves 0 free to mean that the mismatch belongs to no single
// group.
Failure mismatch_failure(const CopyMismatch& mismatch) {
  if (mismatch.group == 0) return state::make_failure(mismatch.code);
  return state::make_failure(mismatch.code, {{"group", std::to_string(mismatch.group)}});
}

// What finish_setup wrote after the folder was made, taken away again when a
// later step fails, so that the same set-up can be finished on a retry: every
// entry of the folder (it was empty or missing when the step began, under
// the pending set-up's mutex), the folders it made, and daily-code.txt when
// this set-up wrote it.
class SetupUndo {
 public:
  // Must run before anything is created, because it records which folders are missing now. It
  // walks from the folder upwards and stops at the first entry that exists or cannot be probed.
  // For /a/b/c where only /a exists, it records /a/b/c and then /a/b.
  SetupUndo(platform::FileSystem& files, fs::path folder, fs::path profile_folder)
      : files_(files), folder_(std::move(folder)), profile_folder_(std::move(profile_folder)) {
    for (fs::path p = folder_; !p.empty(); p = p.parent_path()) {
      auto kind = files_.entry_kind(p);
      if (!kind || *kind != platform::EntryKind::missing) break;
      missing_.push_back(p);  // innermost first
      // A root path is its own parent, so without this stop a missing root would keep the loop
      // going for ever.
      if (p == p.parent_path()) break;
    }
  }
  SetupUndo(const SetupUndo&) = delete;
  SetupUndo& operator=(const SetupUndo&) = delete;

  // Until this call the destructor does nothing, so a failure while the folder is still being
  // created is left to the core's own tidying.
  void folder_made() { armed_ = true; }
  void daily_code_written() { daily_code_ = true; }
  // Call this only after the last step that can fail; from then on everything written stays.
  void commit() { armed_ = false; }

  ~SetupUndo() {
    if (!armed_) return;
    // Results are dropped on purpose: a destructor has nobody to report to, and the caller still
    // gets the failure that led here.
    if (daily_code_) (void)profile::remove_daily_code(profile_folder_);
    if (auto names = files_.list_folder(folder_)) {
      for (const std::string& name : *names) (void)files_.remove_tree(folder_ / name);
      (void)files_.sync_folder(folder_);
    }
    // The innermost folder was recorded first, so each child is gone before its parent is tried. A
    // folder that existed before the set-up is not in the list and stays, emptied.
    for (const fs::path& made : missing_) (void)files_.remove(made);  // only empty ones go
  }

 private:
  platform::FileSystem& files_;
  fs::path folder_;
  fs::path profile_folder_;
  std::vector<fs::path> missing_;
  bool armed_ = false;
  bool daily_code_ = false;
};

// Steps 5 to 8 of finish_setup: the folder, its READ-ME-FIRST page, the
// daily code's keeping and the profile's data folder. On a failure,
// everything these steps wrote is taken away again before it answers.
base::Expected<void, Failure> make_data_folder(state::AppState& state, const state::PendingSetup& pending,
                                               const std::optional<state::PendingArchive>& archive) {
  platform::FileSystem& files = files_of(state);
  // Stands before the creation below so that it sees which folders are missing, and its destructor
  // covers every early return after that.
  SetupUndo undo(files, pending.folder, state.profile_folder);
  base::Status made;
  if (archive) {
    exchange::FoundArchivesImport import(archive->archives, archive->key, shared_files_of(state));
    base::SystemClock clock;
    made = setup::create_vault_from_archives(pending.folder, pending.daily, pending.paper, import, clock);
  } else {
    made = setup::create_vault_folder(pending.folder, pending.daily, pending.paper, files);
  }
  // The core takes away what it made on its own failures.
  if (!made) return base::fail(state::failure_from_core(std::move(made).error()));
  undo.folder_made();

  if (auto written = setup::write_read_me_file(pending.folder, pending.language, setup::atomic_writer(files));
      !written) {
    return base::fail(state::failure_from_core(std::move(written).error()));
  }
  // With a password, the unlock file is written for the data folder, whose entries the undo clears
  // anyway. Without one, the daily code goes to the profile folder, outside those entries, so the
  // undo has to be told about it separately.
  if (pending.password) {
    if (auto written =
            codes::write_unlock_file(pending.folder, pending.daily, base::as_text(*pending.password), files);
        !written) {
      return base::fail(state::failure_from_core(std::move(written).error()));
    }
  } else {
    auto written = profile::write_daily_code(state.profile_folder, pending.daily);
    undo.daily_code_written();  // a failed write may have left the file
    if (!written) return base::fail(with_reason("codeNotSaved", written.error()));
  }
  // Comes last because the undo has no step for taking this record back: once the profile names
  // the folder, nothing later may fail.
  if (auto saved = profile::set_data_folder(state.profile_folder, pending.folder); !saved) {
    return base::fail(with_reason("placeNotSaved", saved.error()));
  }
  undo.commit();
  return {};
}

// Takes the pending archive out (its mutex held only for the move).
std::optional<state::PendingArchive> take_pending_archive(state::AppState& state) {
  std::lock_guard<std::mutex> hold(state.archive_mutex);
  std::optional<state::PendingArchive> taken = std::move(state.pending_archive);
  // Moving from an optional leaves it engaged with a moved-from value, so without this reset the
  // slot would still look filled.
  state.pending_archive.reset();
  return taken;
}

// Puts a taken archive back after a failed set-up, unless another one was
// checked meanwhile.
void put_back_archive(state::AppState& state, std::optional<state::PendingArchive> taken) {
  if (!taken) return;
  std::lock_guard<std::mutex> hold(state.archive_mutex);
  // An archive checked while the set-up ran is the newer choice and wins; the taken one is then
  // dropped.
  if (!state.pending_archive) state.pending_archive = std::move(taken);
}

}  // namespace

// A printed copy is proved by its last group alone, while a handwritten one must be typed through
// to the end. The written check eats the typed text group by group from the front, so the first
// difference gives the position to report. With groups AGEX, BCDE and FGHJ, typing BCDEFG leaves
// FG, the start of the third group, and answers writtenStopsBefore with 3; BCDEFGHJK leaves K over
// and answers writtenTooLong.
base::Expected<void, CopyMismatch> check_paper_copy(const codes::PaperGroups& groups, PaperCopy copy,
                                                    std::string_view typed) {
  // Guards the call to back() below, which is undefined on an empty list.
  if (groups.empty()) return base::fail(CopyMismatch{"notLastGroup"});
  if (copy == PaperCopy::printed) {
    if (ascii_equal_ignoring_case(base::trim_white_space(typed), base::as_text(groups.back()))) return {};
    return base::fail(CopyMismatch{"notLastGroup"});
  }
  const base::SecureBytes normalized = codes::normalize_code_text(typed);  // wiped on return
  // Only a view into the normalized buffer, which therefore has to outlive the loop.
  std::string_view rest = base::as_text(normalized);
  // The fixed first group may be left out; typed, it must be typed whole.
  const std::size_t first = rest.starts_with("AGE") ? 0 : 1;
  for (std::size_t g = first; g < groups.size(); ++g) {
    const std::string_view group = base::as_text(groups[g]);
    const std::size_t position = g + 1;
    if (group.empty()) continue;
    // Too little text is left for this group. If what remains matches so far, the copy just stops
    // early, which includes nothing remaining at all; otherwise it differs here.
    if (rest.size() < group.size()) {
      if (group.starts_with(rest)) return base::fail(CopyMismatch{"writtenStopsBefore", position});
      return base::fail(CopyMismatch{"writtenGroupDiffers", position});
    }
    if (!rest.starts_with(group)) return base::fail(CopyMismatch{"writtenGroupDiffers", position});
    rest.remove_prefix(group.size());
  }
  if (!rest.empty()) return base::fail(CopyMismatch{"writtenTooLong"});
  return {};
}

// Writes nothing to disk: it checks the folder and password, makes the codes and keeps them for
// finish_setup. A refusal leaves an earlier pending set-up as it was, while success replaces it,
// so a paper kit from before no longer matches.
Answer begin_setup_body(CommandContext& context) {
  state::AppState& state = state_of(context);
  const fs::path& folder = path_argument(context, 0);
  base::SecureBytes* password = secret_argument(context, 1);
  const auto& language = std::get<std::string>(context.arguments.at(2));
  // On a refusal the password is wiped with the arguments.
  if (state::current_data_folder(state)) return reject_failure(state::make_failure("alreadyHasFolder"));
  if (auto free = setup::check_folder_empty_or_new(folder, files_of(state)); !free) {
    return reject_failure(state::failure_from_core(std::move(free).error()));
  }
  if (password) {
    if (auto ok = codes::check_password_length(base::as_text(*password)); !ok) {
      return reject_failure(state::failure_from_core(std::move(ok).error()));
    }
  }
  // The daily and the paper code are made independently, and only the paper one goes into the kit.
  state::PendingSetup pending{folder, language, std::nullopt, codes::new_code(), codes::new_code()};
  if (password) pending.password = std::move(*password);
  // Built before the pending set-up is moved into the state, because it reads the paper code from
  // it.
  PaperKit kit{codes::paper_code_groups(pending.paper), setup::read_me_text(language), folder};
  {
    std::lock_guard<std::mutex> hold(state.setup_mutex);
    state.pending_setup = std::move(pending);  // the earlier one is wiped as it is replaced
  }
  return answer_written(paper_kit_json(kit));
}

// The set-up mutex is held from the paper check to the reset, so no other call can replace or
// cancel the pending set-up while its folder is being written. A mistyped copy or a failed write
// keeps it pending, and the same call can be tried again.
Answer finish_setup_body(CommandContext& context) {
  state::AppState& state = state_of(context);
  const PaperCopy copy = std::get<PaperCopy>(context.arguments.at(0));
  const base::SecureBytes& typed = std::get<base::SecureBytes>(context.arguments.at(1));
  std::optional<codes::CodeKey> daily;
  bool idle_lock = true;
  {
    std::unique_lock<std::mutex> hold(state.setup_mutex);
    if (!state.pending_setup) return reject_failure(state::make_failure("setupStartAgain"));
    const state::PendingSetup& pending = *state.pending_setup;
    {
      const codes::PaperGroups groups = codes::paper_code_groups(pending.paper);
      if (auto checked = check_paper_copy(groups, copy, base::as_text(typed)); !checked) {
        return reject_failure(mismatch_failure(checked.error()));
      }
    }
    // Taken only after the paper check has passed, so a typing mistake never touches the archive.
    // This locks the archive mutex inside the set-up one; code that needs both must keep that
    // order or risk a deadlock.
    std::optional<state::PendingArchive> archive = take_pending_archive(state);
    if (auto made = make_data_folder(state, pending, archive); !made) {
      put_back_archive(state, std::move(archive));
      return reject_failure(made.error());
    }
    // Copied out because the reset below destroys the pending set-up, while the session is opened
    // after the mutex is released.
    daily.emplace(pending.daily.bytes());
    // The idle lock is on only when a password was set.
    idle_lock = pending.password.has_value();
    state.pending_setup.reset();  // both codes and the password wiped
  }
  // The folder is complete and recorded by now, so a failure here undoes nothing, and calling
  // finish_setup again answers setupStartAgain.
  auto opened = state::open_session(state, std::move(*daily), /*opened_with_code=*/false, idle_lock);
  if (!opened) return reject_failure(opened.error());
  return resolve_null();
}

Answer cancel_setup_body(CommandContext& context) {
  state::AppState& state = state_of(context);
  std::lock_guard<std::mutex> hold(state.setup_mutex);
  state.pending_setup.reset();
  return resolve_null();
}

// Forgets the remembered folder only when it is missing or from an earlier build, no override
// names the folder, and no session is open. Anything else answers nothingToStartOver and leaves
// the profile alone.
Answer start_over_body(CommandContext& context) {
  state::AppState& state = state_of(context);
  const state::Opening opening = state::find_opening(state);
  const bool gone = opening == state::Opening::missing || opening == state::Opening::earlierBuild;
  if (gone && !state.data_folder_override) {
    bool open = false;
    {
      std::lock_guard<std::mutex> hold(state.session_mutex);
      open = state.current_session.has_value();
    }
    if (!open) return place_saved(profile::forget_data_folder(state.profile_folder));
  }
  return reject_failure(state::make_failure("nothingToStartOver"));
}

// The two refusals with their own message are tested before the vault file is looked for, so a
// folder that would pass that last test is still turned away if it is a backup or from an earlier
// build.
Answer use_existing_body(CommandContext& context) {
  state::AppState& state = state_of(context);
  const fs::path& folder = path_argument(context, 0);
  platform::FileSystem& files = files_of(state);
  if (backup::folder_is_backup(folder, files)) return reject_failure(state::make_failure("folderIsBackup"));
  if (setup::is_earlier_build_folder(folder, files)) {
    return reject_failure(state::make_failure("folderFromEarlierBuild"));
  }
  if (setup::has_vault_file(folder, files)) return place_saved(profile::set_data_folder(state.profile_folder, folder));
  return reject_failure(state::make_failure("folderHoldsNoData"));
}

// Finds and checks the archives with the typed code, then keeps both so that finish_setup can
// import without asking for the code again. A failure at any step leaves an archive kept earlier
// in place.
Answer check_archive_body(CommandContext& context) {
  state::AppState& state = state_of(context);
  const fs::path& folder = path_argument(context, 0);
  const base::SecureBytes& code = std::get<base::SecureBytes>(context.arguments.at(1));
  if (state::current_data_folder(state)) return reject_failure(state::make_failure("archiveNeedsNewFolder"));
  auto key = codes::parse_code(base::as_text(code));  // wiped on every way out unless kept
  if (!key) return reject_failure(state::failure_from_core(std::move(key).error()));
  vault::FileSystem& files = files_of(state);
  auto archives = exchange::find_archives(folder, files);
  if (!archives) return reject_failure(state::failure_from_core(std::move(archives).error()));
  auto summaries = exchange::check_archives(files, *archives, *key);
  if (!summaries) {
    // A wrong code gets its own key here instead of the general core failure.
    if (summaries.error().is(base::ErrorKind::wrong_code)) {
      return reject_failure(state::make_failure("archiveWrongCode"));
    }
    return reject_failure(state::failure_from_core(std::move(summaries).error()));
  }
  {
    std::lock_guard<std::mutex> hold(state.archive_mutex);
    state.pending_archive = state::PendingArchive{std::move(*archives), std::move(*key)};
  }
  return resolve_json(archive_summaries_json(*summaries));
}

Answer forget_archive_body(CommandContext& context) {
  state::AppState& state = state_of(context);
  std::lock_guard<std::mutex> hold(state.archive_mutex);
  state.pending_archive.reset();
  return resolve_null();
}

// The steps are ordered so that a refused or failed restore leaves the open session and the
// remembered folder as they were. Only after the restore succeeds is the session ended and the
// profile pointed at the target.
Answer restore_backup_body(CommandContext& context) {
  state::AppState& state = state_of(context);
  const fs::path& set = path_argument(context, 0);
  const fs::path& target = path_argument(context, 1);
  // Held to the end: no command works on the old session meanwhile.
  state::SessionHold hold(state);
  auto& slot = hold.slot();
  // The level rule applies only to an open vault; with no session there is nothing to ask, and the
  // restore goes ahead.
  if (slot) {
    if (auto level = require_standard_level(slot->vault, "restoreOnlyInStandard"); !level) {
      return reject_failure(level.error());
    }
  }
  if (auto restored = backup::restore_backup_set(files_of(state), set, target); !restored) {
    return reject_failure(state::failure_from_core(std::move(restored).error()));
  }
  state::end_session(slot);
  return place_saved(profile::set_data_folder(state.profile_folder, target));
}

// Tries the plain name in the documents folder, or in the home folder if there is none, then
// numbered names from 2: "Quenmarrow data", "Quenmarrow data 2", "Quenmarrow data 3". The first
// that is empty or new is answered; nothing is created.
Answer suggest_folder_body(CommandContext& context) {
  std::optional<fs::path> base = context.shell.documents_folder();
  if (!base) base = context.shell.home_folder();
  if (!base) return resolve_null();
  platform::FileSystem& files = platform::real_file_system();
  auto answer = [](const fs::path& candidate) {
    // A name that cannot be written as text is no answer either.
    if (!path_text(candidate)) return resolve_null();
    return answer_path(candidate);
  };
  fs::path candidate = *base / std::string(kSuggestedName);
  if (setup::check_folder_empty_or_new(candidate, files)) return answer(candidate);
  for (std::uint32_t n = 2;; ++n) {
    candidate = *base / (std::string(kSuggestedName) + " " + std::to_string(n));
    if (setup::check_folder_empty_or_new(candidate, files)) return answer(candidate);
    // Leaves before the increment could wrap round to 0 and make the loop endless.
    if (n == std::numeric_limits<std::uint32_t>::max()) break;
  }
  return resolve_null();
}

// Runs the folder picker on the main thread and blocks this one until it answers. A chosen folder
// answers its path, no choice answers null, and a picker that could not run or threw answers
// folderWindow.
Answer choose_folder_body(CommandContext& context) {
  ShellServices& shell = context.shell;
  // One-shot channel: the main thread answers at most once; a task dropped
  // unrun (or stopping on an exception) closes it unanswered.
  auto channel = std::make_shared<std::promise<std::optional<fs::path>>>();
  std::future<std::optional<fs::path>> answer = channel->get_future();
  // Capturing the shell by reference holds because this function waits for the answer, and the
  // task does not use the shell after giving it.
  const bool handed = shell.run_on_main_thread([channel, &shell]() mutable {
    std::optional<fs::path> chosen;
    try {
      chosen = shell.pick_folder_on_main_thread();
    } catch (...) {
      // Dropping the promise unanswered is what tells the waiting thread of the failure.
      channel.reset();
      return;
    }
    channel->set_value(std::move(chosen));
    channel.reset();
  });
  // Gives up this thread's share so that the task holds the only one. Otherwise a task dropped
  // unrun would leave the promise alive here, and get() below would wait for ever.
  channel.reset();
  if (!handed) return reject_failure(state::make_failure("folderWindow"));
  std::optional<fs::path> chosen;
  try {
    // Throws future_error when the promise was destroyed without an answer.
    chosen = answer.get();
  } catch (const std::future_error&) {
    return reject_failure(state::make_failure("folderWindow"));
  }
  if (!chosen) return resolve_null();
  return answer_path(*chosen);
}

}  // namespace quen::commands
