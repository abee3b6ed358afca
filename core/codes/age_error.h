#pragma once
// The failures of the age code, as values.
#include <string>

namespace quen::codes {

enum class AgeFailure {
  header,    // not an age file, bad version, malformed or non-canonical header, bad stanza
  noMatch,   // no stanza is for the given identity
  hmac,      // the header MAC does not verify
  payload,   // a payload chunk is damaged, missing or followed by trailing data
  read,      // the underlying source failed
  encrypt,   // encryption could not be done
};

struct AgeError {
  AgeFailure kind = AgeFailure::header;
  std::string text;  // a short English description, no secrets
};

}  // namespace quen::codes
