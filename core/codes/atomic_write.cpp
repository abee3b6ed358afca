#include "core/codes/atomic_write.h"

#include "platform/files.h"

namespace quen::codes {

Status write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                             std::string_view display_name) {
  std::filesystem::path beside = target;
  beside += ".new";
  if (auto w = platform::write_file_durably(beside, bytes); !w)
    return base::fail(base::io_error(display_name, w.error()));
  if (auto r = platform::rename_file(beside, target); !r)
    return base::fail(base::io_error(display_name, r.error()));
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (auto s = platform::sync_folder(folder); !s) return base::fail(base::io_error(display_name, s.error()));
  return {};
}

}  // namespace quen::codes
