#pragma once
// The vault's tar form, written and read here without any tar library.
//
// Written entries are POSIX ustar regular files: mode 0600, modification
// time 0, type flag "0", magic "ustar" NUL + "00", user and group ids and
// names left as zero bytes. A path longer than the 100-byte name field is
// split into the prefix and name fields at a "/"; a path that fits neither
// way is preceded by a GNU long-name ("L") entry holding the full path. The
// bytes follow the header, padded with zeros to a multiple of 512, and the
// archive ends with 1024 zero bytes.
//
// The reader takes regular files (type "0" or NUL) from any ustar, pax or GNU
// tar, applies GNU long names (kept across a GNU long link entry) and the
// "path" and "size" keys of pax extended headers,
// skips entries of every other type, refuses malformed or truncated archives,
// and after the end marker reads the stream to its end so that a damaged
// tail is found.
//
// Every buffer holding plain content is base::SecureBytes (wiped on release).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/byte_reader.h"
#include "core/base/expected.h"
#include "core/base/secure_bytes.h"
#include "core/base/vault_error.h"

namespace quen::formats {

inline constexpr std::size_t kTarBlock = 512;
inline constexpr std::size_t kTarEndSize = 2 * kTarBlock;

// Exactly the number of bytes TarWriter::add_file appends for one entry.
std::size_t tar_entry_size(std::string_view path, std::size_t size);

// Appends entries to a buffer the caller owns (it must outlive the writer).
// Reserve tar_entry_size(...) sums plus kTarEndSize up front to write the
// whole archive without reallocation.
class TarWriter {
 public:
  explicit TarWriter(base::SecureBytes& out) : out_(out) {}

  // Appends one regular-file entry. Fails, appending nothing, when the path
  // is empty or holds a NUL byte, or the file is too large for the size
  // field (8 GiB and more); the error is a short English text.
  base::Expected<void, std::string> add_file(std::string_view path, std::span<const std::uint8_t> bytes);
  // Appends the end of the archive (1024 zero bytes).
  void finish();

 private:
  base::SecureBytes& out_;
};

struct TarItem {
  std::string_view path;
  std::span<const std::uint8_t> bytes;
};

// A whole in-memory tar of the given entries, in the given order, with its
// end. A writer failure gives `encryption` {reason: the writer's text}.
base::Result<base::SecureBytes> tar_of_entries(std::span<const TarItem> entries);

// One regular-file entry as read: the raw path bytes (long name or pax path
// applied, not yet checked; see archive_entry_path) and the contents.
struct TarFile {
  std::string path;
  base::SecureBytes bytes;
};

// Reads a tar archive from a stream, entry by entry. Not thread-safe; the
// stream must outlive the reader.
class TarReader {
 public:
  explicit TarReader(base::ByteReader& in);
  TarReader(const TarReader&) = delete;
  TarReader& operator=(const TarReader&) = delete;

  // The next regular-file entry, or none once the end marker was read and
  // the rest of the stream drained. A failure is a text: the stream's own
  // error text, or this reader's text for a malformed or truncated archive.
  // After a failure or the end, every further call fails or gives none.
  base::Expected<std::optional<TarFile>, std::string> next();

  // The same walk piecewise: the next regular-file entry's raw path and
  // size, leaving its content to read_content. Whatever of the current
  // entry's content was not read is passed over first.
  struct Header {
    std::string path;
    std::uint64_t size = 0;
  };
  base::Expected<std::optional<Header>, std::string> next_header();
  // Up to out.size() bytes of the current entry's content; 0 at its end.
  base::Expected<std::size_t, std::string> read_content(std::span<std::uint8_t> out);

 private:
  base::Expected<std::size_t, std::string> fill(std::uint8_t* dst, std::size_t n);
  base::Expected<void, std::string> read_exact(std::uint8_t* dst, std::size_t n);
  base::Expected<void, std::string> skip(std::uint64_t n);
  base::Expected<void, std::string> drain();
  base::Expected<void, std::string> finish_entry();

  base::ByteReader& in_;
  base::SecureBytes buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool eof_ = false;
  bool done_ = false;
  std::optional<std::string> failed_;
  std::uint64_t remaining_ = 0;  // content of the current entry not yet read
  std::uint64_t padding_ = 0;    // its padding, passed over after it
};

}  // namespace quen::formats
