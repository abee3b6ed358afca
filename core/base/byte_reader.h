#pragma once
// A pull-style byte stream: the decrypted content of an age file is read
// through one of these, chunk by chunk, by the tar reader.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/base/expected.h"
#include "core/base/secure_bytes.h"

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

// Reads the stream to its end into wiped memory; the stream's first failure is
// the result (bytes read before it are wiped and dropped).
inline Expected<SecureBytes, std::string> read_all(ByteReader& in, std::size_t size_hint = 0) {
  SecureBytes out;
  out.resize(size_hint > 65536 ? size_hint : 65536);
  std::size_t filled = 0;
  while (true) {
    if (filled == out.size()) out.resize(out.size() * 2);
    auto n = in.read(std::span<std::uint8_t>(out.data() + filled, out.size() - filled));
    if (!n) return fail(std::move(n).error());
    if (*n == 0) break;
    filled += *n;
  }
  out.resize(filled);
  return out;
}

}  // namespace quen::base
