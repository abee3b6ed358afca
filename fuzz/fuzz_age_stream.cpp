// Fuzzes the streaming payload reader. A fixed plaintext is encrypted once;
// each input edits that file (byte changes, a cut, appended bytes) and picks
// the read sizes. Whatever the edits, every byte the reader releases must be
// the original plaintext at that offset: a chunk that failed authentication
// (or stands at the wrong place) never lets a byte out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/base/test_support.h"
#include "core/codes/age.h"

using namespace quen::codes;

namespace {

struct Fixture {
  std::vector<std::uint8_t> secret = std::vector<std::uint8_t>(32, 0x17);
  std::vector<std::uint8_t> plain;
  std::vector<std::uint8_t> file;
  std::size_t payload_start = 0;
  Fixture() {
    plain.resize(3 * kChunkSize + 1234);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    X25519Recipient r = x25519_recipient_of(std::span<const std::uint8_t, 32>(secret.data(), 32));
    if (!encrypt_age(std::span<const X25519Recipient>(&r, 1), plain, file)) std::abort();
    payload_start = file.size() - age_payload_size(plain.size());
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

using StepReader = quen::test_support::ChunkReader;

std::size_t take(const std::uint8_t*& data, std::size_t& size, std::size_t bytes) {
  std::size_t v = 0;
  for (std::size_t i = 0; i < bytes && size > 0; ++i, ++data, --size) v = (v << 8) | *data;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Fixture& f = fixture();
  std::size_t mode = take(data, size, 1);
  std::size_t read_step = take(data, size, 3) % (2 * kChunkSize) + 1;
  std::size_t source_step = take(data, size, 3) % (2 * kChunkSize) + 1;
  std::vector<std::uint8_t> file;
  if (mode & 8) {
    // Whole authentic chunks of the real file, in an order the input picks:
    // moved, repeated or dropped chunks must fail at the first wrong one.
    file.assign(f.file.begin(), f.file.begin() + static_cast<std::ptrdiff_t>(f.payload_start + 16));
    const std::size_t enc = kChunkSize + kTagSize;
    const std::size_t count = (f.file.size() - f.payload_start - 16 + enc - 1) / enc;
    for (std::size_t i = 0; i < size && i < 8; ++i) {
      std::size_t c = data[i] % count;
      auto from = f.file.begin() + static_cast<std::ptrdiff_t>(f.payload_start + 16 + c * enc);
      auto to = c + 1 == count ? f.file.end() : from + static_cast<std::ptrdiff_t>(enc);
      file.insert(file.end(), from, to);
    }
  } else if (mode & 1) {
    // Edits of the real file: the header stays, the payload is damaged.
    file = f.file;
    std::size_t cut = take(data, size, 3);
    if (mode & 2) file.resize(f.payload_start + cut % (file.size() - f.payload_start + 1));
    while (size >= 4) {
      std::size_t at = take(data, size, 3);
      std::uint8_t x = static_cast<std::uint8_t>(take(data, size, 1));
      if (file.size() > f.payload_start) file[f.payload_start + at % (file.size() - f.payload_start)] ^= x;
    }
    file.insert(file.end(), data, data + size);  // what is left is appended
  } else {
    // The real header with an arbitrary payload.
    file.assign(f.file.begin(), f.file.begin() + static_cast<std::ptrdiff_t>(f.payload_start));
    file.insert(file.end(), data, data + size);
  }
  AgeIdentity id = AgeIdentity::x25519(std::span<const std::uint8_t, 32>(f.secret.data(), 32));
  auto reader = (mode & 4) ? open_age(std::make_unique<StepReader>(file, source_step), id) : open_age(file, id);
  if (!reader) return 0;
  std::vector<std::uint8_t> buf(read_step);
  std::size_t offset = 0;
  bool ok = true;
  for (;;) {
    auto got = (*reader)->read(buf);
    if (!got) {
      ok = false;
      break;
    }
    if (*got == 0) break;
    if (*got > buf.size()) std::abort();
    if (offset + *got > f.plain.size() || std::memcmp(buf.data(), f.plain.data() + offset, *got) != 0) std::abort();
    offset += *got;
  }
  // Success means the whole, unchanged plaintext.
  if (ok && offset != f.plain.size()) std::abort();
  // After a failure the reader releases nothing more.
  if (!ok) {
    auto again = (*reader)->read(buf);
    if (again) std::abort();
  }
  return 0;
}
