/*
 * Checks how new_record_id packs time and randomness into text. The table test passes FixedRandom,
 * so the whole id can be predicted, and it also checks that the generator asks its source once for
 * exactly 10 bytes. The second test uses the system source, where just the form, the time prefix
 * and distinctness can be checked.
 */
#include "core/records/ids.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "core/base/pattern.h"

namespace quen::records {
namespace {

// A random source that hands out fixed bytes and records how it was asked.
struct FixedRandom {
  std::vector<std::uint8_t> bytes;
  // Points at a vector owned by the test, because operator() is const and the test reads the sizes
  // after the call.
  std::vector<std::size_t>* requests;
  void operator()(std::span<std::uint8_t> out) const {
    requests->push_back(out.size());
    // Returns before memcpy could read past the end of bytes.
    ASSERT_LE(out.size(), bytes.size());
    std::memcpy(out.data(), bytes.data(), out.size());
  }
};

bool has_record_id_form(const std::string& id) {
  static const base::Pattern kId("^[0-9A-HJKMNP-TV-Z]{26}$");
  // The match result may hold no value; that counts as a wrong form.
  auto match = kId.test(id);
  return match && *match;
}

struct IdCase {
  const char* name;
  std::int64_t unix_ms;
  std::vector<std::uint8_t> random;
  const char* expected;
};

TEST(NewRecordId, PacksTimeAndRandomBits) {
  const std::vector<std::uint8_t> zeros(10, 0);
  // In the 0x80 case the first five random bits are 10000, which is 16, and entry 16 of the
  // alphabet is G.
  const std::vector<IdCase> cases = {
      {"time zero", 0, zeros, "00000000000000000000000000"},
      {"negative time", -1, zeros, "00000000000000000000000000"},
      {"most negative time", INT64_MIN, zeros, "00000000000000000000000000"},
      {"time one", 1, zeros, "00000000010000000000000000"},
      {"largest 48-bit time", (std::int64_t{1} << 48) - 1, zeros, "7ZZZZZZZZZ0000000000000000"},
      {"only the low 48 bits", (std::int64_t{1} << 48) + 5, zeros, "00000000050000000000000000"},
      {"a known time", 1469918176385, zeros, "01ARYZ6S410000000000000000"},
      {"all random bits set", 0, std::vector<std::uint8_t>(10, 0xFF), "0000000000ZZZZZZZZZZZZZZZZ"},
      {"first random byte is most significant", 0, {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "0000000000G000000000000000"},
      {"last random byte is least significant", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "00000000000000000000000001"},
      {"bytes in order", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "0000000000000G40R40M30E209"},
      {"time and random together", 1766361600000, {0xde, 0xad, 0xbe, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab},
       "01KD1NP400VTPVXVR14D2PF2DB"},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::size_t> requests;
    const std::string id = new_record_id(c.unix_ms, FixedRandom{c.random, &requests});
    EXPECT_EQ(id, c.expected);
    EXPECT_EQ(requests, std::vector<std::size_t>{10});
    EXPECT_TRUE(has_record_id_form(id));
  }
}

TEST(NewRecordId, SystemSourceGivesWellFormedDistinctIds) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = new_record_id(1766361600000);
    EXPECT_TRUE(has_record_id_form(id)) << id;
    // Same prefix as the table case with this time, since the first ten characters depend on the
    // time alone.
    EXPECT_EQ(id.substr(0, 10), "01KD1NP400");
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);  // 80 random bits: a repeat means the bits are not random
}

}  // namespace
}  // namespace quen::records
