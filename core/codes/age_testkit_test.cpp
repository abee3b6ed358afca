/*
 * Runs published age test vectors against the decryption code at two levels. load_vectors turns
 * each fixture into named fields plus the encrypted bytes, and both tests walk that list. The
 * first test reduces each run to a short outcome string, which it compares with the text built
 * from the vector's own fields, once from memory and once through a trickling reader. The second
 * sends the same bytes through the password and key functions and checks which error kind comes
 * back.
 */
#include "core/codes/age_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>

#include "core/base/sha256.h"
#include "core/codes/encryption.h"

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

// ---- the public test vectors ----

struct Vector {
  std::string name;
  // A key may occur on several lines, so each maps to its values in file order; a vector with two
  // identities keeps both.
  std::map<std::string, std::vector<std::string>> fields;
  std::vector<std::uint8_t> file;
};

// Decompresses a whole zlib stream into a buffer that doubles whenever it is full. A 100-byte
// input starts with 1424 bytes of room. The final resize cuts the buffer back to what was really
// produced.
std::vector<std::uint8_t> inflate_all(std::span<const std::uint8_t> in) {
  std::vector<std::uint8_t> out(in.size() * 4 + 1024);
  z_stream zs{};
  EXPECT_EQ(inflateInit(&zs), Z_OK);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (zs.total_out == out.size()) out.resize(out.size() * 2);
    // Recomputed on every pass, because the resize above may have moved the buffer and left the
    // old output pointer dangling.
    zs.next_out = out.data() + zs.total_out;
    zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

// Parses "key: value" lines up to the first empty line; what follows is the encrypted file. The
// input is handled as bytes because that second part is binary and may itself contain newlines.
Vector load_vector(const fs::path& path) {
  Vector v;
  v.name = path.filename().string();
  auto raw = testing::read_bytes(path);
  std::size_t pos = 0;
  for (;;) {
    auto nl = std::find(raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.end(), '\n');
    std::string line(raw.begin() + static_cast<std::ptrdiff_t>(pos), nl);
    // Moves past the newline before the empty-line test, so that when the loop stops, pos is
    // already at the first byte of the body.
    pos = static_cast<std::size_t>(nl - raw.begin()) + 1;
    if (line.empty()) break;
    auto colon = line.find(": ");
    // For "expect: success" the colon is at 6, so the key is the first 6 characters and the value
    // starts at 8, after the colon and the space.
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
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    // Vectors with these two prefixes are not run at all.
    if (name.rfind("armor", 0) == 0 || name.rfind("hybrid", 0) == 0) continue;
    out.push_back(load_vector(entry.path()));
  }
  // Directory iteration has no specified order; sorting by name keeps runs and their failure
  // output comparable.
  std::sort(out.begin(), out.end(), [](const Vector& a, const Vector& b) { return a.name < b.name; });
  return out;
}

// X25519 identities come first, then passphrases, each in file order; outcome tries them in that
// order.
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
  // A vector that names no key still needs one attempt, otherwise outcome would report "no match"
  // without opening the file. A fixed key of 32 one-bytes serves, and header errors can then still
  // surface. The temporary vector lives until the end of this full expression, so the span is
  // valid during the call.
  if (ids.empty()) ids.push_back(AgeIdentity::x25519(std::span<const std::uint8_t, 32>(std::vector<std::uint8_t>(32, 1).data(), 32)));
  return ids;
}

// The outcome in the vectors' own words, plus the payload digest on success.
std::string outcome(const Vector& v, std::size_t trickle) {
  std::string result = "no match";
  for (const auto& id : identities_of(v)) {
    // A trickle of 0 opens the bytes directly; any other value is handed to the TrickleReader that
    // feeds them.
    auto reader = trickle == 0 ? open_age(v.file, id)
                               : open_age(std::make_unique<testing::TrickleReader>(v.file, trickle), id);
    if (!reader) {
      switch (reader.error().kind) {
        // This continues the for loop, not the switch: only a non-matching identity lets the next
        // one try. Any other failure settles the outcome at once.
        case AgeFailure::noMatch: continue;
        case AgeFailure::hmac: return "HMAC failure";
        default: return "header failure";
      }
    }
    SecureBytes plain;
    std::string error;
    if (!testing::read_all(**reader, plain, 10000, &error)) {
      // The returned word hides the reader's message, so its prefix is checked here, while the
      // text is still at hand.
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
  // Guards against a fixture directory that is present but nearly empty, where the loop would pass
  // having checked little.
  ASSERT_GT(vectors.size(), 90u);
  std::size_t passed = 0;
  for (const auto& v : vectors) {
    std::string expect = v.fields.at("expect")[0];
    // The payload field is compared with the SHA-256 hex digest that outcome appends, so a success
    // counts only if the decrypted bytes are right too.
    if (expect == "success") expect += " " + v.fields.at("payload")[0];
    std::string got = outcome(v, 0);
    EXPECT_EQ(got, expect) << v.name;
    // Pulled through another reader in odd small pieces, the result is the same.
    EXPECT_EQ(outcome(v, 977), expect) << v.name << " (pulled)";
    if (got == expect) ++passed;
  }
  std::cout << "age test vectors run: " << vectors.size() << ", passed: " << passed << "\n";
}

// Through the vault layer the same vectors give the error kinds callers see.
TEST(AgeTestkit, VaultLayerMapsOutcomesToErrorKinds) {
  QUEN_REQUIRE_FIXTURES("age-testkit");
  for (const auto& v : load_vectors()) {
    std::string expect = v.fields.at("expect")[0];
    // Vectors that carry an identity take the key path below even if they also have a passphrase.
    bool by_password = v.fields.count("passphrase") > 0 && v.fields.count("identity") == 0;
    if (by_password) {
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
        // The name passed to the call must come back in the error, so that a caller can tell which
        // file is damaged.
        EXPECT_EQ(plain.error().file, "vault.tar.age");
        EXPECT_FALSE(plain.error().reason.empty());
      }
      continue;
    }
    // With neither a passphrase nor an identity there is nothing to hand to the vault functions,
    // so the vector is passed over.
    if (!v.fields.count("identity")) continue;
    auto secret = parse_x25519_secret_text(v.fields.at("identity")[0]);
    ASSERT_TRUE(secret);
    CodeKey key(std::span<const std::uint8_t, 32>(secret->data(), 32));
    auto reader = decrypt_with_key(key, v.file, "vault.tar.age");
    if (expect == "no match") {
      ASSERT_FALSE(reader) << v.name;
      EXPECT_EQ(reader.error().kind, base::ErrorKind::wrong_code) << v.name;
    } else if (expect == "header failure" || expect == "HMAC failure") {
      ASSERT_FALSE(reader) << v.name;
      EXPECT_EQ(reader.error().kind, base::ErrorKind::damaged) << v.name;
      EXPECT_EQ(reader.error().file, "vault.tar.age");
    } else {
      // Success and payload failure both open; a payload failure shows when reading.
      ASSERT_TRUE(reader) << v.name;
      SecureBytes plain;
      // Checked in both directions: reading must succeed for "success" and must fail for a payload
      // failure.
      EXPECT_EQ(testing::read_all(**reader, plain), expect == "success") << v.name;
    }
  }
}

}  // namespace
}  // namespace quen::codes
