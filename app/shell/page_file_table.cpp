/*
 * Gives out compressed files from one blob through an index sorted by key. The constructor checks
 * the byte range and the order of the entries once; find relies on that order for its binary
 * search, and lookup relies on the ranges to point into the blob without another check. The table
 * only holds spans, so the entries and the blob must outlive it.
 */
#include "app/shell/page_file_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quen::shell {
namespace {

[[noreturn]] void corrupt(std::string_view key, std::string_view what) {
  std::fprintf(stderr, "quenmarrow: the embedded page table is corrupt: %.*s: %.*s\n", static_cast<int>(key.size()),
               key.data(), static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace

PageFileTable::PageFileTable(std::span<const page_files::Entry> entries, std::span<const std::uint8_t> blob,
                             std::vector<std::string> script_hashes)
    : entries_(entries), blob_(blob), script_hashes_(std::move(script_hashes)) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const page_files::Entry& e = entries_[i];
    // Subtracting after the first test cannot go below zero, while offset + compressed_size could
    // wrap around and pass.
    if (e.offset > blob_.size() || e.compressed_size > blob_.size() - e.offset) corrupt(e.key, "bytes outside the blob");
    // The strict comparison also rejects a duplicate key, since equal keys are not less than each
    // other.
    if (i > 0 && !(entries_[i - 1].key < e.key)) corrupt(e.key, "keys out of order");
    // Each HTML key gets an empty list, so page_hashes answers for it with the shared script
    // hashes alone.
    if (e.key.ends_with(".html")) own_page_hashes_.emplace(std::string(e.key), std::vector<std::string>{});
  }
}

PageFileTable PageFileTable::embedded() {
  const auto hashes = page_files::script_hashes();
  return PageFileTable(page_files::entries(), page_files::blob(), {std::string(hashes[0]), std::string(hashes[1])});
}

const page_files::Entry* PageFileTable::find(std::string_view key) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const page_files::Entry& e, std::string_view k) { return e.key < k; });
  return it != entries_.end() && it->key == key ? &*it : nullptr;
}

bool PageFileTable::contains(std::string_view key) const { return find(key) != nullptr; }

std::optional<std::vector<std::uint8_t>> PageFileTable::lookup(std::string_view key) const {
  const page_files::Entry* e = find(key);
  if (e == nullptr) return std::nullopt;
  std::vector<std::uint8_t> bytes(e->size);
  // On entry this is the room in the buffer, on return the count of bytes written. A longer stream
  // makes the call fail; a shorter one succeeds with a smaller count, which the second check
  // catches.
  std::size_t size = bytes.size();
  const auto result = BrotliDecoderDecompress(e->compressed_size, blob_.data() + e->offset, &size, bytes.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS) corrupt(e->key, "the bytes do not decompress to the recorded size");
  if (size != e->size) corrupt(e->key, "the bytes decompress to fewer bytes than recorded");
  return bytes;
}

std::vector<std::string_view> PageFileTable::keys() const {
  std::vector<std::string_view> out;
  out.reserve(entries_.size());
  for (const page_files::Entry& e : entries_) out.push_back(e.key);
  return out;
}

std::optional<std::vector<std::string>> PageFileTable::page_hashes(std::string_view html_key) const {
  const auto it = own_page_hashes_.find(html_key);
  if (it == own_page_hashes_.end()) return std::nullopt;
  std::vector<std::string> hashes = script_hashes_;
  hashes.insert(hashes.end(), it->second.begin(), it->second.end());
  return hashes;
}

}  // namespace quen::shell
