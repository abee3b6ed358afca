#pragma once
// Making a new data folder: the READ-ME-FIRST page and the first vault file,
// encrypted to the daily and the PAPER code.
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "core/codes/codes.h"
#include "core/base/vault_error.h"
#include "core/base/clock.h"

namespace quen::setup {

// The marker file that makes a vault file a vault (172 bytes).
std::string_view vault_marker_text();

// The atomic file write used by set-up; replaceable in tests to inject failures.
using FileWriter = std::function<base::Status(const std::filesystem::path& target,
                                                 std::span<const std::uint8_t> bytes, std::string_view display_name)>;
// codes::write_file_atomically through the given file system.
FileWriter atomic_writer(platform::FileSystem& fs = platform::real_file_system());

// Creates the folder (and missing parents), writes the English READ-ME-FIRST
// page and a vault file holding VAULT.md and app/recipients.txt, checked to
// open with both codes before it is written. On any failure everything this
// call created is removed again (files, then folders it made), so the folder
// is as it was and set-up can be tried again.
// Every probe, folder creation and removal goes through `fs`, and so do the
// writes unless `write` is given.
base::Status create_vault_folder(const std::filesystem::path& folder, const codes::CodeKey& daily,
                                    const codes::CodeKey& paper, platform::FileSystem& fs = platform::real_file_system());
base::Status create_vault_folder(const std::filesystem::path& folder, const codes::CodeKey& daily,
                                    const codes::CodeKey& paper, const FileWriter& write,
                                    platform::FileSystem& fs = platform::real_file_system());

// The exchange-archive half of a set-up that brings in archives: checking
// them again at the moment of the set-up, and bringing them into the new
// folder. Implemented by the exchange archives; set-up only orders the steps.
class ArchiveImport {
 public:
  virtual ~ArchiveImport() = default;
  virtual base::Status check_archives() = 0;
  virtual base::Status import_archives(const std::filesystem::path& folder, const codes::CodeKey& daily,
                                          const base::Clock& clock) = 0;
};

// Checks the archives again (nothing is written when they no longer check),
// creates the folder as create_vault_folder does, then brings them in. When
// the import fails (other than `saveUncertain`, after which nothing is
// removed) the files and folders create_vault_folder made are removed again,
// so that the set-up can be tried again.
base::Status create_vault_from_archives(const std::filesystem::path& folder, const codes::CodeKey& daily,
                                           const codes::CodeKey& paper, ArchiveImport& archives,
                                           const base::Clock& clock);

// Writes the page in a language (see read_me_text) as the folder's READ-ME-FIRST.txt.
base::Status write_read_me_file(const std::filesystem::path& folder, std::string_view tag,
                                   const FileWriter& write = atomic_writer());

}  // namespace quen::setup
