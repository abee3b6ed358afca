/*
 * Finds the data folder, tells how it can be opened, and builds the session that commands on the
 * vault run against. Opening passes ownership along: the folder store goes into the vault, the
 * vault into the session, the session into the slot in AppState. Once the old session is ended, a
 * step that fails leaves that slot empty.
 */
#include "app/state/session.h"

#include "app/profile/profile.h"
#include "core/setup/folder_probes.h"
#include "core/vault/folder_store.h"
#include "platform/files.h"

namespace quen::state {

std::optional<std::filesystem::path> current_data_folder(const AppState& state) {
  if (state.data_folder_override) return state.data_folder_override;
  return profile::load_profile(state.profile_folder).data_folder;
}

Opening find_opening(const AppState& state) {
  const auto folder = current_data_folder(state);
  if (!folder) return Opening::firstRun;
  // Asked before the vault probe: a folder with c1.tar.age but no vault.tar.age would otherwise
  // come out as missing.
  if (setup::is_earlier_build_folder(*folder)) return Opening::earlierBuild;
  if (!setup::has_vault_file(*folder)) return Opening::missing;
  if (setup::has_unlock_file(*folder)) return Opening::password;
  if (state.data_folder_override) return Opening::code;
  auto kind = platform::entry_kind(state.profile_folder / profile::kDailyCodeFile);
  if (kind && *kind != platform::EntryKind::missing) return Opening::noPassword;
  return Opening::code;
}

base::Expected<void, Failure> open_session(AppState& state, codes::CodeKey key, bool opened_with_code, bool idle_lock,
                                           bool typed_code) {
  const auto folder = current_data_folder(state);
  // `key` is wiped when it goes out of scope on every failure path.
  if (!folder) return base::fail(make_failure("noDataFolder"));
  SessionHold hold(state);
  auto& slot = hold.slot();
  // The old store must give up its folder lock first, or reopening the same folder fails with
  // alreadyOpen.
  end_session(slot);
  // The store gets its own copy, since `key` itself moves into the session below.
  auto store = state.file_system_for_opening()
                   ? vault::FolderStore::open(*folder, codes::CodeKey(key.bytes()), state.file_system_for_opening())
                   : vault::FolderStore::open(*folder, codes::CodeKey(key.bytes()));
  if (!store) return base::fail(failure_from_core(std::move(store).error()));
  auto opened = open_vault::OpenVault::open(std::move(*store), state.clock_for_opening());
  if (!opened) return base::fail(failure_from_core(std::move(opened).error()));
  // Read after decryption, so the time spent opening does not count as idle.
  const Moment now = idle_clock_now(state.idle_clock);
  slot.emplace(Session{std::move(*opened), Activity{now, now}, std::move(key), opened_with_code, idle_lock, typed_code});
  return {};
}

bool idle_lock_check(AppState& state) { return lock_if_idle(state); }

}  // namespace quen::state
