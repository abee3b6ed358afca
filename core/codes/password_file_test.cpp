/*
 * Exercises the password length rule and the life of `unlock.age`: written, opened, replaced,
 * removed and reported when missing or damaged. Results are checked from outside as well as
 * through the matching function: the written file is also decrypted with the lower-level call and
 * by the `age` command, and files made by those two are given to open_unlock_file. Each test that
 * touches files works in its own temporary folder, so they share no files. The interop tests need
 * `age` to be runnable.
 */
#include "core/codes/password_file.h"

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

// ---- passwords ----

TEST(Passwords, LengthCountsScalarValuesNotBytes) {
  struct Case {
    std::string password;
    bool ok;
  };
  // Each limit is tried from both sides. Twelve "ü" are 24 bytes and pass, while eleven are 22
  // bytes and fail, so a byte count would accept too much. The eleven emoji are 44 bytes and 22
  // UTF-16 units, which catches counting in either of those.
  const Case cases[] = {
      {"abcdefghijk", false},
      {"abcdefghijkl", true},
      {"\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc", true},  // 12 two-byte letters
      {"\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc", false},        // 11, 22 bytes
      {"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
       "\U0001F600",
       false},
      {"          ab", true},  // nothing is trimmed
      {"", false},
  };
  for (const auto& c : cases) {
    auto r = check_password_length(c.password);
    EXPECT_EQ(r.has_value(), c.ok) << c.password;
    if (!r) {
      EXPECT_EQ(r.error().kind, ErrorKind::password_too_short);
      EXPECT_EQ(r.error().minimum, 12u);
    }
  }
}

TEST_F(LowWorkFactor, UnlockFileKeepsTheDailyCode) {
  testing::TempDir dir;
  CodeKey daily = new_code(fixed_random(9));
  const std::string password = "twelve chars";
  ASSERT_TRUE(write_unlock_file(dir.path, daily, password));
  auto raw = testing::read_bytes(dir.path / "unlock.age");
  // Decrypting directly shows the stored bytes themselves, which open_unlock_file would hide
  // behind its parsing: 74 characters of code text and one line feed make 75.
  auto plain = decrypt_with_password(password, raw, "unlock.age");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->size(), 75u);
  EXPECT_EQ(text_of(*plain), text_of(code_text(daily)) + "\n");

  auto opened = open_unlock_file(dir.path, password);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, daily);

  // Only the case of the last letter differs, so the password must be compared exactly.
  auto wrong = open_unlock_file(dir.path, "twelve charS");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind, ErrorKind::wrong_password);

  // Six letters, a space and four letters make 11, one short of the minimum; the write itself
  // enforces the rule, not just the separate check.
  auto short_pw = write_unlock_file(dir.path, daily, "eleven char");
  ASSERT_FALSE(short_pw);
  EXPECT_EQ(short_pw.error().kind, ErrorKind::password_too_short);

  // A leftover ".new" does not stop the next write; a new password replaces the old.
  testing::write_bytes(dir.path / "unlock.age.new", span_of("junk"));
  // This code must differ from the first one, otherwise reopening could not tell a replaced file
  // from the old one.
  CodeKey next = new_code(fixed_random(10));
  ASSERT_TRUE(write_unlock_file(dir.path, next, "another password"));
  EXPECT_FALSE(fs::exists(dir.path / "unlock.age.new"));
  auto reopened = open_unlock_file(dir.path, "another password");
  ASSERT_TRUE(reopened);
  EXPECT_EQ(*reopened, next);

  ASSERT_TRUE(remove_unlock_file(dir.path));
  EXPECT_FALSE(fs::exists(dir.path / "unlock.age"));
  // The file is already gone here, and removing it again must still succeed.
  ASSERT_TRUE(remove_unlock_file(dir.path));
  auto missing = open_unlock_file(dir.path, "another password");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::io);
  // The error carries the bare file name, without the temporary folder's path.
  EXPECT_EQ(missing.error().file, "unlock.age");
}

TEST_F(LowWorkFactor, UnlockFileWithoutACodeIsDamaged) {
  testing::TempDir dir;
  struct Case {
    std::string content, reason_start;
  };
  const Case cases[] = {
      {"hello, this is no code\n", "it holds no code"},
      {"", "it holds no code"},
      {"AGE-SECRET-KEY-1\n", "it holds no code"},
      {"\xFF\xFE", "invalid UTF-8"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> file;
    // The content is encrypted properly and opened with the right password, so the failure can
    // come only from what was inside, and must be `damaged` rather than `wrong_password`.
    ASSERT_TRUE(encrypt_with_password("twelve chars", span_of(c.content), file));
    testing::write_bytes(dir.path / "unlock.age", file);
    auto r = open_unlock_file(dir.path, "twelve chars");
    ASSERT_FALSE(r) << c.content;
    EXPECT_EQ(r.error().kind, ErrorKind::damaged);
    EXPECT_EQ(r.error().file, "unlock.age");
    // rfind with position 0 matches only at the start, so the reason may go on with further
    // detail.
    EXPECT_EQ(r.error().reason.rfind(c.reason_start, 0), 0u) << r.error().reason;
  }
}

// ---- the age tool as judge of the unlock file ----

TEST_F(LowWorkFactor, AgeOpensOurUnlockFileWithThePasswordTyped) {
  testing::TempDir dir;
  CodeKey daily = new_code(fixed_random(21));
  // Umlauts and spaces would expose trimming or re-encoding done on one side only.
  const std::string password = "pässwörd with spaces";
  ASSERT_TRUE(write_unlock_file(dir.path, daily, password));
  fs::path out = dir.path / "out";
  // age reads a passphrase from the terminal, not from standard input, so a plain pipe would not
  // do.
  int rc = testing::run_with_terminal(
      {"age", "-d", "-o", out.string(), (dir.path / "unlock.age").string()}, "passphrase", password, 1);
  ASSERT_EQ(rc, 0);
  auto plain = testing::read_bytes(out);
  EXPECT_EQ(std::string(plain.begin(), plain.end()), text_of(code_text(daily)) + "\n");
}

TEST(UnlockInterop, AnAgePassphraseFileOpensAsTheUnlockFile) {
  testing::TempDir dir;
  CodeKey daily = new_code(fixed_random(22));
  auto text = code_text(daily);
  text.push_back('\n');
  testing::write_bytes(dir.path / "plain", text);
  const std::string password = "a password for age -p";
  // age asks for a new passphrase twice, to confirm it, hence 2 here and 1 when decrypting.
  int rc = testing::run_with_terminal({"age", "-p", "-o", (dir.path / "unlock.age").string(),
                                       (dir.path / "plain").string()},
                                      "passphrase", password, 2);
  ASSERT_EQ(rc, 0);
  auto opened = open_unlock_file(dir.path, password);
  ASSERT_TRUE(opened) << opened.error().reason;
  EXPECT_EQ(*opened, daily);
  auto wrong = open_unlock_file(dir.path, "not the password");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind, ErrorKind::wrong_password);
}

}  // namespace
}  // namespace quen::codes
