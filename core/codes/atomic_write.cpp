/*
 * Hands a whole-file replacement to the platform file system and turns its error into an io error
 * that carries the display name in place of the path; the shorter form supplies the real disk.
 */
#include "core/codes/atomic_write.h"

namespace quen::codes {

Status write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                             std::string_view display_name) {
  return write_file_atomically(platform::real_file_system(), target, bytes, display_name);
}

Status write_file_atomically(platform::FileSystem& fs, const std::filesystem::path& target,
                             std::span<const std::uint8_t> bytes, std::string_view display_name) {
  if (auto w = fs.write_atomically(target, bytes); !w) return base::fail(base::io_error(display_name, w.error()));
  return {};
}

}  // namespace quen::codes
