#include "core/records/ids.h"

#include <array>

namespace quen::records {

std::string new_record_id(std::int64_t unix_ms) { return new_record_id(unix_ms, base::system_random_source()); }

std::string new_record_id(std::int64_t unix_ms, const base::RandomSource& random) {
  std::array<std::uint8_t, 10> bytes{};
  random(bytes);

  const std::uint64_t time = unix_ms < 1 ? 0 : static_cast<std::uint64_t>(unix_ms) & ((std::uint64_t{1} << 48) - 1);
  std::string id(kRecordIdLength, '0');
  // Characters 1 to 10: the 48 time bits, 5 per character from the low end;
  // the first character holds the top 3 bits.
  for (int i = 9; i >= 0; --i) {
    id[static_cast<std::size_t>(i)] = kRecordIdAlphabet[(time >> (5 * (9 - i))) & 31];
  }
  // Characters 11 to 26: the 80 random bits, first byte most significant,
  // as 16 groups of 5 bits (two 40-bit halves of 5 bytes each).
  for (int half = 0; half < 2; ++half) {
    std::uint64_t bits = 0;
    for (int b = 0; b < 5; ++b) bits = (bits << 8) | bytes[static_cast<std::size_t>(half * 5 + b)];
    for (int c = 0; c < 8; ++c) {
      id[static_cast<std::size_t>(10 + half * 8 + c)] = kRecordIdAlphabet[(bits >> (5 * (7 - c))) & 31];
    }
  }
  return id;
}

}  // namespace quen::records
