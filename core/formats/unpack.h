#pragma once
// The one walker over the tar inside a decrypted age file, shared by the
// vault file's load, its previous copy, backups and archives.
//
// The rules every reader follows: only regular files are members (folders,
// links, devices and the rest are passed over without being followed); a
// member's path must be a safe vault path (archive_entry_path: UTF-8, no
// "..", no leading "/", no NUL, backslash or ":", a leading "./" dropped),
// else damaged {file, "an entry has an unsafe path"}; a read failure, a
// malformed or truncated archive, or a failure while the rest of the stream
// after the end marker is read gives damaged {file, the failure's text}.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/byte_reader.h"
#include "core/base/secure_bytes.h"
#include "core/base/vault_error.h"

namespace quen::formats {

class TarReader;

// The member a walk stands on: its checked path and its content, which the
// visitor reads piecewise or whole (or leaves; the walk passes over the rest).
class ArchiveMember {
 public:
  ArchiveMember(TarReader& tar, std::string_view file, std::string path, std::uint64_t size)
      : tar_(tar), file_(file), path_(std::move(path)), size_(size) {}
  const std::string& path() const { return path_; }
  std::uint64_t size() const { return size_; }
  // Up to out.size() bytes of the content; 0 at its end. damaged {file, text}.
  base::Result<std::size_t> read(std::span<std::uint8_t> out);
  // The whole (remaining) content, in wiped memory.
  base::Result<base::SecureBytes> read_all();
  // The lower-case hex SHA-256 of the (remaining) content, read in pieces.
  base::Result<std::string> sha256_hex();

 private:
  TarReader& tar_;
  std::string_view file_;
  std::string path_;
  std::uint64_t size_;
};

// Calls `visit` once per regular-file member, in archive order, and reads the
// stream to its end after the last one. The first error (the walk's or the
// visitor's) ends the walk and is returned.
using MemberVisitor = std::function<base::Status(ArchiveMember&)>;
base::Status walk_archive(base::ByteReader& reader, std::string_view file, const MemberVisitor& visit);

struct UnpackedFile {
  std::string path;        // a safe vault path (archive_entry_path applied)
  base::SecureBytes bytes;  // plain content, wiped on release
};

// Every member of the tar that `reader` yields, in archive order (a path met
// twice is collected twice), under the rules above. Nothing is written; on
// failure every entry read so far is wiped.
base::Result<std::vector<UnpackedFile>> unpack_archive(base::ByteReader& reader, std::string_view file);

}  // namespace quen::formats
