// Feeds arbitrary bytes to the tar reader as a plain tar stream. The reader
// must never crash, read out of bounds or allocate beyond what the input
// holds; the entries it gives hold no more bytes than the input; every path
// the walker accepts is a safe vault path; and what the walker accepted,
// written again by the tar writer, reads back as the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/base/byte_reader.h"
#include "core/vault/path.h"
#include "core/formats/tar.h"
#include "core/formats/unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  {
    quen::base::MemoryReader in(input);
    quen::formats::TarReader reader(in);
    std::size_t total = 0;
    for (;;) {
      auto next = reader.next();
      if (!next || !*next) break;
      total += (*next)->bytes.size();
      if (total > size) std::abort();
    }
  }
  quen::base::MemoryReader in(input);
  auto files = quen::formats::unpack_archive(in, "fuzz.tar");
  if (!files) {
    if (files.error().kind != quen::base::ErrorKind::damaged) std::abort();
    return 0;
  }
  std::vector<quen::formats::TarItem> items;
  for (const auto& f : *files) {
    if (!quen::vault::is_safe_vault_path(f.path)) std::abort();
    items.push_back({f.path, f.bytes});
  }
  auto tar = quen::formats::tar_of_entries(items);
  if (!tar) std::abort();
  quen::base::MemoryReader again_in(*tar);
  auto again = quen::formats::unpack_archive(again_in, "fuzz.tar");
  if (!again || again->size() != files->size()) std::abort();
  for (std::size_t i = 0; i < files->size(); ++i)
    if ((*again)[i].path != (*files)[i].path || (*again)[i].bytes != (*files)[i].bytes) std::abort();
  return 0;
}
