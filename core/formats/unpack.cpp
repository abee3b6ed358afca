#include "core/formats/unpack.h"

#include "core/formats/path.h"
#include "core/formats/tar.h"

namespace quen::formats {

base::Result<std::vector<UnpackedFile>> unpack_archive(base::ByteReader& reader, std::string_view file) {
  TarReader tar(reader);
  std::vector<UnpackedFile> files;
  while (true) {
    auto next = tar.next();
    if (!next) return base::fail(base::damaged_error(file, std::move(next.error())));
    if (!*next) return files;
    auto path = archive_entry_path((*next)->path);
    if (!path) return base::fail(base::damaged_error(file, "an entry has an unsafe path"));
    files.push_back(UnpackedFile{std::move(*path), std::move((*next)->bytes)});
  }
}

}  // namespace quen::formats
