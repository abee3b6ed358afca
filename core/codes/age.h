#pragma once
// The age file encryption format, version 1, on libsodium: Bech32 key texts,
// the header with its X25519 and scrypt stanzas and its MAC, and the chunked
// ChaCha20-Poly1305 payload. Only the binary form: no ASCII armor.
//
// Parsing is strict: anything that is not in its one canonical form is
// refused. Decryption is pull-style: `AgeReader` releases plaintext chunk by
// chunk, and only after the chunk's tag verified.
//
// All functions are thread-safe (no shared state); one AgeReader is used by
// one thread at a time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/byte_reader.h"
#include "core/base/byte_writer.h"
#include "core/base/expected.h"
#include "core/base/secure_bytes.h"

namespace quen::codes {

// ---- Bech32 (BIP 173) ----

// Encodes data (8-bit bytes) under the human-readable part `hrp` (which must
// be lower case) as a lower-case Bech32 text. Returns the text in secure
// memory because it may carry a secret key.
base::SecureBytes bech32_encode(std::string_view hrp, std::span<const std::uint8_t> data);

struct Bech32Decoded {
  std::string hrp;         // lower case
  base::SecureBytes data;  // 8-bit bytes
};
// Decodes a Bech32 text (all upper or all lower case, valid checksum, no
// length limit of 90, padding bits zero). None for anything else.
std::optional<Bech32Decoded> bech32_decode(std::string_view text);

// ---- Keys ----

inline constexpr std::size_t kX25519KeySize = 32;
inline constexpr std::string_view kRecipientPrefix = "age";            // Bech32 hrp of a recipient
inline constexpr std::string_view kSecretKeyPrefix = "AGE-SECRET-KEY-1";  // 16 characters

// An X25519 recipient: the public half of a key pair.
struct X25519Recipient {
  std::array<std::uint8_t, kX25519KeySize> key{};
  // "age1..." in lower case.
  std::string text() const;
  bool operator==(const X25519Recipient&) const = default;
};

// Parses "age1..." (lower case only, 32-byte key). None for anything else.
std::optional<X25519Recipient> parse_x25519_recipient(std::string_view text);

// The public key of a 32-byte X25519 secret key.
X25519Recipient x25519_recipient_of(std::span<const std::uint8_t, kX25519KeySize> secret);

// "AGE-SECRET-KEY-1..." in upper case (74 characters), in secure memory.
base::SecureBytes x25519_secret_text(std::span<const std::uint8_t, kX25519KeySize> secret);
// Parses the upper-case secret-key text; the key comes back in secure memory.
std::optional<base::SecureBytes> parse_x25519_secret_text(std::string_view text);

// ---- Failures ----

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

// ---- Header ----

struct AgeStanza {
  std::string type;
  std::vector<std::string> args;
  std::vector<std::uint8_t> body;
};

struct AgeHeader {
  std::vector<AgeStanza> stanzas;
  std::array<std::uint8_t, 32> mac{};
  std::size_t mac_input_size = 0;  // bytes covered by the MAC (through "---")
  std::size_t size = 0;            // bytes of the whole header, MAC line included
};

// Parses a header at the start of `bytes`. The bytes may continue past the
// header (the payload). A header that does not end within `bytes` is a
// `header` failure. Checks syntax and canonical encodings only; the stanza
// rules of the identity and the MAC are checked when a file is opened.
base::Expected<AgeHeader, AgeError> parse_age_header(std::span<const std::uint8_t> bytes);

// Headers larger than this are refused (far above any real header).
inline constexpr std::size_t kMaxHeaderSize = 1 << 20;

// ---- Identities ----

// What opens a file: an X25519 secret key or a passphrase (copied in secure
// memory; the caller's copy is the caller's to wipe).
class AgeIdentity {
 public:
  static AgeIdentity x25519(std::span<const std::uint8_t, kX25519KeySize> secret);
  static AgeIdentity passphrase(std::string_view passphrase);
  bool is_passphrase() const { return passphrase_; }
  std::span<const std::uint8_t> secret() const { return secret_; }

 private:
  AgeIdentity(base::SecureBytes s, bool p) : secret_(std::move(s)), passphrase_(p) {}
  base::SecureBytes secret_;
  bool passphrase_ = false;
};

// scrypt work factor (log2 N) written by encryption, and the highest one that
// decryption accepts.
inline constexpr int kScryptWriteLogN = 18;
inline constexpr int kScryptMaxLogN = 22;

// Test-only: the work factor that encrypt_age_with_passphrase writes, to keep
// round-trip tests fast. Never called by the program. Returns the previous one.
int set_scrypt_write_log_n_for_tests(int log_n);

// ---- Decryption ----

inline constexpr std::size_t kChunkSize = 64 * 1024;
inline constexpr std::size_t kTagSize = 16;

// The decrypted payload of one age file, read chunk by chunk. A chunk's
// plaintext is released only after its tag verified; a damaged, truncated or
// reordered chunk, a missing final chunk or data after the final chunk is a
// read error at that point (texts start with "payload: "), and after an error
// the reader returns that error again and no more bytes. Plaintext held
// inside the reader is in secure memory, wiped when released.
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

// ---- Encryption ----

// Encrypts `plain` to the recipients (one X25519 stanza each, in order) into
// `out`, replacing its contents. At least one recipient is needed.
base::Expected<void, AgeError> encrypt_age(std::span<const X25519Recipient> recipients,
                                           std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& out);
// Encrypts `plain` with the passphrase as the only (scrypt) stanza into `out`,
// replacing its contents.
base::Expected<void, AgeError> encrypt_age_with_passphrase(std::string_view passphrase,
                                                           std::span<const std::uint8_t> plain,
                                                           std::vector<std::uint8_t>& out);

// An age file to X25519 recipients written as a stream: `start` writes the
// header and the payload nonce into `out`, every `write` seals and passes on
// each full 64 KiB chunk, and `finish` seals the last one. The file is the
// same as encrypt_age would make of the bytes written. Plain bytes waiting in
// the writer are in secure memory. After a failure (the sink's error text)
// every further call fails. `out` must outlive the writer; one thread at a
// time.
class AgeWriter final : public base::ByteWriter {
 public:
  static base::Expected<std::unique_ptr<AgeWriter>, AgeError> start(std::span<const X25519Recipient> recipients,
                                                                    base::ByteWriter& out);
  ~AgeWriter() override;
  AgeWriter(const AgeWriter&) = delete;
  AgeWriter& operator=(const AgeWriter&) = delete;
  base::Expected<void, std::string> write(std::span<const std::uint8_t> bytes) override;
  // Seals the last chunk; the stream is complete once it succeeded.
  base::Expected<void, std::string> finish();

 private:
  AgeWriter(base::ByteWriter& out, std::span<const std::uint8_t> payload_key);
  base::Expected<void, std::string> seal(bool last);

  base::ByteWriter& out_;
  base::SecureBytes key_;
  base::SecureBytes plain_;
  std::vector<std::uint8_t> sealed_;
  std::uint64_t counter_ = 0;
  bool finished_ = false;
  std::optional<std::string> failed_;
};

// The size of the age payload (nonce and chunks) for `plain_size` bytes.
std::size_t age_payload_size(std::size_t plain_size);

// ---- Primitives (exposed for their tests) ----

// HKDF-SHA-256 (RFC 5869): extract with `salt`, expand with `info` to
// out.size() bytes (at most 255 * 32).
void hkdf_sha256(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt,
                 std::span<const std::uint8_t> info, std::span<std::uint8_t> out);

// Canonical unpadded standard base64.
std::string base64_encode(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> base64_decode_canonical(std::string_view text);

}  // namespace quen::codes
