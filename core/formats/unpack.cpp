/*
 * Walks the members of a tar stream and hands them to a visitor one at a time, turning a reader
 * failure into a damaged error that names the file. The members share one TarReader, so content
 * must be read while the walk stands on its member. Unpacking is a walk whose visitor reads each
 * member whole and collects it.
 */
#include "core/formats/unpack.h"

#include "core/base/sha256.h"
#include "core/formats/path.h"
#include "core/formats/tar.h"

namespace quen::formats {

base::Result<std::size_t> ArchiveMember::read(std::span<std::uint8_t> out) {
  auto n = tar_.read_content(out);
  if (!n) return base::fail(base::damaged_error(file_, std::move(n.error())));
  return *n;
}

base::Result<base::SecureBytes> ArchiveMember::read_all() {
  // Grows as bytes arrive, so a size field that lies allocates no more than
  // the stream holds.
  constexpr std::size_t kFirstChunk = 64 * 1024;
  base::SecureBytes bytes;
  std::size_t filled = 0;
  // For 200000 bytes the buffer grows to 65536, 131072 and 200000. If part of the content was read
  // earlier, read gives 0 before filled reaches size_, and the last resize trims the buffer to
  // what arrived.
  while (filled < size_) {
    if (filled == bytes.size())
      bytes.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(size_, std::max<std::uint64_t>(kFirstChunk, 2 * bytes.size()))));
    auto n = read(std::span<std::uint8_t>(bytes.data() + filled, bytes.size() - filled));
    if (!n) return base::fail(std::move(n).error());
    if (*n == 0) break;
    filled += *n;
  }
  bytes.resize(filled);
  return bytes;
}

base::Result<std::string> ArchiveMember::sha256_hex() {
  base::Sha256 digest;
  base::SecureBytes piece(64 * 1024);
  while (true) {
    auto n = read(piece);
    if (!n) return base::fail(std::move(n).error());
    if (*n == 0) break;
    digest.update(std::span<const std::uint8_t>(piece.data(), *n));
  }
  return base::to_hex(digest.finish());
}

base::Status walk_archive(base::ByteReader& reader, std::string_view file, const MemberVisitor& visit) {
  TarReader tar(reader);
  while (true) {
    auto next = tar.next_header();
    if (!next) return base::fail(base::damaged_error(file, std::move(next.error())));
    if (!*next) return {};
    auto path = archive_entry_path((*next)->path);
    if (!path) return base::fail(base::damaged_error(file, "an entry has an unsafe path"));
    ArchiveMember member(tar, file, std::move(*path), (*next)->size);
    // The member lives only for this call. The visitor's error is returned as it is, without a
    // damaged error around it.
    if (auto st = visit(member); !st) return st;
  }
}

base::Result<std::vector<UnpackedFile>> unpack_archive(base::ByteReader& reader, std::string_view file) {
  std::vector<UnpackedFile> files;
  auto walked = walk_archive(reader, file, [&](ArchiveMember& member) -> base::Status {
    auto bytes = member.read_all();
    if (!bytes) return base::fail(std::move(bytes).error());
    files.push_back(UnpackedFile{member.path(), std::move(*bytes)});
    return {};
  });
  if (!walked) return base::fail(std::move(walked).error());
  return files;
}

}  // namespace quen::formats
