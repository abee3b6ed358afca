#pragma once
// The data folder's lock: one lock file, held by at most one store at a time.
#include <optional>

#include "core/base/vault_error.h"
#include "core/vault/file_system.h"

namespace quen::vault {

// Opens "quenmarrow.lock" in the folder (created when missing, never
// truncated) and takes an exclusive lock without waiting. The open lock
// file; none when the platform cannot lock files; `alreadyOpen` when another
// holder has it (also within this process); `io` {"quenmarrow.lock"} else.
base::Result<std::optional<platform::FileLock>> lock_data_folder(
    const Path& folder, FileSystem& file_system = platform::real_file_system());

}  // namespace quen::vault
