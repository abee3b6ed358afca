// Fuzzes the age header parser and the opening of a file (stanza rules, MAC)
// with a fixed X25519 identity and a fixed passphrase.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <span>
#include <vector>

#include "core/base/test_support.h"
#include "core/codes/age.h"

using namespace quen::codes;

namespace {
using Pieces = quen::test_support::ChunkReader;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes, so that ASan sees any read past the input.
  std::vector<std::uint8_t> input(data, data + size);
  std::span<const std::uint8_t> bytes(input.data(), input.size());
  auto header = parse_age_header(bytes);
  if (header) {
    if (header->size > size || header->mac_input_size >= header->size) std::abort();
    for (const auto& s : header->stanzas) {
      if (s.type.empty()) std::abort();
    }
  }
  static const std::vector<std::uint8_t> secret(32, 0x42);
  static const AgeIdentity key = AgeIdentity::x25519(std::span<const std::uint8_t, 32>(secret.data(), 32));
  // Odd sizes go through the pull path, in pieces of a size the input picks,
  // so that the growing header buffer is exercised too.
  auto opened = (size % 2 == 1 && size > 0)
                    ? open_age(std::make_unique<Pieces>(bytes, 1 + data[0] % 97), key)
                    : open_age(bytes, key);
  if (opened) {
    // Only a forged MAC could get here; then the payload must still be read safely.
    std::uint8_t buf[4096];
    while (true) {
      auto got = (*opened)->read(buf);
      if (!got || *got == 0) break;
    }
  }
  // Passphrase stanzas: keep the scrypt cost out of reach by refusing big factors first.
  if (header && header->stanzas.size() == 1 && header->stanzas[0].type == "scrypt" &&
      header->stanzas[0].args.size() == 2 && header->stanzas[0].args[1].size() == 1) {
    (void)open_age(bytes, AgeIdentity::passphrase("password"));
  }
  return 0;
}
