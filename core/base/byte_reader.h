#pragma once
// A pull-style byte stream: the decrypted content of an age file is read
// through one of these, chunk by chunk, by the tar reader.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/base/expected.h"

namespace quen::base {

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Fills up to out.size() bytes and returns how many were written; 0 means
  // the end of the stream (and only then). A failure is an error text; after
  // a failure no further bytes are returned. Bytes returned are always
  // authentic: a reader over encrypted data never releases bytes of a chunk
  // that failed authentication.
  virtual Expected<std::size_t, std::string> read(std::span<std::uint8_t> out) = 0;
};

// A reader over bytes held in memory (not owned; they must outlive the reader).
class MemoryReader final : public ByteReader {
 public:
  explicit MemoryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  Expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
    std::size_t n = out.size() < bytes_.size() - pos_ ? out.size() : bytes_.size() - pos_;
    for (std::size_t i = 0; i < n; ++i) out[i] = bytes_[pos_ + i];
    pos_ += n;
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace quen::base
