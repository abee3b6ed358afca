#pragma once
// The application state: one per process, never copied. It holds the
// per-computer profile folder, the data-folder override, the idle clock, the
// open session while the vault is unlocked, and the two hand-offs of the
// first-run flow, each behind its own mutex. Nothing nests the session mutex
// with the other two.
//
// Secrets: a session's key, the pending set-up's codes and password and the
// pending archive's key live in secure memory and are wiped when dropped or
// replaced.
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/idle_clock.h"
#include "core/base/secure_bytes.h"
#include "core/codes/codes.h"
#include "core/exchange/check.h"
#include "core/open_vault/open_vault.h"
#include "core/base/clock.h"
#include "core/vault/file_system.h"

namespace quen::state {

// The idle limit of a session that locks, in seconds.
inline constexpr std::uint64_t kIdleSeconds = 900;

// The idle bookkeeping of a session.
struct Activity {
  Moment last_activity;  // the last command that worked on the open vault
  Moment last_check;     // the last evaluation of the idle rule
};

// The vault while it is unlocked.
struct Session {
  open_vault::OpenVault vault;
  Activity activity;
  codes::CodeKey key;  // wiped when dropped or assigned over
  bool opened_with_code = false;
  bool idle_lock = true;
  // Opened by typing a code, whatever the override: the key may be the
  // PAPER code's, which must never be written to disk. Never reported;
  // cleared once set_password or remove_password replaced the key.
  bool typed_code = false;
};

// How the data folder can be opened.
enum class Opening { firstRun, missing, earlierBuild, password, noPassword, code };

// "firstRun", "missing", "earlierBuild", "password", "noPassword", "code".
std::string_view opening_text(Opening opening);

// One exchange archive chosen in a folder (kind, path, date).
using exchange::FoundArchive;

// What begin_setup keeps for finish_setup; dropping it wipes both codes and
// the password.
struct PendingSetup {
  std::filesystem::path folder;
  std::string language;
  std::optional<base::SecureBytes> password;
  codes::CodeKey daily;
  codes::CodeKey paper;
};

// The archives check_archive accepted, with the key of the code that opened
// them (wiped when dropped).
struct PendingArchive {
  std::vector<FoundArchive> archives;
  codes::CodeKey key;
};

class AppState {
 public:
  // `core_clock` is the clock every opening hands to its vault; none gives
  // each opening a new SystemClock (tests pass a FixedClock). `file_system`
  // is what the folder store of every opening goes through; none is the
  // real one (tests pass a fault-injecting one).
  AppState(std::filesystem::path profile_folder, std::optional<std::filesystem::path> data_folder_override,
           IdleClock idle_clock, std::shared_ptr<const base::Clock> core_clock = nullptr,
           std::shared_ptr<vault::FileSystem> file_system = nullptr);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // The clock for a new opening.
  std::shared_ptr<const base::Clock> clock_for_opening() const;
  // The file system for a new opening's store, or null for the real one.
  const std::shared_ptr<vault::FileSystem>& file_system_for_opening() const { return file_system_; }

  const std::filesystem::path profile_folder;
  const std::optional<std::filesystem::path> data_folder_override;
  const IdleClock idle_clock;

  std::mutex session_mutex;
  std::optional<Session> current_session;  // empty while locked

  std::mutex setup_mutex;
  std::optional<PendingSetup> pending_setup;

  std::mutex archive_mutex;
  std::optional<PendingArchive> pending_archive;

 private:
  const std::shared_ptr<const base::Clock> core_clock_;
  const std::shared_ptr<vault::FileSystem> file_system_;
};

// Ends the session in the slot, when there is one: the open vault is dropped
// (its folder lock released, its files wiped) and its key wiped. The caller
// holds the session mutex.
void end_session(std::optional<Session>& slot) noexcept;

// The session mutex held for one command's work on the session. Should the
// holder leave by an exception, the session is ended before the mutex is
// released: its open vault may be half-updated in memory.
class SessionHold {
 public:
  explicit SessionHold(AppState& state)
      : lock_(state.session_mutex), slot_(state.current_session), exceptions_(std::uncaught_exceptions()) {}
  ~SessionHold() {
    if (std::uncaught_exceptions() > exceptions_) end_session(slot_);
  }
  SessionHold(const SessionHold&) = delete;
  SessionHold& operator=(const SessionHold&) = delete;

  std::optional<Session>& slot() { return slot_; }

 private:
  std::unique_lock<std::mutex> lock_;
  std::optional<Session>& slot_;
  int exceptions_;
};

}  // namespace quen::state
