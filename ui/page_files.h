#pragma once
// The built web interface as compiled into the executable: one blob of
// brotli-compressed files and a table of where each file lies in it. The
// definitions are generated at build time by page_table_generator from the
// page build's output folder; nothing here changes while the program runs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quen::page_files {

// One built file: its key (the path inside the output folder with a leading
// "/"), where its compressed bytes lie in blob(), and its uncompressed size.
struct Entry {
  std::string_view key;
  std::size_t offset;
  std::size_t compressed_size;
  std::size_t size;
};

// Every entry, sorted by key in byte order.
std::span<const Entry> entries();
// The compressed bytes of all entries, one after another.
std::span<const std::uint8_t> blob();
// "'sha256-" + Base64 (with padding) of the SHA-256 of the uncompressed entry
// chunk, then the same of the screens chunk.
std::array<std::string_view, 2> script_hashes();

}  // namespace quen::page_files
