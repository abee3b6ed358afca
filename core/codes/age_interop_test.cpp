/*
 * Holds the format to the command-line tools age and age-keygen, run through the shell, so both
 * have to be installed. The first test passes files through a temporary directory: each side
 * encrypts the same plaintext and the other opens it, for every size in kSizes and with both
 * recipients' keys. The second compares key texts, first the recipients derived from fixed
 * secrets, then a key that age-keygen makes.
 */
#include "core/codes/age_stream.h"

#include <gtest/gtest.h>

#include <filesystem>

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

// ---- the age tools as judges ----

TEST(AgeInterop, TheAgeToolOpensWhatWeWriteAndWeOpenWhatItWrites) {
  testing::TempDir dir;
  auto a = key_of(11), b = key_of(12);
  std::vector<Recipient> rs{code_recipient(a), code_recipient(b)};
  int i = 0;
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
    // Both recipients are named in one header, and either key must open the file without the
    // other.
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
    // Recipient texts go in unquoted, as the lower-case letters and digits of Bech32 mean nothing
    // special to the shell.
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
      // The four-iterator form compares lengths too, so a payload cut short fails here.
      EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin(), plain.end())) << size;
    }
    // Key 13 is not among the recipients, and the refusal must come on opening, before any
    // plaintext is asked for.
    auto stranger = decrypt_with_key(key_of(13), theirs, "vault.tar.age");
    ASSERT_FALSE(stranger);
    EXPECT_EQ(stranger.error().kind, base::ErrorKind::wrong_code);
  }
}

TEST(AgeInterop, AgeKeygenDerivesOurRecipientFromOurCodeText) {
  testing::TempDir dir;
  // X25519 clamps a secret before use (a last byte of 0xff counts as 0x7f) while the text keeps
  // the raw bytes, so both sides must clamp alike to agree.
  for (std::uint8_t fill : {0, 1, 0x7f, 0xff}) {
    auto key = key_of(fill);
    auto text = code_text(key);
    text.push_back('\n');
    testing::write_bytes(dir.path / "id", text);
    // Each pass names its own pub file, because age-keygen refuses to overwrite an existing output
    // file.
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
  auto pos = gen_text.find("AGE-SECRET-KEY-1");
  ASSERT_NE(pos, std::string::npos);
  // 74 characters are the 16 of the prefix, 52 for 32 bytes in groups of five bits (256 / 5
  // rounded up) and 6 of checksum.
  auto key = parse_code(gen_text.substr(pos, 74));
  ASSERT_TRUE(key);
  auto pub_pos = gen_text.find("public key: ");
  ASSERT_NE(pub_pos, std::string::npos);
  EXPECT_EQ(gen_text.substr(pub_pos + 12, code_recipient(*key).text().size()), code_recipient(*key).text());
}

}  // namespace
}  // namespace quen::codes
