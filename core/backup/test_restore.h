#pragma once
// The restore test of a backup set: everything a restore would rely on is
// checked (the manifest, every file's digest, the vault file and every
// attachment copy decrypting with the key and unpacking), and every failure
// becomes a problem text. And the test of a recorded set on request.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backup/backup_test_result.h"
#include "core/codes/codes.h"
#include "core/index/borrowed_vault.h"
#include "core/index/refresh.h"
#include "core/base/error_messages.h"
#include "core/base/vault_error.h"
#include "core/vault/file_system.h"
#include "core/vault/vault.h"

namespace quen::backup {

struct TestOutcome {
  // Record files in the tested vault file; only when it decrypted, unpacked
  // and held "VAULT.md".
  std::optional<std::uint64_t> records;
  std::vector<std::string> problems;  // in the order found; empty: passed
};

// Tests the set in `set_folder` whose attachment copies lie in `root`/files,
// reading through `file_system`. With `compare`, the vault file must hold
// exactly the files of that vault. Never fails.
TestOutcome test_restore_set(vault::FileSystem& file_system, const std::filesystem::path& set_folder,
                             const std::filesystem::path& root, const codes::CodeKey& key, const vault::Vault* compare);

// Tests the set `name` recorded at the place `folder` with `code` (none: the
// code in use), records the outcome ("restore-test") and answers it.
// `notFound` for a place or set the list does not hold, or a name that is not
// one folder name; the list's `damaged` error; the commit's error. `code` is
// wiped when the call ends.
base::Result<BackupTest> test_backup_set(const index::MutableBorrowedVault& parts, std::string_view folder, std::string_view name,
                                            std::optional<codes::CodeKey> code);

}  // namespace quen::backup
