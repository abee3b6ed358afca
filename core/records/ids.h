#pragma once
// Record and attachment ids: 26 characters of Crockford base-32 (upper case,
// no I, L, O or U) holding a 48-bit creation time in milliseconds followed by
// 80 random bits, most significant first. Ids made in the same millisecond
// share their first ten characters; no counter orders them.
#include <cstdint>
#include <string>

#include "core/base/random.h"

namespace quen::records {

inline constexpr char kRecordIdAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr std::size_t kRecordIdLength = 26;

// A new id for the given Unix time in milliseconds, drawing 10 bytes from the
// system's secure random source. Times below 1 encode as 0; only the low 48
// bits of the time are encoded. Never fails; callable from any thread.
std::string new_record_id(std::int64_t unix_ms);

// The same with the random bytes taken from `random`.
std::string new_record_id(std::int64_t unix_ms, const base::RandomSource& random);

}  // namespace quen::records
