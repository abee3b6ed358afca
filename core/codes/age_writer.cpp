/*
 * Encrypts a stream chunk by chunk with a buffer of fixed size. start sends the header and payload
 * nonce to the sink before a writer exists, so every writer begins at the first chunk. write fills
 * plain_, and seal is the one path by which chunks leave, numbered by counter_. write and finish
 * record a seal error in failed_, which they test first on later calls.
 */
#include "core/codes/age_writer.h"

#include <algorithm>
#include <cstring>

#include "core/base/random.h"
#include "core/codes/age_header.h"
#include "core/codes/age_stream.h"
#include "core/codes/primitives.h"

namespace quen::codes {
namespace {

constexpr std::size_t kNonceSize = 16;

// The chunk nonce: an 11-byte big-endian counter, then the last-chunk flag.
void chunk_nonce(std::uint64_t counter, bool last, std::uint8_t nonce[12]) {
  std::memset(nonce, 0, 12);
  // The 64-bit counter fills bytes 3 to 10 and bytes 0 to 2 stay zero. Counter 258 gives nonce[9]
  // = 1 and nonce[10] = 2.
  for (int i = 0; i < 8; ++i) nonce[10 - i] = static_cast<std::uint8_t>(counter >> (8 * i));
  nonce[11] = last ? 1 : 0;
}

}  // namespace

AgeWriter::AgeWriter(base::ByteWriter& out, std::span<const std::uint8_t> payload_key)
    : out_(out), key_(payload_key.begin(), payload_key.end()) {
  // write never lets plain_ grow past kChunkSize, so this one reservation means the buffer is not
  // reallocated while it holds plaintext.
  plain_.reserve(kChunkSize);
  sealed_.resize(kChunkSize + kTagSize);
}

// Does not call finish: a writer dropped early leaves a stream without its last-flagged chunk.
AgeWriter::~AgeWriter() = default;

base::Expected<std::unique_ptr<AgeWriter>, AgeError> AgeWriter::start(std::span<const X25519Recipient> recipients,
                                                                      base::ByteWriter& out) {
  if (recipients.empty()) return base::fail(AgeError{AgeFailure::encrypt, "no recipients"});
  base::SecureBytes file_key(kFileKeySize, 0);
  // Chunk counters restart at 0 for each stream, so a fresh file key and nonce are what keep a key
  // and chunk nonce pair from repeating across files.
  base::system_random(file_key);
  auto header = write_x25519_header(recipients, file_key);
  if (!header) return base::fail(std::move(header.error()));
  std::uint8_t nonce[kNonceSize];
  base::system_random(std::span<std::uint8_t>(nonce, kNonceSize));
  base::SecureBytes payload_key(32, 0);
  derive_from_file_key(file_key, std::span<const std::uint8_t>(nonce, kNonceSize), "payload",
                       std::span<std::uint8_t, 32>(payload_key.data(), 32));
  auto sink_failed = [](std::string text) { return base::fail(AgeError{AgeFailure::encrypt, std::move(text)}); };
  if (auto w = out.write(std::span(reinterpret_cast<const std::uint8_t*>(header->data()), header->size())); !w)
    return sink_failed(std::move(w).error());
  if (auto w = out.write(std::span<const std::uint8_t>(nonce, kNonceSize)); !w) return sink_failed(std::move(w).error());
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<AgeWriter>(new AgeWriter(out, payload_key));
}

base::Expected<void, std::string> AgeWriter::seal(bool last) {
  std::uint8_t nonce[12];
  chunk_nonce(counter_, last, nonce);
  const bool sealed = aead_seal(std::span<const std::uint8_t, kAeadKeySize>(key_.data(), kAeadKeySize), nonce,
                                plain_, sealed_.data());
  base::wipe(plain_.data(), plain_.size());
  // The length must be taken before clear; the sink needs it to know how much of sealed_ is in
  // use.
  const std::size_t n = plain_.size();
  plain_.clear();
  // Advances even when sealing failed, so a chunk nonce is not used twice.
  ++counter_;
  if (!sealed) return base::fail(std::string("a payload chunk could not be encrypted"));
  return out_.write(std::span<const std::uint8_t>(sealed_.data(), n + kTagSize));
}

base::Expected<void, std::string> AgeWriter::write(std::span<const std::uint8_t> bytes) {
  if (failed_) return base::fail(*failed_);
  if (finished_) return base::fail(std::string("the encrypted stream is already finished"));
  while (!bytes.empty()) {
    // A full chunk is sealed only once more bytes follow: the last chunk is
    // sealed by finish, and may be empty only when the whole payload is.
    if (plain_.size() == kChunkSize) {
      if (auto sealed = seal(false); !sealed) {
        failed_ = sealed.error();
        return sealed;
      }
    }
    // Writing kChunkSize + 1 bytes at once takes two passes: the first fills the buffer, the
    // second seals it and keeps 1 byte. Exactly kChunkSize bytes stay buffered until finish.
    std::size_t n = std::min(bytes.size(), kChunkSize - plain_.size());
    plain_.insert(plain_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    bytes = bytes.subspan(n);
  }
  return {};
}

base::Expected<void, std::string> AgeWriter::finish() {
  if (failed_) return base::fail(*failed_);
  if (finished_) return base::fail(std::string("the encrypted stream is already finished"));
  // Set before sealing, so the last chunk is attempted only once whatever the result.
  finished_ = true;
  auto sealed = seal(true);
  if (!sealed) failed_ = sealed.error();
  return sealed;
}

}  // namespace quen::codes
