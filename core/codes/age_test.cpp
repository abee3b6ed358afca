/*
 * Checks the age code from its building blocks up to files exchanged with the age command-line
 * tools. HKDF, Base64, Bech32 and the key texts are tested first, against fixed values. Then the
 * test vectors are loaded from the fixtures, opened with the identities they name, and reduced to
 * a short outcome text that is compared with the expected one; a second pass sends them through
 * the vault functions and compares error kinds. Round trips with edited, cut and failing sources
 * follow, and last the `age` and `age-keygen` programs read our files and keys and we read theirs.
 */
#include "core/codes/age.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/base/sha256.h"
#include "core/codes/codes.h"
#include "core/codes/testing_tools.h"

namespace quen::codes {
namespace {

using base::SecureBytes;
namespace fs = std::filesystem;

// Both ends are included. The counter is an int, so a range up to 0xff ends; an 8-bit counter
// would wrap to 0 and stay within the limit.
std::vector<std::uint8_t> range_bytes(int from, int to) {
  std::vector<std::uint8_t> out;
  for (int i = from; i <= to; ++i) out.push_back(static_cast<std::uint8_t>(i));
  return out;
}

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Hkdf, MatchesTheSha256VectorsOfRfc5869) {
  struct Case {
    std::vector<std::uint8_t> ikm, salt, info;
    std::string okm;
  };
  // The outputs are 42, 82 and 42 bytes. SHA-256 gives 32 bytes a round, so they take two, three
  // and two rounds with a partly used last one. The third case has an empty salt and an empty
  // info.
  const Case cases[] = {
      {std::vector<std::uint8_t>(22, 0x0b), range_bytes(0x00, 0x0c), range_bytes(0xf0, 0xf9),
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {range_bytes(0x00, 0x4f), range_bytes(0x60, 0xaf), range_bytes(0xb0, 0xff),
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c"
       "59045a99cac7827271cb41c65e590e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {std::vector<std::uint8_t>(22, 0x0b), {}, {},
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const auto& c : cases) {
    // Two hex digits stand for one byte, so the expected text also sets how much output is asked
    // for.
    std::vector<std::uint8_t> out(c.okm.size() / 2);
    hkdf_sha256(c.ikm, c.salt, c.info, out);
    EXPECT_EQ(base::to_hex(out), c.okm);
  }
}

TEST(Base64, EncodesUnpaddedAndRefusesNonCanonicalText) {
  EXPECT_EQ(base64_encode(bytes("")), "");
  EXPECT_EQ(base64_encode(bytes("f")), "Zg");
  EXPECT_EQ(base64_encode(bytes("fo")), "Zm8");
  EXPECT_EQ(base64_encode(bytes("foo")), "Zm9v");
  EXPECT_EQ(base64_encode(bytes("foob")), "Zm9vYg");
  // Encoding the decoded bytes must give the same text back, so one value has one accepted
  // spelling. "+/+/" uses the two letters that differ in the URL-safe alphabet.
  for (std::string_view good : {"", "Zg", "Zm8", "Zm9v", "Zm9vYg", "+/+/"}) {
    auto d = base64_decode_canonical(good);
    ASSERT_TRUE(d) << good;
    EXPECT_EQ(base64_encode(*d), good);
  }
  // Padding, stray bits, URL-safe letters, white space, impossible lengths.
  for (std::string_view bad : {"Zg==", "Zh", "Zm9", "Zm-v", "Zm_v", "Zm9 v", "Z", "Zm9vY", "Zm9v\n"}) {
    EXPECT_FALSE(base64_decode_canonical(bad)) << bad;
  }
}

TEST(Bech32, AcceptsValidChecksumsAndRefusesBrokenTexts) {
  // Valid checksums of BIP 173 whose data are whole bytes.
  for (std::string_view good : {"A12UEL5L", "a12uel5l", "abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw",
                                "split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w"}) {
    EXPECT_TRUE(bech32_decode(good)) << good;
  }
  // The last text is written as two literals because a hex escape takes in all hex digits that
  // follow: in one literal, "12" would become part of the escape.
  for (std::string_view bad : {
           "pzry9x0s0muk",   // no separator
           "1pzry9x0s0muk",  // empty human-readable part
           "x1b4n0q5v",      // invalid data character
           "li1dgmt3",       // checksum too short
           "A1G7SGD8",       // checksum made with the upper-case part
           "10a06t8",        // empty human-readable part
           "1qzzfhee",       // empty human-readable part
           "a12UEL5L",       // mixed case
           "a12uel5m",       // wrong checksum
           "a\x7f" "12uel5l",  // character out of range
       }) {
    EXPECT_FALSE(bech32_decode(bad)) << bad;
  }
  // 32 bytes are 256 bits, which take 52 five-bit letters with 4 bits of padding, so the way back
  // has to drop that padding to give 32 bytes again.
  auto round = bech32_encode("age", std::vector<std::uint8_t>(32, 0xa5));
  auto back = bech32_decode(base::as_text(round));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->hrp, "age");
  EXPECT_EQ(std::vector<std::uint8_t>(back->data.begin(), back->data.end()), std::vector<std::uint8_t>(32, 0xa5));
}

TEST(Keys, RecipientAndSecretTextsAreStrict) {
  std::vector<std::uint8_t> secret(32, 7);
  auto text = x25519_secret_text(std::span<const std::uint8_t, 32>(secret.data(), 32));
  std::string t(base::as_text(text));
  // The length is 15 for "AGE-SECRET-KEY-", 1 for the separator, 52 for the 32 key bytes and 6 for
  // the checksum.
  EXPECT_EQ(t.size(), 74u);
  EXPECT_EQ(t.substr(0, 16), "AGE-SECRET-KEY-1");
  ASSERT_TRUE(parse_x25519_secret_text(t));
  std::string lower = t;
  // Bech32 itself allows text that is all lower case, so the checksum still holds and the refusal
  // comes from the case rule for secret keys. The cast to unsigned char is needed because tolower
  // is undefined for negative values other than EOF.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_FALSE(parse_x25519_secret_text(lower));

  auto r = x25519_recipient_of(std::span<const std::uint8_t, 32>(secret.data(), 32));
  std::string rt = r.text();
  EXPECT_EQ(rt.substr(0, 4), "age1");
  EXPECT_EQ(parse_x25519_recipient(rt), r);
  std::string upper = rt;
  // The mirror case: a recipient has to be lower case, and upper case is refused although it is
  // sound Bech32.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(parse_x25519_recipient(upper));
  EXPECT_FALSE(parse_x25519_recipient(rt.substr(0, rt.size() - 1)));
  EXPECT_FALSE(parse_x25519_recipient(t));  // a secret key is no recipient
}

// ---- the public test vectors ----

struct Vector {
  std::string name;
  // A field name may occur more than once, for example several identities, so each name keeps a
  // list of values in the order of the lines.
  std::map<std::string, std::vector<std::string>> fields;
  // The age file itself, already inflated if the vector stores it compressed.
  std::vector<std::uint8_t> file;
};

std::vector<std::uint8_t> inflate_all(std::span<const std::uint8_t> in) {
  // The added 1024 bytes keep the buffer non-empty even for empty input; the doubling below could
  // not grow a size of 0.
  std::vector<std::uint8_t> out(in.size() * 4 + 1024);
  z_stream zs{};
  EXPECT_EQ(inflateInit(&zs), Z_OK);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // The buffer grows when it is full. resize may move it, so next_out and avail_out are worked
    // out again from total_out in each round.
    if (zs.total_out == out.size()) out.resize(out.size() * 2);
    zs.next_out = out.data() + zs.total_out;
    zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  // The buffer is usually larger than the data, so it is cut to the number of bytes that zlib
  // wrote.
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

// Reads one vector: lines of the form "name: value", an empty line, then the raw age file. Each
// line before the empty one needs the ": " separator.
Vector load_vector(const fs::path& path) {
  Vector v;
  v.name = path.filename().string();
  auto raw = testing::read_bytes(path);
  std::size_t pos = 0;
  for (;;) {
    auto nl = std::find(raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.end(), '\n');
    std::string line(raw.begin() + static_cast<std::ptrdiff_t>(pos), nl);
    pos = static_cast<std::size_t>(nl - raw.begin()) + 1;
    // The search for line ends stops at the empty line, because the age file after it has line
    // feeds of its own.
    if (line.empty()) break;
    auto colon = line.find(": ");
    // In "expect: success" the colon is at 6, so the name is the first 6 characters and the value
    // starts at 8, after the space.
    v.fields[line.substr(0, colon)].push_back(line.substr(colon + 2));
  }
  v.file.assign(raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.end());
  if (v.fields.count("compressed") && v.fields["compressed"][0] == "zlib") v.file = inflate_all(v.file);
  return v;
}

std::vector<Vector> load_vectors() {
  std::vector<Vector> out;
  for (const auto& entry : fs::directory_iterator(test_support::fixtures_dir() / "age-testkit")) {
    std::string name = entry.path().filename().string();
    // rfind with position 0 matches just at the start of the name, so this is a prefix test. Those
    // two groups are left out of the run.
    if (name.rfind("armor", 0) == 0 || name.rfind("hybrid", 0) == 0) continue;
    out.push_back(load_vector(entry.path()));
  }
  // A directory iterator gives files in no fixed order; sorting makes runs and their messages
  // comparable.
  std::sort(out.begin(), out.end(), [](const Vector& a, const Vector& b) { return a.name < b.name; });
  return out;
}

// Collects the identities to try, keys before passphrases, each in the order of the vector. The
// result is not empty as long as the key texts parse or none are given, which outcome() relies on
// to reach open_age.
std::vector<AgeIdentity> identities_of(const Vector& v) {
  std::vector<AgeIdentity> ids;
  if (auto it = v.fields.find("identity"); it != v.fields.end()) {
    for (const auto& text : it->second) {
      auto secret = parse_x25519_secret_text(text);
      EXPECT_TRUE(secret) << v.name;
      if (secret) ids.push_back(AgeIdentity::x25519(std::span<const std::uint8_t, 32>(secret->data(), 32)));
    }
  }
  if (auto it = v.fields.find("passphrase"); it != v.fields.end()) {
    for (const auto& p : it->second) ids.push_back(AgeIdentity::passphrase(p));
  }
  // A vector that names no identity still has to be opened for its header error to show, so a
  // fixed key stands in.
  if (ids.empty()) ids.push_back(AgeIdentity::x25519(std::span<const std::uint8_t, 32>(std::vector<std::uint8_t>(32, 1).data(), 32)));
  return ids;
}

// The outcome in the vectors' own words, plus the payload digest on success.
std::string outcome(const Vector& v, std::size_t trickle) {
  // This text stays if each identity ends in noMatch.
  std::string result = "no match";
  for (const auto& id : identities_of(v)) {
    // A trickle of 0 opens the file from memory; another value is the piece size of the pulling
    // reader.
    auto reader = trickle == 0 ? open_age(v.file, id)
                               : open_age(std::make_unique<testing::TrickleReader>(v.file, trickle), id);
    if (!reader) {
      switch (reader.error().kind) {
        // The continue belongs to the for loop, not the switch: a stanza that does not fit this
        // identity may fit the next. Other failures concern the file itself and end the search.
        case AgeFailure::noMatch: continue;
        case AgeFailure::hmac: return "HMAC failure";
        default: return "header failure";
      }
    }
    SecureBytes plain;
    std::string error;
    if (!testing::read_all(**reader, plain, 10000, &error)) {
      // The text must begin with the prefix, so an error from elsewhere is not passed off as a
      // payload failure.
      EXPECT_EQ(error.rfind("payload: ", 0), 0u) << v.name << ": " << error;
      return "payload failure";
    }
    return "success " + base::sha256_hex(std::span<const std::uint8_t>(plain.data(), plain.size()));
  }
  return result;
}

TEST(AgeTestkit, EveryBinaryVectorGivesItsExpectedOutcome) {
  QUEN_REQUIRE_FIXTURES("age-testkit");
  auto vectors = load_vectors();
  // Guards against a fixture directory that is empty or cut down, where the loop below would pass
  // without testing much.
  ASSERT_GT(vectors.size(), 90u);
  std::size_t passed = 0;
  for (const auto& v : vectors) {
    std::string expect = v.fields.at("expect")[0];
    // The vector's payload field is a hex SHA-256, so the expected text becomes "success
    // <digest>", the form that outcome() returns. One comparison then covers both the result and
    // the plaintext.
    if (expect == "success") expect += " " + v.fields.at("payload")[0];
    std::string got = outcome(v, 0);
    EXPECT_EQ(got, expect) << v.name;
    // Pulled through another reader in odd small pieces, the result is the same.
    EXPECT_EQ(outcome(v, 977), expect) << v.name << " (pulled)";
    // Counts the runs from memory; a mismatch in the pulled run fails the test but does not lower
    // this number.
    if (got == expect) ++passed;
  }
  std::cout << "age test vectors run: " << vectors.size() << ", passed: " << passed << "\n";
}

// Through the vault layer the same vectors give the error kinds callers see.
TEST(AgeTestkit, VaultLayerMapsOutcomesToErrorKinds) {
  QUEN_REQUIRE_FIXTURES("age-testkit");
  for (const auto& v : load_vectors()) {
    std::string expect = v.fields.at("expect")[0];
    // A vector with both a passphrase and an identity goes down the key path below.
    bool by_password = v.fields.count("passphrase") > 0 && v.fields.count("identity") == 0;
    if (by_password) {
      // The password call hands back the whole plaintext, so a damaged payload already fails here,
      // whereas the key path returns a reader that fails later.
      auto plain = decrypt_with_password(v.fields.at("passphrase")[0], v.file, "vault.tar.age");
      if (expect == "success") {
        ASSERT_TRUE(plain) << v.name;
      } else if (expect == "no match") {
        ASSERT_FALSE(plain) << v.name;
        EXPECT_EQ(plain.error().kind, base::ErrorKind::wrong_password) << v.name;
      } else {
        // Header, MAC and payload failures cannot be told apart here: all are `damaged`.
        ASSERT_FALSE(plain) << v.name;
        EXPECT_EQ(plain.error().kind, base::ErrorKind::damaged) << v.name;
        EXPECT_EQ(plain.error().file, "vault.tar.age");
        EXPECT_FALSE(plain.error().reason.empty());
      }
      continue;
    }
    if (!v.fields.count("identity")) continue;
    // The first identity alone is tried, since decrypt_with_key takes one key.
    auto secret = parse_x25519_secret_text(v.fields.at("identity")[0]);
    ASSERT_TRUE(secret);
    CodeKey key(std::span<const std::uint8_t, 32>(secret->data(), 32));
    auto reader = decrypt_with_key(key, v.file, "vault.tar.age");
    if (expect == "no match") {
      ASSERT_FALSE(reader) << v.name;
      // The vault layer has its own kind for a key that does not fit, apart from wrong_password
      // above.
      EXPECT_EQ(reader.error().kind, base::ErrorKind::wrong_code) << v.name;
    } else if (expect == "header failure" || expect == "HMAC failure") {
      ASSERT_FALSE(reader) << v.name;
      EXPECT_EQ(reader.error().kind, base::ErrorKind::damaged) << v.name;
      EXPECT_EQ(reader.error().file, "vault.tar.age");
    } else {
      // Success and payload failure both open; a payload failure shows when reading.
      ASSERT_TRUE(reader) << v.name;
      SecureBytes plain;
      // Reading must succeed exactly when the vector expects success, so a payload failure that
      // goes unnoticed fails the test as well.
      EXPECT_EQ(testing::read_all(**reader, plain), expect == "success") << v.name;
    }
  }
}

// ---- our own round trips ----

CodeKey key_of(std::uint8_t fill) {
  std::vector<std::uint8_t> s(32, fill);
  return CodeKey(std::span<const std::uint8_t, 32>(s.data(), 32));
}

// Sizes on both sides of the 65536-byte chunk: empty, one byte, one below, equal, one above,
// exactly two chunks, and 3 MiB + 5, which is 48 full chunks and a final one of 5 bytes.
const std::size_t kSizes[] = {0, 1, 65535, 65536, 65537, 2 * 65536, 3 * 1024 * 1024 + 5};

TEST(AgeRoundTrip, PayloadSizesAroundChunkBoundariesDecryptExactly) {
  auto a = key_of(1), b = key_of(2);
  std::vector<Recipient> rs{code_recipient(a), code_recipient(b)};
  for (std::size_t size : kSizes) {
    auto plain = testing::pseudo_random_bytes(size, static_cast<std::uint32_t>(size));
    std::vector<std::uint8_t> file;
    ASSERT_TRUE(encrypt_age(rs, plain, file));
    // The file has one stanza per recipient, and either key alone must recover the plaintext.
    for (const auto* key : {&a, &b}) {
      for (std::size_t step : {std::size_t{1} << 20, std::size_t{4096}, std::size_t{65536}, std::size_t{65537}}) {
        auto reader = open_age(file, AgeIdentity::x25519(key->bytes()));
        ASSERT_TRUE(reader) << reader.error().text;
        SecureBytes got;
        ASSERT_TRUE(testing::read_all(**reader, got, step));
        EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin(), plain.end())) << size << " " << step;
      }
      auto pulled = open_age(std::make_unique<testing::TrickleReader>(file, 1000), AgeIdentity::x25519(key->bytes()));
      ASSERT_TRUE(pulled);
      SecureBytes got;
      ASSERT_TRUE(testing::read_all(**pulled, got, 65536));
      EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin(), plain.end())) << size;
    }
    auto header = parse_age_header(file);
    ASSERT_TRUE(header);
    // For an empty plaintext the payload is 16 bytes of nonce and one 16-byte tag, so 32 bytes
    // follow the header.
    EXPECT_EQ(file.size(), header->size + age_payload_size(size));
  }
}

TEST(AgeRoundTrip, ADamagedChunkReleasesNothingOfThatChunk) {
  auto a = key_of(3);
  std::vector<Recipient> rs{code_recipient(a)};
  // This makes three full chunks and a final one of 100 bytes, so the damaged second chunk has
  // sound ones on both sides.
  auto plain = testing::pseudo_random_bytes(3 * 65536 + 100, 9);
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(encrypt_age(rs, plain, file));
  std::size_t payload_start = file.size() - age_payload_size(plain.size()) + 16;
  // Flip one byte inside the second chunk: the first chunk still comes out, then an error.
  auto damaged = file;
  damaged[payload_start + (65536 + 16) + 10] ^= 1;
  for (std::size_t step : {std::size_t{100}, std::size_t{65536}, std::size_t{1} << 20}) {
    auto reader = open_age(damaged, AgeIdentity::x25519(a.bytes()));
    ASSERT_TRUE(reader);
    SecureBytes got;
    std::string error;
    EXPECT_FALSE(testing::read_all(**reader, got, step, &error));
    EXPECT_EQ(error, "payload: chunk 1 failed authentication");
    // The check on the exact size also keeps the comparison below in bounds, as that one has no
    // end for `plain`.
    EXPECT_EQ(got.size(), 65536u) << step;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin()));
    // After a failure the reader stays failed.
    std::vector<std::uint8_t> buf(10);
    EXPECT_FALSE((*reader)->read(buf));
  }
  // Truncation at a chunk boundary drops the final chunk: an error, never a short success.
  auto cut = file;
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
    edited[i] ^= 0x20;
    auto r = open_age(edited, AgeIdentity::x25519(a.bytes()));
    ASSERT_FALSE(r) << i;
    // The check rules out one kind: a payload failure would mean that an edited header had been
    // accepted. An edit that leaves no stanza for the key may end as noMatch.
    EXPECT_NE(r.error().kind, AgeFailure::payload);
  }
}

TEST(AgeRoundTrip, PassphraseFilesOpenOnlyWithThePassphrase) {
  // Work factor 10 means N = 2^10 = 1024. The setting outlives this call, so the old value is kept
  // and set back on the last line.
  int old = set_scrypt_write_log_n_for_tests(10);
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(encrypt_age_with_passphrase("correct horse battery", bytes("secret text"), file));
  auto header = parse_age_header(file);
  ASSERT_TRUE(header);
  ASSERT_EQ(header->stanzas.size(), 1u);
  EXPECT_EQ(header->stanzas[0].type, "scrypt");
  EXPECT_EQ(header->stanzas[0].args[1], "10");
  auto good = open_age(file, AgeIdentity::passphrase("correct horse battery"));
  ASSERT_TRUE(good);
  SecureBytes got;
  ASSERT_TRUE(testing::read_all(**good, got));
  EXPECT_EQ(base::as_text(got), "secret text");
  // Just the case of the last letter differs, so passphrases are compared exactly, with no
  // folding.
  auto bad = open_age(file, AgeIdentity::passphrase("correct horse batterY"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, AgeFailure::noMatch);
  auto by_key = open_age(file, AgeIdentity::x25519(key_of(1).bytes()));
  ASSERT_FALSE(by_key);
  EXPECT_EQ(by_key.error().kind, AgeFailure::noMatch);
  set_scrypt_write_log_n_for_tests(old);
}

TEST(AgeRoundTrip, AReadFailureOfTheSourceIsAnError) {
  class Failing final : public base::ByteReader {
   public:
    explicit Failing(std::span<const std::uint8_t> b) : inner_(b, 5000) {}
    base::Expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
      // The limit is tested before the read and lies beyond the header and the first sealed chunk
      // (65552 bytes). The sealed file is over 300000 bytes, so the failure comes before its end.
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
  EXPECT_EQ(error, "read failed: disk gone");
  // failure() gives callers the kind of the same error that read() reported as text.
  EXPECT_EQ((*reader)->failure()->kind, AgeFailure::read);
}

TEST(AgeRoundTrip, ANonAgeFileIsRefusedWithoutReadingItAll) {
  class Counting final : public base::ByteReader {
   public:
    // The counter belongs to the caller and must outlive this reader, which open_age takes over.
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
  // With 4 MiB of input, a parser that looked for a line end without a limit would go far past the
  // bounds checked below.
  auto junk = testing::pseudo_random_bytes(4 << 20, 5);
  std::replace(junk.begin(), junk.end(), std::uint8_t{'\n'}, std::uint8_t{'x'});  // no line ever ends
  std::string start = "age-encryption.org/v1\n-> X25519 ";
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

// ---- the age tools as judges ----

TEST(AgeInterop, TheAgeToolOpensWhatWeWriteAndWeOpenWhatItWrites) {
  testing::TempDir dir;
  auto a = key_of(11), b = key_of(12);
  std::vector<Recipient> rs{code_recipient(a), code_recipient(b)};
  int i = 0;
  // Writes id0 and id1, one identity file per key, each holding the code text and a line end as
  // age expects.
  for (const auto* key : {&a, &b}) {
    auto text = code_text(*key);
    base::SecureBytes line = text;
    line.push_back('\n');
    testing::write_bytes(dir.path / ("id" + std::to_string(i++)), line);
  }
  for (std::size_t size : kSizes) {
    auto plain = testing::pseudo_random_bytes(size, static_cast<std::uint32_t>(size + 1));
    testing::write_bytes(dir.path / "plain", plain);
    std::vector<std::uint8_t> ours;
    ASSERT_TRUE(encrypt_to_recipients(rs, plain, ours));
    testing::write_bytes(dir.path / "ours.age", ours);
    // Both identity files open the same output. The shell's redirection empties "out" first, so
    // the second pass cannot see bytes left by the first.
    for (int k = 0; k < 2; ++k) {
      std::string id = (dir.path / ("id" + std::to_string(k))).string();
      // Redirected rather than -o: age creates no -o file for an empty payload.
      ASSERT_EQ(testing::run("age -d -i " + testing::shell_quote(id) + " " +
                             testing::shell_quote((dir.path / "ours.age").string()) + " > " +
                             testing::shell_quote((dir.path / "out").string())),
                0)
          << size;
      EXPECT_EQ(testing::read_bytes(dir.path / "out"), plain) << size;
    }
    // The recipient texts need no shell quoting, because Bech32 in lower case is made of letters
    // and digits.
    ASSERT_EQ(testing::run("age -r " + rs[0].text() + " -r " + rs[1].text() + " -o " +
                           testing::shell_quote((dir.path / "theirs.age").string()) + " " +
                           testing::shell_quote((dir.path / "plain").string())),
              0);
    auto theirs = testing::read_bytes(dir.path / "theirs.age");
    for (const auto* key : {&a, &b}) {
      auto reader = decrypt_with_key(*key, theirs, "vault.tar.age");
      ASSERT_TRUE(reader) << size;
      SecureBytes got;
      ASSERT_TRUE(testing::read_all(**reader, got, 65536));
      EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin(), plain.end())) << size;
    }
    // The file is sound but was sealed to two other keys, so the answer is wrong_code and not
    // damaged.
    auto stranger = decrypt_with_key(key_of(13), theirs, "vault.tar.age");
    ASSERT_FALSE(stranger);
    EXPECT_EQ(stranger.error().kind, base::ErrorKind::wrong_code);
  }
}

TEST(AgeInterop, AgeKeygenDerivesOurRecipientFromOurCodeText) {
  testing::TempDir dir;
  // X25519 clamps a secret before use, and these fills exercise that: for 0xff the first byte
  // becomes 0xf8 and the last 0x7f, for 0 the last becomes 0x40. Both programs must agree on the
  // result.
  for (std::uint8_t fill : {0, 1, 0x7f, 0xff}) {
    auto key = key_of(fill);
    auto text = code_text(key);
    text.push_back('\n');
    testing::write_bytes(dir.path / "id", text);
    // Each fill gets its own output name, such as pub127 for 0x7f, because age-keygen does not
    // overwrite an existing -o file.
    ASSERT_EQ(testing::run("age-keygen -y -o " + testing::shell_quote((dir.path / ("pub" + std::to_string(fill))).string()) + " " +
                           testing::shell_quote((dir.path / "id").string())),
              0);
    auto pub = testing::read_bytes(dir.path / ("pub" + std::to_string(fill)));
    EXPECT_EQ(std::string(pub.begin(), pub.end()), code_recipient(key).text() + "\n");
  }
  // And a key that age-keygen makes reads as a code whose recipient it prints.
  ASSERT_EQ(testing::run("age-keygen -o " + testing::shell_quote((dir.path / "gen").string()) + " 2>/dev/null"), 0);
  auto gen = testing::read_bytes(dir.path / "gen");
  std::string gen_text(gen.begin(), gen.end());
  // The generated file starts with comment lines, so the key is searched for. The assertion comes
  // before substr, which throws if the position is npos.
  auto pos = gen_text.find("AGE-SECRET-KEY-1");
  ASSERT_NE(pos, std::string::npos);
  // 74 characters are the full secret text, which leaves out the line end after it.
  auto key = parse_code(gen_text.substr(pos, 74));
  ASSERT_TRUE(key);
  auto pub_pos = gen_text.find("public key: ");
  ASSERT_NE(pub_pos, std::string::npos);
  // "public key: " is 12 characters long, so the recipient starts right after it; the compared
  // length is that of our own text.
  EXPECT_EQ(gen_text.substr(pub_pos + 12, code_recipient(*key).text().size()), code_recipient(*key).text());
}

}  // namespace
}  // namespace quen::codes
