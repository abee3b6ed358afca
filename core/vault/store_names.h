#pragma once
// The names of a data folder's files (see folder_store.h for the layout), the
// names made from them, and how the store's errors name a file: by its file
// name, never by the full path of the data folder. Pure and thread-safe
// except remove_quietly, which acts through the file system.
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

#include "core/base/random.h"
#include "core/base/vault_error.h"
#include "core/vault/file_system.h"

namespace quen::vault {

inline constexpr std::string_view kVaultFileName = "vault.tar.age";
inline constexpr std::string_view kLockFileName = "quenmarrow.lock";
inline constexpr std::string_view kEarlierBuildFileName = "c1.tar.age";

// The path with ".bak", resp. ".new", appended to its whole file name.
Path bak_path(const Path& path);
Path new_path(const Path& path);
// 32 lower-case hex digits from 16 random bytes, then ".tar.age".
std::string random_attachment_name(const base::RandomSource& random = base::system_random_source());
// The text by which errors name a file: its file name (invalid UTF-8 parts
// replaced by U+FFFD), or the whole path when it has no file name.
std::string path_text(const Path& path);
// Removes each path in order, ignoring failures.
void remove_quietly(FileSystem& file_system, std::initializer_list<Path> paths);
// `io` {file, error}.
base::VaultError fs_error_at(std::string_view file, std::error_code error);

}  // namespace quen::vault
