#pragma once
// The age v1 payload: a 16-byte nonce, then the plaintext in chunks of 64 KiB,
// each sealed with ChaCha20-Poly1305 under the payload key and its own nonce
// (the chunk counter and a last-chunk flag). Encryption writes a whole file
// (header and payload); decryption is pull-style: `AgeReader` releases
// plaintext chunk by chunk, and only after the chunk's tag verified.
//
// All functions are thread-safe (no shared state); one AgeReader is used by
// one thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/byte_reader.h"
#include "core/base/expected.h"
#include "core/base/secure_bytes.h"
#include "core/codes/age_error.h"
#include "core/codes/age_header.h"
#include "core/codes/age_keys.h"

namespace quen::codes {

inline constexpr std::size_t kChunkSize = 64 * 1024;
inline constexpr std::size_t kTagSize = 16;

// The decrypted payload of one age file, read chunk by chunk. A chunk's
// plaintext is released only after its tag verified; a damaged, truncated or
// reordered chunk, a missing final chunk or data after the final chunk is a
// read error at that point (texts start with "payload: "), and after an error
// the reader returns that error again and no more bytes. Plaintext held
// inside the reader is in secure memory, wiped when released. When the
// shared work pool has more than one worker, the reader decrypts several
// chunks at once on it (reading ahead in the source); what it releases, and
// when it fails, is the same as with one worker.
class AgeReader final : public base::ByteReader {
 public:
  ~AgeReader() override;
  base::Expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override;

  // For callers that want the failure kind: the last error, if any.
  const std::optional<AgeError>& failure() const { return failure_; }

  struct Source;  // where ciphertext comes from (memory or another reader)
  AgeReader(std::unique_ptr<Source> source, std::span<const std::uint8_t, 32> payload_key);

 private:
  base::Expected<std::size_t, std::string> fail(AgeFailure kind, std::string text);
  bool next_chunk(std::span<std::uint8_t> direct, std::size_t& produced);
  bool next_chunks(std::span<std::uint8_t> direct, std::size_t& produced);
  static std::size_t batch_chunks(std::size_t room);

  std::unique_ptr<Source> source_;
  base::SecureBytes key_;
  base::SecureBytes plain_;  // current chunk's plaintext not yet handed out
  std::size_t plain_pos_ = 0;
  std::uint64_t counter_ = 0;
  bool done_ = false;
  std::optional<AgeError> failure_;
};

// Opens an age file held in memory: reads the header, finds the stanza for
// the identity, verifies the MAC and reads the payload nonce. The bytes are
// not copied and must outlive the reader.
base::Expected<std::unique_ptr<AgeReader>, AgeError> open_age(std::span<const std::uint8_t> file,
                                                              const AgeIdentity& identity);
// The same over ciphertext pulled from another reader (for example a file),
// which the returned reader owns.
base::Expected<std::unique_ptr<AgeReader>, AgeError> open_age(std::unique_ptr<base::ByteReader> file,
                                                              const AgeIdentity& identity);

// Encrypts `plain` to the recipients (one X25519 stanza each, in order) into
// `out`, replacing its contents. At least one recipient is needed.
base::Expected<void, AgeError> encrypt_age(std::span<const X25519Recipient> recipients,
                                           std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& out);
// Encrypts `plain` with the passphrase as the only (scrypt) stanza into `out`,
// replacing its contents.
base::Expected<void, AgeError> encrypt_age_with_passphrase(std::string_view passphrase,
                                                           std::span<const std::uint8_t> plain,
                                                           std::vector<std::uint8_t>& out);

// The size of the age payload (nonce and chunks) for `plain_size` bytes.
std::size_t age_payload_size(std::size_t plain_size);

// Writes the payload of `plain` (the nonce, then the sealed chunks) to `out`,
// which has room for age_payload_size(plain.size()) bytes, under the payload
// key derived from the file key and nonce. The chunks are sealed on the
// shared work pool; the bytes do not depend on its size. False only if
// libcrypto fails.
bool write_age_payload(std::span<const std::uint8_t> file_key, std::span<const std::uint8_t, 16> nonce,
                       std::span<const std::uint8_t> plain, std::uint8_t* out);

}  // namespace quen::codes
