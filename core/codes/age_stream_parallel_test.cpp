// The payload sealed and opened on the shared work pool gives exactly the
// bytes of the serial path (one worker), for whole, damaged and cut files,
// read in every step size.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/base/work_pool.h"
#include "core/codes/age_stream.h"
#include "core/codes/code_key.h"
#include "core/codes/testing_tools.h"

namespace quen::codes {
namespace {

using base::ScopedSharedWorkers;
using base::SecureBytes;

// What a reader releases before it stops, and how it stops.
struct Outcome {
  // Bytes released before an error are kept, so a comparison also shows how far a damaged file
  // could be read.
  std::vector<std::uint8_t> released;
  std::string error;  // empty at a clean end
  // The same bytes with a different error text count as a different outcome.
  bool operator==(const Outcome&) const = default;
};

// `step` is the caller's buffer size and must be above 0, because a count of 0 is taken as the
// clean end. With `pulled` the ciphertext comes in pieces of up to 70001 bytes, which do not line
// up with sealed chunks of 65536 + 16 = 65552 bytes.
Outcome read_through(std::span<const std::uint8_t> file, const CodeKey& key, std::size_t step, bool pulled) {
  auto id = AgeIdentity::x25519(key.bytes());
  auto reader = pulled ? open_age(std::make_unique<testing::TrickleReader>(file, 70001), id) : open_age(file, id);
  Outcome o;
  if (!reader) {
    // The prefix keeps a refusal at opening apart from an error met while reading.
    o.error = "open: " + reader.error().text;
    return o;
  }
  std::vector<std::uint8_t> buf(step);
  for (;;) {
    auto got = (*reader)->read(buf);
    if (!got) {
      o.error = got.error();
      // A failed reader stays failed and releases nothing more.
      if ((*reader)->read(buf)) o.error += " (then read again)";
      return o;
    }
    if (*got == 0) return o;
    o.released.insert(o.released.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*got));
  }
}

// The file key and nonce are fixed, so for one plaintext the worker count is all that differs
// between two calls.
std::vector<std::uint8_t> payload_of(std::span<const std::uint8_t> plain, std::size_t workers) {
  ScopedSharedWorkers pool(workers);
  std::vector<std::uint8_t> file_key(16, 0x42), nonce(16, 0x17);
  std::vector<std::uint8_t> out(age_payload_size(plain.size()));
  EXPECT_TRUE(write_age_payload(file_key, std::span<const std::uint8_t, 16>(nonce.data(), 16), plain, out.data()));
  return out;
}

TEST(AgeParallel, SealedPayloadsAreByteIdenticalAtEveryWorkerCount) {
  // These sizes give 1, 1, 1, 2, 41 and 300 chunks; an empty plaintext still has one chunk, which
  // holds just a tag. For 65537 bytes the payload is 16 + 65537 + 2 * 16 = 65585 bytes.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{65537},
                           std::size_t{40 * 65536 + 3}, std::size_t{300 * 65536}}) {
    auto plain = testing::pseudo_random_bytes(size, static_cast<std::uint32_t>(size + 7));
    auto serial = payload_of(plain, 1);
    for (std::size_t workers : {2u, 3u, 8u}) EXPECT_EQ(payload_of(plain, workers), serial) << size << " " << workers;
  }
}

TEST(AgeParallel, OpeningReleasesAndFailsExactlyAsTheSerialPath) {
  auto key = testing::key_of(21);
  std::vector<Recipient> rs{code_recipient(key)};
  auto plain = testing::pseudo_random_bytes(70 * 65536 + 1234, 3);
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(encrypt_age(rs, plain, file));
  // The file size less the payload size is the header size; 16 more skips the nonce, so `payload`
  // is the offset of chunk 0.
  const std::size_t payload = file.size() - age_payload_size(plain.size()) + 16;
  const std::size_t enc = kChunkSize + kTagSize;
  std::map<std::string, std::vector<std::uint8_t>> files;
  files["whole"] = file;
  // The plaintext fills chunks 0 to 69, and chunk 70 is the final one with 1234 bytes.
  for (std::size_t chunk : {0u, 1u, 31u, 32u, 33u, 69u, 70u}) {
    auto damaged = file;
    damaged[payload + chunk * enc + 5] ^= 0x10;
    files["damaged " + std::to_string(chunk)] = damaged;
  }
  auto cut_at_boundary = file;
  // Chunk 39 now ends the file although it was sealed without the last-chunk flag.
  cut_at_boundary.resize(payload + 40 * enc);  // the final chunk missing
  files["cut at a boundary"] = cut_at_boundary;
  auto cut_short = file;
  cut_short.resize(payload + 40 * enc + 10);  // a last chunk shorter than a tag
  files["cut short"] = cut_short;
  auto trailing = file;
  // The final chunk is 1234 + 16 = 1250 bytes, so the extra byte lengthens that chunk instead of
  // starting another.
  trailing.push_back(0);
  files["trailing byte"] = trailing;
  auto empty_final = std::vector<std::uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(payload + 70 * enc));
  // Sixteen bytes are exactly one tag, so this tail has the shape of a final chunk without
  // plaintext; the bytes themselves are ciphertext from chunk 0.
  empty_final.insert(empty_final.end(), file.begin() + static_cast<std::ptrdiff_t>(payload), file.begin() + static_cast<std::ptrdiff_t>(payload + 16));
  files["an empty chunk after full ones"] = empty_final;

  for (const auto& [name, bytes] : files) {
    for (bool pulled : {false, true}) {
      // The steps are below, equal to and just above a chunk, and 8 MiB, which is room for the
      // whole plaintext in one call.
      for (std::size_t step : {std::size_t{100}, std::size_t{65536}, std::size_t{65537}, std::size_t{8} << 20}) {
        Outcome serial;
        {
          ScopedSharedWorkers one(1);
          serial = read_through(bytes, key, step, pulled);
        }
        Outcome parallel;
        {
          ScopedSharedWorkers many(8);
          parallel = read_through(bytes, key, step, pulled);
        }
        EXPECT_TRUE(parallel == serial) << name << " step " << step << (pulled ? " pulled" : "") << ": "
                                        << parallel.error << " / " << serial.error << ", "
                                        << parallel.released.size() << " / " << serial.released.size();
        if (name == "whole") {
          EXPECT_EQ(serial.released, plain);
          EXPECT_EQ(serial.error, "");
        } else {
          // Without this check, two readers that both accept a damaged file would agree and pass.
          EXPECT_NE(serial.error, "") << name;
        }
      }
    }
  }
}

TEST(AgeParallel, FilesSealedInParallelOpenSeriallyAndTheOtherWayRound) {
  auto key = testing::key_of(22);
  std::vector<Recipient> rs{code_recipient(key)};
  auto plain = testing::pseudo_random_bytes(50 * 65536 + 77, 4);
  for (std::size_t writer : {1u, 8u}) {
    std::vector<std::uint8_t> file;
    {
      // The inner block ends the writer's worker setting before a reader's setting begins.
      ScopedSharedWorkers pool(writer);
      ASSERT_TRUE(encrypt_age(rs, plain, file));
    }
    for (std::size_t reader : {1u, 8u}) {
      ScopedSharedWorkers pool(reader);
      auto o = read_through(file, key, std::size_t{1} << 20, false);
      EXPECT_EQ(o.error, "") << writer << " " << reader;
      EXPECT_TRUE(o.released == plain) << writer << " " << reader;
    }
  }
}

}  // namespace
}  // namespace quen::codes
