#pragma once
// An age v1 file to X25519 recipients written as a stream, for files too
// large to hold whole: `start` writes the header and the payload nonce into
// a sink, every `write` seals and passes on each full 64 KiB chunk, and
// `finish` seals the last one. The file is the same as encrypt_age would
// make of the bytes written. Plain bytes waiting in the writer are in secure
// memory. After a failure (the sink's error text) every further call fails.
// The sink must outlive the writer; one thread at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/byte_writer.h"
#include "core/base/expected.h"
#include "core/base/secure_bytes.h"
#include "core/codes/age_error.h"
#include "core/codes/age_keys.h"

namespace quen::codes {

class AgeWriter final : public base::ByteWriter {
 public:
  // `encrypt` failure for no recipients or an invalid one, or the sink's text.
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

}  // namespace quen::codes
