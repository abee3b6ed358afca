#pragma once
// What a data folder holds, and whether a set-up target is free to use.
#include <filesystem>

#include "core/base/vault_error.h"
#include "platform/file_system.h"

namespace quen::setup {

// "Exists" means the file's metadata can be read; any error counts as absent.
bool has_vault_file(const std::filesystem::path& folder, platform::FileSystem& fs = platform::real_file_system());
bool has_unlock_file(const std::filesystem::path& folder, platform::FileSystem& fs = platform::real_file_system());
// No vault.tar.age but a c1.tar.age: a folder made by an earlier build.
bool is_earlier_build_folder(const std::filesystem::path& folder,
                             platform::FileSystem& fs = platform::real_file_system());

// Success when the folder does not exist or is empty; folderNotEmpty when it
// holds anything (a hidden file too); io {"the chosen folder"} when it cannot
// be listed or its metadata cannot be read for another reason than "not found".
base::Status check_folder_empty_or_new(const std::filesystem::path& folder,
                                          platform::FileSystem& fs = platform::real_file_system());

}  // namespace quen::setup
