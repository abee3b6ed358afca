// Feeds arbitrary bytes to the tar reader as a plain tar stream. The reader
// must never crash, read out of bounds or allocate beyond what the input
// holds; every entry it gives must have no more bytes than the input, and
// every path the walker accepts must be a safe vault path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/base/byte_reader.h"
#include "core/vault/path.h"
#include "core/vault/tar.h"
#include "core/vault/unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  {
    quen::base::MemoryReader in(input);
    quen::vault::TarReader reader(in);
    std::size_t total = 0;
    for (;;) {
      auto next = reader.next();
      if (!next || !*next) break;
      total += (*next)->bytes.size();
      if (total > size) std::abort();
    }
  }
  {
    quen::base::MemoryReader in(input);
    auto files = quen::vault::unpack_archive(in, "fuzz.tar");
    if (files) {
      for (const auto& f : *files)
        if (!quen::vault::is_safe_vault_path(f.path)) std::abort();
    } else if (files.error().kind != quen::records::ErrorKind::damaged) {
      std::abort();
    }
  }
  return 0;
}
