/*
 * Seals plaintexts, opens the result again and checks which bytes and which error come out.
 * encrypt_age or encrypt_age_with_passphrase makes a file, open_age turns it and an identity into
 * a reader, and read_all drains that reader into a buffer for comparison. The failure tests edit
 * the sealed bytes, or hand open_age a source that breaks off or counts what it gives. Header, MAC
 * and identity problems fail open_age itself, while payload damage shows when the reader is read.
 * The passphrase test lowers the scrypt work factor and sets it back on its last line.
 */
#include "core/codes/age_stream.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/codes/code_key.h"

#include "core/codes/testing_tools.h"

namespace quen::codes {
namespace {

using base::SecureBytes;
using base::ErrorKind;
using testing::bytes;
using testing::fixed_random;
using testing::key_of;
using testing::kSizes;
using testing::LowWorkFactor;
using testing::range_bytes;
using testing::span_of;
using testing::text_of;
namespace fs = std::filesystem;

TEST(AgeRoundTrip, PayloadSizesAroundChunkBoundariesDecryptExactly) {
  auto a = key_of(1), b = key_of(2);
  std::vector<Recipient> rs{code_recipient(a), code_recipient(b)};
  for (std::size_t size : kSizes) {
    auto plain = testing::pseudo_random_bytes(size, static_cast<std::uint32_t>(size));
    std::vector<std::uint8_t> file;
    ASSERT_TRUE(encrypt_age(rs, plain, file));
    for (const auto* key : {&a, &b}) {
      // The same file is read with buffers larger than, smaller than, equal to and one byte over a
      // chunk, since a read may have to hand out part of a chunk and keep the rest.
      for (std::size_t step : {std::size_t{1} << 20, std::size_t{4096}, std::size_t{65536}, std::size_t{65537}}) {
        auto reader = open_age(file, AgeIdentity::x25519(key->bytes()));
        ASSERT_TRUE(reader) << reader.error().text;
        SecureBytes got;
        ASSERT_TRUE(testing::read_all(**reader, got, step));
        // With both end iterators given, std::equal also compares the lengths, so a short or
        // overlong result fails.
        EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin(), plain.end())) << size << " " << step;
      }
      // A sealed chunk of 65552 bytes needs at least 66 pieces of 1000 bytes, so the reader has to
      // gather it over many pulls.
      auto pulled = open_age(std::make_unique<testing::TrickleReader>(file, 1000), AgeIdentity::x25519(key->bytes()));
      ASSERT_TRUE(pulled);
      SecureBytes got;
      ASSERT_TRUE(testing::read_all(**pulled, got, 65536));
      EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin(), plain.end())) << size;
    }
    auto header = parse_age_header(file);
    ASSERT_TRUE(header);
    // Nothing may lie between or after header and payload. For 65537 bytes the payload is 16 +
    // 65537 + 2 * 16 = 65585 bytes.
    EXPECT_EQ(file.size(), header->size + age_payload_size(size));
  }
}

TEST(AgeRoundTrip, ADamagedChunkReleasesNothingOfThatChunk) {
  auto a = key_of(3);
  std::vector<Recipient> rs{code_recipient(a)};
  auto plain = testing::pseudo_random_bytes(3 * 65536 + 100, 9);
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(encrypt_age(rs, plain, file));
  std::size_t payload_start = file.size() - age_payload_size(plain.size()) + 16;
  // Flip one byte inside the second chunk: the first chunk still comes out, then an error.
  auto damaged = file;
  // One sealed chunk is 65552 bytes, so this is the byte at offset 10 of the second chunk's
  // ciphertext.
  damaged[payload_start + (65536 + 16) + 10] ^= 1;
  for (std::size_t step : {std::size_t{100}, std::size_t{65536}, std::size_t{1} << 20}) {
    auto reader = open_age(damaged, AgeIdentity::x25519(a.bytes()));
    ASSERT_TRUE(reader);
    SecureBytes got;
    std::string error;
    EXPECT_FALSE(testing::read_all(**reader, got, step, &error));
    // Chunks are counted from 0, so the second one is chunk 1.
    EXPECT_EQ(error, "payload: chunk 1 failed authentication");
    // The amount released must not depend on the step: even a 1 MiB buffer gets the 65536 good
    // bytes before the error.
    EXPECT_EQ(got.size(), 65536u) << step;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin()));
    // After a failure the reader stays failed.
    std::vector<std::uint8_t> buf(10);
    EXPECT_FALSE((*reader)->read(buf));
  }
  // Truncation at a chunk boundary drops the final chunk: an error, never a short success.
  auto cut = file;
  // Chunks 0 and 1 stay whole and their tags are intact, but neither was sealed as the last chunk.
  cut.resize(payload_start + 2 * (65536 + 16));
  auto reader = open_age(cut, AgeIdentity::x25519(a.bytes()));
  ASSERT_TRUE(reader);
  SecureBytes got;
  EXPECT_FALSE(testing::read_all(**reader, got));
}

TEST(AgeRoundTrip, HeaderEditsAreRefused) {
  auto a = key_of(4);
  std::vector<Recipient> rs{code_recipient(a)};
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(encrypt_age(rs, bytes("hello"), file));
  auto header = parse_age_header(file);
  ASSERT_TRUE(header);
  ASSERT_EQ(header->stanzas.size(), 1u);
  EXPECT_EQ(header->stanzas[0].type, "X25519");
  // Any change of a byte covered by the MAC gives a MAC failure or a header failure.
  for (std::size_t i = 0; i < header->size; ++i) {
    auto edited = file;
    // The flip changes a letter's case and turns a line feed into '*', so both contents and line
    // structure are hit. The loop runs up to header->size and so covers the MAC line too.
    edited[i] ^= 0x20;
    auto r = open_age(edited, AgeIdentity::x25519(a.bytes()));
    ASSERT_FALSE(r) << i;
    EXPECT_NE(r.error().kind, AgeFailure::payload);
  }
}

TEST(AgeRoundTrip, PassphraseFilesOpenOnlyWithThePassphrase) {
  // The argument is the base-2 logarithm of scrypt's N, so 10 means N = 1024, which keeps the key
  // derivation quick.
  int old = set_scrypt_write_log_n_for_tests(10);
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(encrypt_age_with_passphrase("correct horse battery", bytes("secret text"), file));
  auto header = parse_age_header(file);
  ASSERT_TRUE(header);
  ASSERT_EQ(header->stanzas.size(), 1u);
  EXPECT_EQ(header->stanzas[0].type, "scrypt");
  // The second argument of a scrypt stanza is its work factor in decimal, so this shows that the
  // lowered setting reached the file.
  EXPECT_EQ(header->stanzas[0].args[1], "10");
  auto good = open_age(file, AgeIdentity::passphrase("correct horse battery"));
  ASSERT_TRUE(good);
  SecureBytes got;
  ASSERT_TRUE(testing::read_all(**good, got));
  EXPECT_EQ(base::as_text(got), "secret text");
  auto bad = open_age(file, AgeIdentity::passphrase("correct horse batterY"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, AgeFailure::noMatch);
  // A key identity meets a file with no X25519 stanza and gets the same kind as a wrong
  // passphrase.
  auto by_key = open_age(file, AgeIdentity::x25519(key_of(1).bytes()));
  ASSERT_FALSE(by_key);
  EXPECT_EQ(by_key.error().kind, AgeFailure::noMatch);
  set_scrypt_write_log_n_for_tests(old);
}

TEST(AgeRoundTrip, AReadFailureOfTheSourceIsAnError) {
  // Passes data through until more than 70000 bytes were given, then fails each further read. With
  // full pieces of 5000 bytes, 14 pieces make exactly 70000 and still pass, the 15th makes 75000,
  // and the next read fails. That is after the header, so opening succeeds and the error shows
  // while reading.
  class Failing final : public base::ByteReader {
   public:
    explicit Failing(std::span<const std::uint8_t> b) : inner_(b, 5000) {}
    base::Expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
      if (given_ > 70000) return base::fail(std::string("disk gone"));
      auto n = inner_.read(out);
      if (n) given_ += *n;
      return n;
    }

   private:
    testing::TrickleReader inner_;
    std::size_t given_ = 0;
  };
  auto a = key_of(5);
  std::vector<Recipient> rs{code_recipient(a)};
  auto plain = testing::pseudo_random_bytes(300000, 1);
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(encrypt_age(rs, plain, file));
  auto reader = open_age(std::make_unique<Failing>(file), AgeIdentity::x25519(a.bytes()));
  ASSERT_TRUE(reader);
  SecureBytes got;
  std::string error;
  EXPECT_FALSE(testing::read_all(**reader, got, 65536, &error));
  // The source's own text follows a prefix other than "payload: ", so an I/O error is not mistaken
  // for damaged data.
  EXPECT_EQ(error, "read failed: disk gone");
  EXPECT_EQ((*reader)->failure()->kind, AgeFailure::read);
}

TEST(AgeRoundTrip, ANonAgeFileIsRefusedWithoutReadingItAll) {
  // The count is kept by reference in the caller, because the reader is moved into open_age and
  // the test needs the number after the refusal. The 1 MiB piece size leaves the amount per read
  // mostly to what open_age asks for.
  class Counting final : public base::ByteReader {
   public:
    Counting(std::span<const std::uint8_t> b, std::size_t& given) : inner_(b, 1 << 20), given_(given) {}
    base::Expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
      auto n = inner_.read(out);
      if (n) given_ += *n;
      return n;
    }

   private:
    testing::TrickleReader inner_;
    std::size_t& given_;
  };
  auto junk = testing::pseudo_random_bytes(4 << 20, 5);
  std::replace(junk.begin(), junk.end(), std::uint8_t{'\n'}, std::uint8_t{'x'});  // no line ever ends
  std::string start = "age-encryption.org/v1\n-> X25519 ";
  // The prefixes are nothing, "age-e", and a full version line with the start of a stanza. They
  // grow, so each copy covers the one before it.
  for (std::size_t cut : {std::size_t{0}, std::size_t{5}, start.size()}) {
    std::copy(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(cut), junk.begin());
    std::size_t given = 0;
    auto r = open_age(std::make_unique<Counting>(junk, given), AgeIdentity::x25519(key_of(6).bytes()));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AgeFailure::header);
    // A text that cannot begin an age file is refused at once; an endless
    // stanza line is read only up to the header size limit.
    EXPECT_LE(given, cut < start.size() ? 4096u : 2 * kMaxHeaderSize + 1) << cut;
  }
}

}  // namespace
}  // namespace quen::codes
