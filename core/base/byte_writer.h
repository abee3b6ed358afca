#pragma once
// A push-style byte sink, the counterpart of ByteReader: the age encryptor
// writes its output through one of these, chunk by chunk, into a file.
#include <cstdint>
#include <span>
#include <string>

#include "core/base/expected.h"

namespace quen::base {

class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  // Writes every byte or fails with an error text; after a failure the sink
  // is in an unknown state and must not be written again.
  virtual Expected<void, std::string> write(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace quen::base
