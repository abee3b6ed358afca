/*
 * Opens, reports and locks the vault's session, changes how it is opened, and writes or recognises
 * the READ-ME-FIRST page. The three opening commands get a code key from a typed code, the
 * password file or the profile, and pass it to state::open_session with flags that the password
 * commands read later. Setting or removing a password stores the key in its new place, clears the
 * old place, and only then changes the session's flags. Where the key may be the PAPER code's, a
 * fresh daily code is made and stored between the two vault steps of the change.
 */
#include "app/commands/session_commands.h"

#include <optional>
#include <string>
#include <utility>

#include "app/commands/result_shapes.h"
#include "app/profile/profile.h"
#include "app/state/session.h"
#include "core/base/utf8.h"
#include "core/codes/codes.h"
#include "core/setup/read_me.h"
#include "core/setup/vault_folder.h"
#include "platform/file_system.h"

namespace quen::commands {

namespace {

using state::Failure;

state::AppState& state_of(CommandContext& context) { return *context.state; }

// The reference points into the context's arguments, so it and a view made from it last only as
// long as they do. A missing index or an argument of another type throws.
const base::SecureBytes& secret_argument(CommandContext& context, std::size_t index) {
  return std::get<base::SecureBytes>(context.arguments.at(index));
}

Answer answer_opened(const base::Expected<void, Failure>& opened) {
  if (!opened) return reject_failure(opened.error());
  return resolve_null();
}

// The text with every byte of an invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    auto bad = base::first_invalid_utf8(text);
    if (!bad) {
      out.append(text);
      break;
    }
    // The offset is that of the first invalid byte. For "a\xFFb" it is 1: "a" is kept, U+FFFD is
    // added, and the scan goes on from "b".
    out.append(text.substr(0, *bad));
    out.append("\xEF\xBF\xBD");
    // Steps over one byte, so a broken sequence of several bytes can give several replacement
    // characters. Each round removes at least one byte, which ends the loop.
    text.remove_prefix(*bad + 1);
  }
  return out;
}

Failure with_reason(std::string_view code, const std::error_code& error) {
  return state::make_failure(code, {{"reason", error.message()}});
}

// Every step answers the first failure; the session and its key stay as
// they were, `fresh` is wiped when it goes out of scope.
base::Expected<void, Failure> change_daily_code(open_vault::OpenVault& vault, codes::CodeKey& session_key,
                                                const auto& keep_new_code) {
  // The order matters: the vault prepares for the new code, the callback stores that code, and
  // only then does the vault finish. Finishing first could leave a vault whose daily code has been
  // stored nowhere.
  codes::CodeKey fresh = codes::new_code();
  if (auto begun = vault.begin_daily_code_change(codes::code_recipient(fresh)); !begun) {
    return base::fail(state::failure_from_core(std::move(begun).error()));
  }
  if (auto kept = keep_new_code(fresh); !kept) return kept;
  // The vault gets a key built from the same bytes, because `fresh` itself is still to be moved
  // into the session.
  if (auto finished = vault.finish_daily_code_change(codes::CodeKey(fresh.bytes())); !finished) {
    return base::fail(state::failure_from_core(std::move(finished).error()));
  }
  session_key = std::move(fresh);
  return {};
}

}  // namespace

base::Expected<void, Failure> require_standard_level(const open_vault::OpenVault& vault, std::string_view refusal) {
  auto settings = vault.settings();
  if (settings && settings->level == settings::SupportLevel::standard) return {};
  return base::fail(state::make_failure(refusal));
}

Answer session_body(CommandContext& context) {
  state::AppState& state = state_of(context);
  // Comes before the view is built, so a session whose idle time has run out is reported as locked
  // and not as open one last time.
  state::lock_if_idle(state);
  SessionView view;
  view.opening = state::find_opening(state);
  std::lock_guard<std::mutex> hold(state.session_mutex);
  if (state.current_session) {
    view.unlocked = true;
    view.locks = state.current_session->idle_lock;
    view.opened_with_code = state.current_session->opened_with_code;
  } else {
    // Without a session this tells what the next opening would give: one without a password makes
    // a session that does not lock when idle.
    view.locks = view.opening != state::Opening::noPassword;
  }
  if (auto folder = state::current_data_folder(state)) {
    // Never refused: a folder that is not valid UTF-8 is shown with
    // replacement characters, so the page can always start.
    view.data_folder = std::filesystem::path(lossy_utf8(folder->native()));
  }
  profile::Stored stored = profile::load_profile(state.profile_folder);
  view.appearance = stored.appearance;
  view.language = stored.language;
  // Normalised on reading as well as on saving, so the page gets a normal layout whatever the file
  // holds. A default layout is left out and reported as null.
  if (stored.home_layout) {
    profile::HomeLayout layout = profile::normalise_home_layout(*stored.home_layout);
    if (!profile::is_default_home_layout(layout)) view.home_layout = std::move(layout);
  }
  return answer_written(session_view_json(view));
}

Answer unlock_body(CommandContext& context) {
  state::AppState& state = state_of(context);
  // Checked before the code is parsed, so without a data folder even an empty code answers
  // noDataFolder and not invalidCode.
  if (!state::current_data_folder(state)) return reject_failure(state::make_failure("noDataFolder"));
  auto key = codes::parse_code(base::as_text(secret_argument(context, 0)));
  if (!key) return reject_failure(state::failure_from_core(std::move(key).error()));
  // The first flag, opened_with_code, is false when the folder comes from the override. typed_code
  // is true in both cases, and it is what still marks a typed PAPER code under the override.
  return answer_opened(state::open_session(state, std::move(*key), !state.data_folder_override.has_value(),
                                           /*idle_lock=*/true, /*typed_code=*/true));
}

Answer unlock_with_password_body(CommandContext& context) {
  state::AppState& state = state_of(context);
  auto folder = state::current_data_folder(state);
  if (!folder) return reject_failure(state::make_failure("noDataFolder"));
  auto key = codes::open_unlock_file(*folder, base::as_text(secret_argument(context, 0)));
  if (!key) return reject_failure(state::failure_from_core(std::move(key).error()));
  return answer_opened(state::open_session(state, std::move(*key), false, true));
}

Answer open_without_password_body(CommandContext& context) {
  state::AppState& state = state_of(context);
  auto key = profile::read_daily_code(state.profile_folder);
  if (!key) {
    // A VaultError, such as invalidCode for a file that holds no code, is passed on as it is;
    // another kind of error answers noPasswordCodeMissing.
    if (auto* invalid = std::get_if<base::VaultError>(&key.error())) {
      return reject_failure(state::failure_from_core(std::move(*invalid)));
    }
    return reject_failure(state::make_failure("noPasswordCodeMissing"));
  }
  return answer_opened(state::open_session(state, std::move(*key), false, false));
}

Answer lock_body(CommandContext& context) {
  state::AppState& state = state_of(context);
  std::lock_guard<std::mutex> hold(state.session_mutex);
  // Called whether or not there is a session, so locking twice answers null twice.
  state::end_session(state.current_session);
  return resolve_null();
}

Answer set_password_body(CommandContext& context) {
  state::AppState& state = state_of(context);
  const std::string_view password = base::as_text(secret_argument(context, 0));
  const bool new_daily = std::get<bool>(context.arguments.at(1));
  // The length comes first, before the folder and the session are looked at, so a short password
  // gets the same answer in every state.
  if (auto ok = codes::check_password_length(password); !ok) {
    return reject_failure(state::failure_from_core(std::move(ok).error()));
  }
  auto folder = state::current_data_folder(state);
  if (!folder) return reject_failure(state::make_failure("noDataFolder"));
  state::SessionHold hold(state);
  auto& slot = hold.slot();
  if (!slot) return reject_failure(state::make_failure("locked"));
  state::Session& session = *slot;
  // A session marked opened_with_code may set a password at any level. Under the folder override
  // the mark is false even after a typed code, so the level is checked there too.
  if (!session.opened_with_code) {
    if (auto level = require_standard_level(session.vault, "passwordChangeOnlyInStandard"); !level) {
      return reject_failure(level.error());
    }
  }
  // The profile's copy of the code would open the vault without the password, so it has to go once
  // a password is set.
  auto remove_old = [&]() -> base::Expected<void, Failure> {
    if (auto removed = profile::remove_daily_code(state.profile_folder); !removed) {
      return base::fail(with_reason("oldCodeNotRemoved", removed.error()));
    }
    return {};
  };
  // A session opened by typing a code may hold the PAPER code's key, which
  // never goes to disk: it always gets a new daily code.
  if (new_daily || session.opened_with_code || session.typed_code) {
    auto changed = change_daily_code(session.vault, session.key,
                                     [&](const codes::CodeKey& fresh) -> base::Expected<void, Failure> {
                                       // Runs between the vault's two steps: unlock.age is written
                                       // with the new code first, then the profile's copy is
                                       // removed. If either fails, the vault's change is not
                                       // finished and the session keeps its key.
                                       if (auto written = codes::write_unlock_file(*folder, fresh, password);
                                           !written) {
                                         return base::fail(state::failure_from_core(std::move(written).error()));
                                       }
                                       return remove_old();
                                     });
    if (!changed) return reject_failure(changed.error());
  } else {
    // The daily code stays the same and the vault is not touched; only the file that holds the
    // code under the password is written again.
    if (auto written = codes::write_unlock_file(*folder, session.key, password); !written) {
      return reject_failure(state::failure_from_core(std::move(written).error()));
    }
    if (auto removed = remove_old(); !removed) return reject_failure(removed.error());
  }
  // Reached only when each step has succeeded. From here the session counts as one opened with a
  // password: it locks when idle, and a further change needs the Standard level.
  session.opened_with_code = false;
  session.typed_code = false;
  session.idle_lock = true;
  // Restarts the idle count, so that time passed before the password was set does not count
  // towards the lock.
  const state::Moment now = state::idle_clock_now(state.idle_clock);
  session.activity.last_activity = state::later_of(session.activity.last_activity, now);
  session.activity.last_check = state::later_of(session.activity.last_check, now);
  return resolve_null();
}

Answer remove_password_body(CommandContext& context) {
  state::AppState& state = state_of(context);
  auto folder = state::current_data_folder(state);
  if (!folder) return reject_failure(state::make_failure("noDataFolder"));
  state::SessionHold hold(state);
  auto& slot = hold.slot();
  if (!slot) return reject_failure(state::make_failure("locked"));
  state::Session& session = *slot;
  // Asked of each session, however it was opened, unlike in set_password.
  if (auto level = require_standard_level(session.vault, "passwordRemoveOnlyInStandard"); !level) {
    return reject_failure(level.error());
  }
  // Saves the code in the profile before removing unlock.age, so a failed save leaves the password
  // file in place.
  auto keep = [&](const codes::CodeKey& key) -> base::Expected<void, Failure> {
    if (auto written = profile::write_daily_code(state.profile_folder, key); !written) {
      return base::fail(with_reason("codeNotSaved", written.error()));
    }
    if (auto removed = codes::remove_unlock_file(*folder); !removed) {
      return base::fail(state::failure_from_core(std::move(removed).error()));
    }
    return {};
  };
  // As for set_password: the PAPER code's key is never written out.
  if (session.opened_with_code || session.typed_code) {
    auto changed = change_daily_code(session.vault, session.key, keep);
    if (!changed) return reject_failure(changed.error());
  } else if (auto kept = keep(session.key); !kept) {
    return reject_failure(kept.error());
  }
  session.opened_with_code = false;
  session.typed_code = false;
  session.idle_lock = false;
  const state::Moment now = state::idle_clock_now(state.idle_clock);
  // last_activity stays as it was, since with idle_lock off the idle count no longer ends this
  // session.
  session.activity.last_check = state::later_of(session.activity.last_check, now);
  return resolve_null();
}

namespace {

// The presence check of the two READ-ME-FIRST commands: the mutex is held
// only to look.
bool session_present(state::AppState& state) {
  // Released on return, so the session may end before the caller goes on. The two callers then
  // work on the page's file and not on the vault.
  std::lock_guard<std::mutex> hold(state.session_mutex);
  return state.current_session.has_value();
}

}  // namespace

Answer write_read_me_body(CommandContext& context) {
  state::AppState& state = state_of(context);
  if (!session_present(state)) return reject_failure(state::make_failure("locked"));
  auto folder = state::current_data_folder(state);
  if (!folder) return reject_failure(state::make_failure("noDataFolder"));
  const auto& language = std::get<std::string>(context.arguments.at(0));
  if (auto written = setup::write_read_me_file(*folder, language); !written) {
    return reject_failure(state::failure_from_core(std::move(written).error()));
  }
  return resolve_null();
}

Answer read_me_language_body(CommandContext& context) {
  state::AppState& state = state_of(context);
  if (!session_present(state)) return reject_failure(state::make_failure("locked"));
  auto folder = state::current_data_folder(state);
  if (!folder) return reject_failure(state::make_failure("noDataFolder"));
  auto bytes = platform::real_file_system().read(*folder / "READ-ME-FIRST.txt");
  // A page that cannot be read and one whose language is not recognised both answer null, not a
  // failure.
  if (!bytes) return resolve_null();
  auto tag = setup::detect_read_me_language(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!tag) return resolve_null();
  std::string json;
  append_json_string(json, *tag);
  return resolve_json(json);
}

}  // namespace quen::commands
