#pragma once
// The one walker over the tar inside a decrypted age file, shared by the
// vault file's load, its previous copy, backups and archives.
#include <string>
#include <string_view>
#include <vector>

#include "core/base/byte_reader.h"
#include "core/base/secure_bytes.h"
#include "core/base/vault_error.h"

namespace quen::formats {

struct UnpackedFile {
  std::string path;        // a safe vault path (archive_entry_path applied)
  base::SecureBytes bytes;  // plain content, wiped on release
};

// Every regular-file entry of the tar that `reader` yields, in archive order.
// Entries of other types are skipped. `file` names the source in errors:
//   damaged {file, "an entry has an unsafe path"} for a refused entry path;
//   damaged {file, the failure's text} for a read failure, a malformed or
//   truncated archive, or a failure while the rest of the stream after the
//   end marker is read and discarded.
// Nothing is written; on failure every entry read so far is wiped.
base::Result<std::vector<UnpackedFile>> unpack_archive(base::ByteReader& reader, std::string_view file);

}  // namespace quen::formats
