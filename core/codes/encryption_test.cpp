/*
 * Tests the encryption layer by round trips with keys and passwords, and by the error kind each
 * bad input yields. Bad files come from altering good ones, from plain text and from a fixture.
 * Together the tests pin the line between a wrong key or password and a damaged file, and between
 * failures at opening and those at reading.
 */
#include "core/codes/encryption.h"

#include <gtest/gtest.h>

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

TEST(Decryption, FilesPulledThroughAReaderGiveTheCallersErrorKinds) {
  CodeKey key = new_code(fixed_random(30));
  std::vector<Recipient> rs{code_recipient(key)};
  auto plain = testing::pseudo_random_bytes(200000, 3);
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(encrypt_to_recipients(rs, plain, file));

  auto reader = decrypt_reader_with_key(key, std::make_unique<testing::TrickleReader>(file, 4093), "vault.tar.age");
  ASSERT_TRUE(reader);
  SecureBytes got;
  ASSERT_TRUE(testing::read_all(**reader, got, 65536));
  EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin(), plain.end()));

  auto other = decrypt_reader_with_key(new_code(fixed_random(31)), std::make_unique<testing::TrickleReader>(file, 4093),
                                       "vault.tar.age");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().kind, ErrorKind::wrong_code);

  // Without its first three bytes the file no longer starts with age's version line, so opening
  // fails as damage, not as a wrong key.
  std::vector<std::uint8_t> not_age(file.begin() + 3, file.end());
  auto broken = decrypt_reader_with_key(key, std::make_unique<testing::TrickleReader>(not_age, 4093), "files/a.jpg");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, ErrorKind::damaged);
  EXPECT_EQ(broken.error().file, "files/a.jpg");
  EXPECT_FALSE(broken.error().reason.empty());

  // A damaged payload opens, then fails when read, at the damaged chunk.
  auto late = file;
  // Age seals the payload in chunks of 65536 bytes, each with a 16-byte tag. The 200000 bytes fill
  // three chunks (196608) and leave 3392 for a fourth, so the fifth byte from the end lies in the
  // tag of chunk 3, counting from 0. The three chunks before it are still delivered.
  late[late.size() - 5] ^= 0x01;
  auto damaged = decrypt_with_key(key, late, "vault.tar.age");
  ASSERT_TRUE(damaged);
  SecureBytes part;
  std::string error;
  EXPECT_FALSE(testing::read_all(**damaged, part, 65536, &error));
  EXPECT_EQ(part.size(), 3u * 65536u);
  EXPECT_EQ(error, "payload: chunk 3 failed authentication");
}

TEST(Passwords, PasswordFilesAreWrittenWithWorkFactor18) {
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(encrypt_with_password("a long password", span_of("x"), file));
  auto header = parse_age_header(file);
  ASSERT_TRUE(header);
  ASSERT_EQ(header->stanzas.size(), 1u);
  ASSERT_EQ(header->stanzas[0].args.size(), 2u);
  // The second argument of an scrypt stanza is the base-2 logarithm of the work factor, so 18
  // means 262144.
  EXPECT_EQ(header->stanzas[0].args[1], "18");
}

TEST_F(LowWorkFactor, PasswordFilesOpenOnlyWithTheirPassword) {
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(encrypt_with_password("a long password", span_of("content"), file));
  auto plain = decrypt_with_password("a long password", file, "unlock.age");
  ASSERT_TRUE(plain);
  EXPECT_EQ(text_of(*plain), "content");

  auto wrong = decrypt_with_password("a long passworD", file, "unlock.age");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind, ErrorKind::wrong_password);

  std::vector<std::uint8_t> to_key;
  std::vector<Recipient> rs{code_recipient(new_code(fixed_random(5)))};
  ASSERT_TRUE(encrypt_to_recipients(rs, span_of("content"), to_key));
  // The only stanza here is for a key, so nothing matches the passphrase and the caller's no_match
  // error comes back.
  auto no_stanza = decrypt_with_password("a long password", to_key, "unlock.age");
  ASSERT_FALSE(no_stanza);
  EXPECT_EQ(no_stanza.error().kind, ErrorKind::wrong_password);

  auto cut = file;
  // The header stays whole, so the password still fits; the loss is in the last chunk's tag and
  // must come back as damage.
  cut.pop_back();
  auto damaged = decrypt_with_password("a long password", cut, "unlock.age");
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().kind, ErrorKind::damaged);
  EXPECT_EQ(damaged.error().file, "unlock.age");

  auto garbage = decrypt_with_password("a long password", span_of("not an age file\n"), "unlock.age");
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().kind, ErrorKind::damaged);

  // The output buffer is replaced, not appended to.
  std::vector<std::uint8_t> reused(100, 0xee);
  // Appending would leave 0xee in the first 100 bytes, so the 21 characters of the version line at
  // the front prove the replacement.
  ASSERT_TRUE(encrypt_to_recipients(rs, span_of("x"), reused));
  EXPECT_EQ(std::string(reused.begin(), reused.begin() + 21), "age-encryption.org/v1");
  auto none = encrypt_to_recipients({}, span_of("x"), reused);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, ErrorKind::encryption);
}

TEST(Passwords, AWorkFactorAboveTheLimitIsDamaged) {
  QUEN_REQUIRE_FIXTURES("age-testkit");
  auto raw = testing::read_bytes(test_support::fixtures_dir() / "age-testkit" / "scrypt_work_factor_23");
  std::string all(raw.begin(), raw.end());
  auto body = all.find("\n\n");
  ASSERT_NE(body, std::string::npos);
  // The fixture has a text part, then a blank line; the age file starts after both newlines.
  std::vector<std::uint8_t> file(raw.begin() + static_cast<std::ptrdiff_t>(body + 2), raw.end());
  auto r = decrypt_with_password("password", file, "unlock.age");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::damaged);
  EXPECT_EQ(r.error().file, "unlock.age");
}

}  // namespace
}  // namespace quen::codes
