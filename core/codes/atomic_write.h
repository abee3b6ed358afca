#pragma once
// The atomic replacement of a data-folder file.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/codes/result.h"
#include "platform/file_system.h"

namespace quen::codes {

// Writes "<target>.new", flushes it to the disk, renames it over the target and
// flushes the folder. `io` {display_name, os error} on failure; a leftover
// ".new" file is replaced by the next write. The first form works on the
// real disk, the second through the given file system.
Status write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                             std::string_view display_name);
Status write_file_atomically(platform::FileSystem& fs, const std::filesystem::path& target,
                             std::span<const std::uint8_t> bytes, std::string_view display_name);

}  // namespace quen::codes
