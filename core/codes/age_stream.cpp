#include "core/codes/age_stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/base/memory_advice.h"
#include "core/base/random.h"
#include "core/base/work_pool.h"
#include "core/codes/primitives.h"

namespace quen::codes {
namespace {

using base::Expected;
using base::SecureBytes;

constexpr std::size_t kNonceSize = 16;
constexpr std::size_t kEncChunkSize = kChunkSize + kTagSize;

base::Unexpected<AgeError> age_fail(AgeFailure kind, std::string text) {
  return base::fail(AgeError{kind, std::move(text)});
}

}  // namespace

struct AgeReader::Source {
  virtual ~Source() = default;
  // Makes up to n bytes available (fewer only at the end of the data) and
  // returns them; valid until the next call.
  virtual Expected<std::span<const std::uint8_t>, std::string> peek(std::size_t n) = 0;
  virtual void consume(std::size_t n) = 0;
};

namespace {

class MemorySource final : public AgeReader::Source {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  Expected<std::span<const std::uint8_t>, std::string> peek(std::size_t n) override {
    return bytes_.subspan(pos_, std::min(n, bytes_.size() - pos_));
  }
  void consume(std::size_t n) override { pos_ += n; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

class PullSource final : public AgeReader::Source {
 public:
  explicit PullSource(std::unique_ptr<base::ByteReader> reader) : reader_(std::move(reader)) {}
  Expected<std::span<const std::uint8_t>, std::string> peek(std::size_t n) override {
    if (end_ - start_ < n && !eof_) {
      if (start_ > 0) {
        std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
      }
      while (end_ < n) {
        // Grows as bytes arrive: a short file asked for a large view takes
        // no more memory than it holds.
        if (end_ == buf_.size()) buf_.resize(std::min(n, std::max<std::size_t>(2 * buf_.size(), 64 * 1024)));
        auto got = reader_->read(std::span<std::uint8_t>(buf_.data() + end_, buf_.size() - end_));
        if (!got) return base::fail(std::move(got.error()));
        if (*got == 0) {
          eof_ = true;
          break;
        }
        end_ += *got;
      }
    }
    return std::span<const std::uint8_t>(buf_.data() + start_, std::min(n, end_ - start_));
  }
  void consume(std::size_t n) override { start_ += n; }

 private:
  std::unique_ptr<base::ByteReader> reader_;
  std::vector<std::uint8_t> buf_;  // ciphertext only
  std::size_t start_ = 0, end_ = 0;
  bool eof_ = false;
};

Expected<std::unique_ptr<AgeReader>, AgeError> open_from(std::unique_ptr<AgeReader::Source> src,
                                                         const AgeIdentity& identity) {
  // Pull bytes until the MAC line is in view.
  std::size_t want = 4096;
  std::span<const std::uint8_t> view;
  for (;;) {
    auto got = src->peek(want);
    if (!got) return age_fail(AgeFailure::read, "read failed: " + got.error());
    view = *got;
    bool ran_out = false;
    auto header = parse_age_header(view, ran_out);
    // Only a header that runs past the bytes seen so far asks for more.
    if (header.has_value() || !ran_out || view.size() < want || want > kMaxHeaderSize) {
      if (!header) return base::fail(std::move(header.error()));
      auto file_key = open_age_header(*header, view, identity);
      if (!file_key) return base::fail(std::move(file_key.error()));
      std::size_t header_size = header->size;
      src->consume(header_size);
      auto nonce = src->peek(kNonceSize);
      if (!nonce) return age_fail(AgeFailure::read, "read failed: " + nonce.error());
      if (nonce->size() < kNonceSize) return age_fail(AgeFailure::header, "payload nonce is missing or short");
      SecureBytes payload_key(32, 0);
      derive_from_file_key(*file_key, *nonce, "payload", std::span<std::uint8_t, 32>(payload_key.data(), 32));
      src->consume(kNonceSize);
      return std::make_unique<AgeReader>(std::move(src),
                                         std::span<const std::uint8_t, 32>(payload_key.data(), 32));
    }
    want *= 2;
  }
}

void chunk_nonce(std::uint64_t counter, bool last, std::uint8_t nonce[12]) {
  std::memset(nonce, 0, 12);
  for (int i = 0; i < 8; ++i) nonce[10 - i] = static_cast<std::uint8_t>(counter >> (8 * i));
  nonce[11] = last ? 1 : 0;
}

}  // namespace

// ---- reader ----

AgeReader::AgeReader(std::unique_ptr<Source> source, std::span<const std::uint8_t, 32> payload_key)
    : source_(std::move(source)), key_(payload_key.begin(), payload_key.end()) {}

AgeReader::~AgeReader() = default;

base::Expected<std::size_t, std::string> AgeReader::fail(AgeFailure kind, std::string text) {
  failure_ = AgeError{kind, text};
  plain_.clear();
  plain_pos_ = 0;
  return base::fail(std::move(text));
}

// Decrypts the next chunk, into `direct` when it has room for the whole
// chunk, else into plain_. Returns false after recording a failure.
bool AgeReader::next_chunk(std::span<std::uint8_t> direct, std::size_t& produced) {
  produced = 0;
  auto view = source_->peek(kEncChunkSize + 1);
  if (!view) {
    (void)fail(AgeFailure::read, "read failed: " + view.error());
    return false;
  }
  bool last = view->size() <= kEncChunkSize;
  auto chunk = last ? *view : view->first(kEncChunkSize);
  if (chunk.size() < kTagSize) {
    (void)fail(AgeFailure::payload, counter_ == 0 && chunk.empty() ? "payload: no chunks"
                                                                    : "payload: truncated chunk");
    return false;
  }
  if (last && chunk.size() == kTagSize && counter_ > 0) {
    (void)fail(AgeFailure::payload, "payload: final chunk is empty");
    return false;
  }
  std::size_t plain_size = chunk.size() - kTagSize;
  std::uint8_t nonce[12];
  chunk_nonce(counter_, last, nonce);
  std::uint8_t* target;
  if (direct.size() >= plain_size) {
    target = direct.data();
  } else {
    plain_.resize(plain_size);
    plain_pos_ = 0;
    target = plain_.data();
  }
  // A chunk that fails its tag is left zeroed in the target.
  if (!aead_open(std::span<const std::uint8_t, kAeadKeySize>(key_.data(), kAeadKeySize), nonce, chunk, target)) {
    (void)fail(AgeFailure::payload, "payload: chunk " + std::to_string(counter_) + " failed authentication");
    return false;
  }
  source_->consume(chunk.size());
  ++counter_;
  if (last) done_ = true;
  if (target == direct.data()) produced = plain_size;
  return true;
}

std::size_t AgeReader::batch_chunks(std::size_t room) {
  std::size_t workers = base::WorkPool::shared().workers();
  if (workers == 1) return 1;
  // As many chunks as the caller's buffer takes, so that they are decrypted
  // straight into it, when that is enough to share out; else a few per worker.
  std::size_t fit = room / kChunkSize;
  return fit >= workers ? std::min<std::size_t>(fit, 256) : 4 * workers;
}

// Decrypts up to batch_chunks(direct.size()) chunks at once on the shared pool, into
// `direct` when it has room for all of them, else into plain_. The result is
// the serial one: a batch ends before any chunk that is damaged, truncated
// or wrongly sized, and that chunk is then met alone by next_chunk, which
// records the same failure at the same point; whatever a batch decrypted
// past that point is wiped, unreleased.
bool AgeReader::next_chunks(std::span<std::uint8_t> direct, std::size_t& produced) {
  produced = 0;
  const std::size_t batch = batch_chunks(direct.size());
  if (batch == 1) return next_chunk(direct, produced);
  auto view = source_->peek(batch * kEncChunkSize + 1);
  // The single-chunk path reports a failing source, after releasing what it
  // already holds.
  if (!view) return next_chunk(direct, produced);
  // Chunks in view; only the very last one of the payload may be short.
  std::size_t count = std::min(batch, (view->size() + kEncChunkSize - 1) / kEncChunkSize);
  bool ends = view->size() <= batch * kEncChunkSize;  // the payload's last chunk is in view
  std::size_t last_size = ends ? view->size() - (count - 1) * kEncChunkSize : kEncChunkSize;
  // A malformed last chunk is left out, for next_chunk to report; the batch
  // then holds only full chunks that are not the last.
  if (ends && (last_size < kTagSize || (last_size == kTagSize && counter_ + count - 1 > 0))) {
    --count;
    ends = false;
    last_size = kEncChunkSize;
  }
  if (count <= 1) return next_chunk(direct, produced);
  const std::size_t last_plain = last_size - kTagSize;
  const std::size_t total = (count - 1) * kChunkSize + last_plain;
  std::uint8_t* target;
  if (direct.size() >= total) {
    target = direct.data();
  } else {
    plain_.resize(total);
    plain_pos_ = 0;
    target = plain_.data();
  }
  std::vector<unsigned char> opened(count, 0);
  const std::span<const std::uint8_t> sealed = *view;
  base::WorkPool::shared().run(count, [&](std::size_t i) {
    bool last = ends && i == count - 1;
    std::size_t size = last ? last_size : kEncChunkSize;
    std::uint8_t nonce[12];
    chunk_nonce(counter_ + i, last, nonce);
    // A chunk that fails its tag is left zeroed in the target.
    opened[i] = aead_open(std::span<const std::uint8_t, kAeadKeySize>(key_.data(), kAeadKeySize), nonce,
                          sealed.subspan(i * kEncChunkSize, size), target + i * kChunkSize);
  });
  std::size_t good = 0;
  while (good < count && opened[good]) ++good;
  if (good == 0) {
    if (target == plain_.data()) {
      base::wipe(plain_.data(), plain_.size());
      plain_.clear();
    } else {
      base::wipe(direct.data(), total);
    }
    return next_chunk(direct, produced);
  }
  const bool finished = good == count && ends;
  const std::size_t released = finished ? total : good * kChunkSize;
  base::wipe(target + released, total - released);
  source_->consume(finished ? (count - 1) * kEncChunkSize + last_size : good * kEncChunkSize);
  counter_ += good;
  if (finished) done_ = true;
  if (target == direct.data()) {
    produced = released;
  } else {
    plain_.resize(released);
  }
  return true;
}

base::Expected<std::size_t, std::string> AgeReader::read(std::span<std::uint8_t> out) {
  if (failure_) return base::fail(failure_->text);
  for (;;) {
    if (plain_pos_ < plain_.size()) {
      std::size_t n = std::min(out.size(), plain_.size() - plain_pos_);
      std::memcpy(out.data(), plain_.data() + plain_pos_, n);
      plain_pos_ += n;
      if (plain_pos_ == plain_.size()) {
        plain_.clear();
        plain_pos_ = 0;
      }
      return n;
    }
    if (done_ || out.empty()) return std::size_t{0};
    std::size_t produced = 0;
    if (!next_chunks(out, produced)) return base::fail(failure_->text);
    if (produced > 0) return produced;
    // An empty chunk (the only chunk of an empty payload) or one decrypted into plain_.
  }
}

Expected<std::unique_ptr<AgeReader>, AgeError> open_age(std::span<const std::uint8_t> file,
                                                       const AgeIdentity& identity) {
  return open_from(std::make_unique<MemorySource>(file), identity);
}

Expected<std::unique_ptr<AgeReader>, AgeError> open_age(std::unique_ptr<base::ByteReader> file,
                                                       const AgeIdentity& identity) {
  return open_from(std::make_unique<PullSource>(std::move(file)), identity);
}

// ---- encryption ----

std::size_t age_payload_size(std::size_t plain_size) {
  std::size_t chunks = plain_size == 0 ? 1 : (plain_size + kChunkSize - 1) / kChunkSize;
  return kNonceSize + plain_size + chunks * kTagSize;
}

bool write_age_payload(std::span<const std::uint8_t> file_key, std::span<const std::uint8_t, 16> nonce,
                       std::span<const std::uint8_t> plain, std::uint8_t* out) {
  std::memcpy(out, nonce.data(), kNonceSize);
  SecureBytes payload_key(32, 0);
  derive_from_file_key(file_key, nonce, "payload", std::span<std::uint8_t, 32>(payload_key.data(), 32));
  std::uint8_t* chunks_out = out + kNonceSize;
  const std::size_t chunks = plain.empty() ? 1 : (plain.size() + kChunkSize - 1) / kChunkSize;
  base::WorkPool& pool = base::WorkPool::shared();
  // Tasks of a few chunks each: enough of them to share out, each worth
  // handing over. Every chunk has its own nonce, so the order of work does
  // not matter and the bytes are those of the serial loop.
  const std::size_t per_task = std::clamp<std::size_t>(chunks / (4 * pool.workers()), 1, 16);
  const std::size_t tasks = (chunks + per_task - 1) / per_task;
  std::atomic<bool> failed{false};
  pool.run(tasks, [&](std::size_t task) {
    const std::size_t end = std::min(chunks, (task + 1) * per_task);
    for (std::size_t c = task * per_task; c < end; ++c) {
      const std::size_t pos = c * kChunkSize;
      const std::size_t n = std::min(kChunkSize, plain.size() - pos);
      std::uint8_t chunk_nonce_bytes[12];
      chunk_nonce(c, c + 1 == chunks, chunk_nonce_bytes);
      if (!aead_seal(std::span<const std::uint8_t, kAeadKeySize>(payload_key.data(), kAeadKeySize),
                     chunk_nonce_bytes, plain.subspan(pos, n), chunks_out + c * kEncChunkSize))
        failed = true;
    }
  });
  return !failed;
}

namespace {

using base::advise_huge_pages;

Expected<void, AgeError> finish_and_encrypt(const std::string& header, std::span<const std::uint8_t> file_key,
                                            std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& out) {
  // Resizing in place keeps a reused buffer's bytes from being zeroed first.
  const std::size_t total = header.size() + age_payload_size(plain.size());
  if (out.capacity() < total) {
    std::vector<std::uint8_t> fresh;
    fresh.reserve(total);
    advise_huge_pages(fresh.data(), fresh.capacity());
    out.swap(fresh);
  }
  out.resize(total);
  std::uint8_t* p = out.data();
  std::memcpy(p, header.data(), header.size());
  p += header.size();
  std::uint8_t nonce[kNonceSize];
  base::system_random(nonce);
  if (!write_age_payload(file_key, nonce, plain, p))
    return age_fail(AgeFailure::encrypt, "a payload chunk could not be encrypted");
  return {};
}

}  // namespace

base::Expected<void, AgeError> encrypt_age(std::span<const X25519Recipient> recipients,
                                           std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& out) {
  if (recipients.empty()) return age_fail(AgeFailure::encrypt, "no recipients");
  SecureBytes file_key(kFileKeySize, 0);
  base::system_random(file_key);
  auto header = write_x25519_header(recipients, file_key);
  if (!header) return base::fail(std::move(header.error()));
  return finish_and_encrypt(*header, file_key, plain, out);
}

base::Expected<void, AgeError> encrypt_age_with_passphrase(std::string_view passphrase,
                                                           std::span<const std::uint8_t> plain,
                                                           std::vector<std::uint8_t>& out) {
  SecureBytes file_key(kFileKeySize, 0);
  base::system_random(file_key);
  auto header = write_scrypt_header(passphrase, file_key);
  if (!header) return base::fail(std::move(header.error()));
  return finish_and_encrypt(*header, file_key, plain, out);
}

}  // namespace quen::codes
