/*
 * Exercises codes, recipients, encryption, passwords and the unlock file through the gathering
 * header. Keys come from a counting random source, so keys and recipient texts are the same in
 * each run, while files are written to temporary folders. Tests that encrypt with a password
 * mostly use a fixture that lowers the scrypt cost and restores it afterwards. The last tests let
 * the age command line tool read and write the unlock file, which checks the format against a
 * second implementation.
 */
#include "core/codes/codes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/codes/testing_tools.h"

namespace quen::codes {
namespace {

using base::SecureBytes;
using base::ErrorKind;
namespace fs = std::filesystem;

// The result is a view, so it is used within the call or over a string that lives on.
std::span<const std::uint8_t> span_of(std::string_view s) { return base::as_bytes(s); }

// Fills the output with consecutive bytes from start, wrapping after 255: start 250 gives 250 to
// 255, then 0, 1 and so on. Different starts therefore give different keys.
base::RandomSource fixed_random(std::uint8_t start) {
  return [start](std::span<std::uint8_t> out) {
    std::uint8_t v = start;
    for (auto& b : out) b = v++;
  };
}

// Copies out of secure memory, which is acceptable for the made-up keys of a test.
std::string text_of(const SecureBytes& b) { return std::string(base::as_text(b)); }

// Keeps scrypt cheap in this file's own round trips.
class LowWorkFactor : public ::testing::Test {
 protected:
  // The value is a base-2 logarithm: 10 means 1024 scrypt rounds of memory where 18 means 262144.
  // The setter returns the previous value, kept for TearDown.
  void SetUp() override { old_ = set_scrypt_write_log_n_for_tests(10); }
  // The setting is global to the process; without this a test outside the fixture, such as the one
  // that expects 18, would depend on the order of the tests.
  void TearDown() override { set_scrypt_write_log_n_for_tests(old_); }
  int old_ = 0;
};

TEST(Codes, NewCodeUsesTheRandomSourceAndHasTheStandardTexts) {
  CodeKey key = new_code(fixed_random(0));
  EXPECT_TRUE(std::equal(key.bytes().begin(), key.bytes().end(), std::vector<std::uint8_t>{
      0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
      31}.begin()));
  std::string text = text_of(code_text(key));
  // 15 characters of prefix, the '1' separator, 52 for the 32 key bytes and 6 of checksum.
  ASSERT_EQ(text.size(), 74u);
  EXPECT_EQ(text.substr(0, 16), "AGE-SECRET-KEY-1");
  for (char c : text) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') << text;
  auto back = parse_code(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, key);
  EXPECT_FALSE(new_code(fixed_random(1)) == key);
  // "age1" is 4 characters, followed by the same 52 and 6.
  EXPECT_EQ(code_recipient(key).text().size(), 62u);
}

TEST(Codes, TypedFormsOfOneCodeReadAsTheSameKey) {
  CodeKey key = new_code(fixed_random(40));
  std::string text = text_of(code_text(key));
  std::string lower = text;
  // tolower needs an unsigned char value, as a negative one is undefined.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto groups = paper_code_groups(key);
  // Rebuilds the code from its printed groups with a separator between them, as someone copying
  // from paper would.
  auto joined = [&](std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (i) out += sep;
      out += text_of(groups[i]);
    }
    return out;
  };
  const std::string typed[] = {
      text,
      lower,
      joined(" "),
      joined("\t"),
      joined("\n"),
      joined("\r\n"),
      joined("\xC2\xA0"),      // no-break space
      joined("\xE3\x80\x80"),  // ideographic space
      "  " + lower + "\n",
      joined(" \xE2\x80\xAF "),  // narrow no-break space among ASCII spaces
  };
  // Besides case and ASCII white space, the forms use multi-byte spaces, which are dropped only
  // because normalisation works by code points.
  for (const auto& t : typed) {
    auto parsed = parse_code(t);
    ASSERT_TRUE(parsed) << t;
    EXPECT_EQ(*parsed, key) << t;
  }
  std::string one_changed = text;
  // Swaps one data character for another from the Bech32 alphabet and never for itself, so nothing
  // but the checksum can reveal the change.
  one_changed[30] = one_changed[30] == 'Q' ? 'P' : 'Q';
  const std::string not_codes[] = {
      "",
      " \n\t",
      joined("-"),  // extra hyphens between the groups
      text.substr(0, 73),
      text + "Q",
      one_changed,
      code_recipient(key).text(),
      "AGE-SECRET-KEY-" + text.substr(16),
      text.substr(0, 40) + "\xC3\xA9" + text.substr(41),
      std::string("\xFF") + text,
  };
  // Hyphens are not white space, so joining the groups with them spoils the text. The recipient
  // has a correct checksum and fails on its prefix, and the form cut at 16 lacks the '1'
  // separator.
  for (const auto& t : not_codes) {
    auto parsed = parse_code(t);
    ASSERT_FALSE(parsed) << t;
    EXPECT_EQ(parsed.error().kind, ErrorKind::invalid_code) << t;
  }
}

TEST(Codes, NormalizeDropsWhiteSpaceAndUpperCasesOnlyAsciiLetters) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"ab c\u00e9-1", "ABC\u00e9-1"},
      {"x\u0085y\u1680z\u2000\u200a\u2028\u2029\u205f\u3000w", "XYZW"},
      {"\v\f\r a", "A"},
      {"\u200b", "\u200b"},  // zero-width space is not White_Space
      {"", ""},
  };
  // The second case joins Unicode spaces from several ranges; the zero-width space and the
  // accented letter must come through byte for byte.
  for (const auto& c : cases) EXPECT_EQ(text_of(normalize_code_text(c.in)), c.out) << c.in;
}

TEST(Codes, PaperGroupsArePrefixNineSixesAndAFourAndJoinBack) {
  // The text length does not depend on the key, so the grouping has to be the same for each seed;
  // 250 also makes the counting source wrap.
  for (std::uint8_t seed : {0, 7, 99, 250}) {
    CodeKey key = new_code(fixed_random(seed));
    auto groups = paper_code_groups(key);
    // One prefix group, then 58 characters in sixes: nine full groups hold 54 and the last holds
    // 4.
    ASSERT_EQ(groups.size(), 11u);
    EXPECT_EQ(text_of(groups[0]), "AGE-SECRET-KEY-1");
    std::string joined;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (i >= 1 && i <= 9) {
        EXPECT_EQ(groups[i].size(), 6u);
      }
      joined += text_of(groups[i]);
    }
    EXPECT_EQ(groups[10].size(), 4u);
    // Joining without separators must restore the exact text, so no character is lost or doubled
    // at a group border.
    EXPECT_EQ(joined, text_of(code_text(key)));
  }
}

// ---- recipients file ----

struct Recipients {
  // Recipients of four fixed codes: three successive daily ones and one for paper.
  std::string d1 = code_recipient(new_code(fixed_random(1))).text();
  std::string d2 = code_recipient(new_code(fixed_random(2))).text();
  std::string d3 = code_recipient(new_code(fixed_random(3))).text();
  std::string p = code_recipient(new_code(fixed_random(4))).text();
};

TEST(RecipientsFile, LayoutVariantsReadTheSameAndDamageGivesNoRecipients) {
  Recipients r;
  auto expected = std::vector<std::string>{r.d1, r.p};
  // The variants cover CRLF line ends, indentation, blank lines, a missing final line feed, a file
  // without headings, a '#' directly before other text, and a no-break space after a recipient.
  const std::string same[] = {
      "# daily\n" + r.d1 + "\n# paper\n" + r.p + "\n",
      "# daily\r\n" + r.d1 + "\r\n# paper\r\n" + r.p + "\r\n",
      "\n\n  # daily\n\t" + r.d1 + "  \n\n   \n# paper\n " + r.p,
      r.d1 + "\n#" + r.p + "x\n" + r.p + "\u00a0\n",
  };
  for (const auto& text : same) {
    auto got = parse_recipients(span_of(text));
    ASSERT_TRUE(got) << text;
    std::vector<std::string> texts;
    for (const auto& x : *got) texts.push_back(x.text());
    EXPECT_EQ(texts, expected) << text;
  }
  // Duplicates are kept, so the count is 2 and not 1.
  auto repeated = parse_recipients(span_of(r.p + "\n" + r.p + "\n"));
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->size(), 2u);

  std::string misspelt = r.d1;
  // Position 10 lies after "age1", so this alters a data character and breaks the checksum while
  // the line still looks like a recipient.
  misspelt[10] = misspelt[10] == 'q' ? 'p' : 'q';
  const std::string damaged[] = {
      "",
      "# daily\n# paper\n",
      "# daily\n" + misspelt + "\n# paper\n" + r.p + "\n",
      r.d1 + "\n" + r.p + " " + r.p + "\n",
      "# daily\n" + r.d1 + "\n\xFF\n",
      "# daily\n" + r.d1 + "\nage-secret\n",
  };
  // In several of these the file also holds a good recipient; the whole file must still be refused
  // and not shortened to the readable lines.
  for (const auto& text : damaged) {
    auto got = parse_recipients(span_of(text));
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error().kind, ErrorKind::no_recipients);
  }
  // A file that does not exist is passed as nullopt and must give the same error as an empty one.
  auto missing = parse_recipients(std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::no_recipients);
}

TEST(RecipientsFile, DailyCodeChangeRewritesAreByteExact) {
  Recipients r;
  // The texts come from real keys, so the parse result is used without a check.
  auto rec = [](const std::string& t) { return *parse_x25519_recipient(t); };
  // Four stages of one file: as set up, after a first change to d2, after a second change to d3
  // before the first was finished, and after completion. In the third stage d1 is gone, as just
  // one replaced recipient is kept.
  const std::string setup = "# daily\n" + r.d1 + "\n# paper\n" + r.p + "\n";
  const std::string first = "# daily\n" + r.d2 + "\n# daily, being replaced\n" + r.d1 + "\n# paper\n" + r.p + "\n";
  const std::string again = "# daily\n" + r.d3 + "\n# daily, being replaced\n" + r.d2 + "\n# paper\n" + r.p + "\n";
  const std::string done = "# daily\n" + r.d3 + "\n# paper\n" + r.p + "\n";
  EXPECT_EQ(add_new_daily_recipient(setup, rec(r.d2)), first);
  EXPECT_EQ(add_new_daily_recipient(first, rec(r.d3)), again);
  EXPECT_EQ(drop_replaced_daily_recipient(again), done);
  // Rewriting a finished file changes nothing; no blank line grows at the end.
  EXPECT_EQ(drop_replaced_daily_recipient(done), done);
  EXPECT_EQ(drop_replaced_daily_recipient(drop_replaced_daily_recipient(done)), done);

  struct Case {
    std::string in, added, dropped;
  };
  const Case cases[] = {
      // Last line without a line feed, and CRLF line ends: every line ends in "\n".
      {"# daily\n" + r.d1 + "\n# paper\n" + r.p, first, setup},
      {"# daily\r\n" + r.d1 + "\r\n# paper\r\n" + r.p + "\r\n", first, setup},
      // A comment with white space added is not recognised.
      {"# daily \n" + r.d1 + "\n", "# daily\n" + r.d2 + "\n# daily \n" + r.d1 + "\n", "# daily \n" + r.d1 + "\n"},
      // The marker as the last line: nothing follows it to drop.
      {"# daily\n" + r.d1 + "\n# daily, being replaced",
       "# daily\n" + r.d2 + "\n# daily, being replaced\n" + r.d1 + "\n", "# daily\n" + r.d1 + "\n"},
      // Blank lines inside the file stay.
      {"# daily\n" + r.d1 + "\n\n# paper\n" + r.p + "\n",
       "# daily\n" + r.d2 + "\n# daily, being replaced\n" + r.d1 + "\n\n# paper\n" + r.p + "\n",
       "# daily\n" + r.d1 + "\n\n# paper\n" + r.p + "\n"},
      {"", "# daily\n" + r.d2 + "\n", ""},
  };
  // Both rewrites start from the same input; the dropped text is not made from the added one.
  for (const auto& c : cases) {
    EXPECT_EQ(add_new_daily_recipient(c.in, rec(r.d2)), c.added) << c.in;
    EXPECT_EQ(drop_replaced_daily_recipient(c.in), c.dropped) << c.in;
  }
}

TEST(Decryption, FilesPulledThroughAReaderGiveTheCallersErrorKinds) {
  CodeKey key = new_code(fixed_random(30));
  std::vector<Recipient> rs{code_recipient(key)};
  // 200000 bytes fill three chunks of 65536 and leave 3392 bytes for a fourth, so the reader has
  // to cross chunk borders.
  auto plain = testing::pseudo_random_bytes(200000, 3);
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(encrypt_to_recipients(rs, plain, file));

  // The source is read with a size of 4093, which does not divide the chunk size, so pieces of the
  // file do not line up with its chunks.
  auto reader = decrypt_reader_with_key(key, std::make_unique<testing::TrickleReader>(file, 4093), "vault.tar.age");
  ASSERT_TRUE(reader);
  SecureBytes got;
  ASSERT_TRUE(testing::read_all(**reader, got, 65536));
  EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin(), plain.end()));

  // A well-formed file with another key is a wrong code and not damage.
  auto other = decrypt_reader_with_key(new_code(fixed_random(31)), std::make_unique<testing::TrickleReader>(file, 4093),
                                       "vault.tar.age");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().kind, ErrorKind::wrong_code);

  // Cutting three bytes spoils the version line at the start, so the file is not recognised as age
  // and the error must name it.
  std::vector<std::uint8_t> not_age(file.begin() + 3, file.end());
  auto broken = decrypt_reader_with_key(key, std::make_unique<testing::TrickleReader>(not_age, 4093), "files/a.jpg");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, ErrorKind::damaged);
  EXPECT_EQ(broken.error().file, "files/a.jpg");
  EXPECT_FALSE(broken.error().reason.empty());

  // A damaged payload opens, then fails when read, at the damaged chunk.
  auto late = file;
  // The fifth byte from the end lies in the 16-byte authentication tag of the last chunk; the
  // header and earlier chunks stay intact.
  late[late.size() - 5] ^= 0x01;
  auto damaged = decrypt_with_key(key, late, "vault.tar.age");
  ASSERT_TRUE(damaged);
  SecureBytes part;
  std::string error;
  EXPECT_FALSE(testing::read_all(**damaged, part, 65536, &error));
  // The three good chunks are delivered before the failure. Chunks count from 0, so the fourth is
  // chunk 3. A caller must not treat data read so far as complete until the end is reached.
  EXPECT_EQ(part.size(), 3u * 65536u);
  EXPECT_EQ(error, "payload: chunk 3 failed authentication");
}

// Runs outside the fixture on purpose, since it checks the real default cost and pays for it once.
TEST(Passwords, PasswordFilesAreWrittenWithWorkFactor18) {
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(encrypt_with_password("a long password", span_of("x"), file));
  auto header = parse_age_header(file);
  ASSERT_TRUE(header);
  ASSERT_EQ(header->stanzas.size(), 1u);
  // A scrypt stanza has two arguments, the salt and then the logarithm of the work factor.
  ASSERT_EQ(header->stanzas[0].args.size(), 2u);
  EXPECT_EQ(header->stanzas[0].args[1], "18");
}

// ---- passwords ----

TEST(Passwords, LengthCountsScalarValuesNotBytes) {
  struct Case {
    std::string password;
    bool ok;
  };
  // The limit is 12, tested from both sides. Eleven emoji are 44 bytes and 22 UTF-16 units but 11
  // scalar values, so they fail; ten spaces and two letters make 12 and pass.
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

TEST_F(LowWorkFactor, PasswordFilesOpenOnlyWithTheirPassword) {
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(encrypt_with_password("a long password", span_of("content"), file));
  auto plain = decrypt_with_password("a long password", file, "unlock.age");
  ASSERT_TRUE(plain);
  EXPECT_EQ(text_of(*plain), "content");

  // One letter differs in case, so the password must be taken exactly as typed.
  auto wrong = decrypt_with_password("a long passworD", file, "unlock.age");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind, ErrorKind::wrong_password);

  // A file encrypted to a key has no password stanza at all; this counts as no match and is
  // reported as a wrong password, not as damage.
  std::vector<std::uint8_t> to_key;
  std::vector<Recipient> rs{code_recipient(new_code(fixed_random(5)))};
  ASSERT_TRUE(encrypt_to_recipients(rs, span_of("content"), to_key));
  auto no_stanza = decrypt_with_password("a long password", to_key, "unlock.age");
  ASSERT_FALSE(no_stanza);
  EXPECT_EQ(no_stanza.error().kind, ErrorKind::wrong_password);

  auto cut = file;
  // Without its last byte the file still accepts the password, but the payload no longer
  // authenticates, so the error changes to damaged.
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
  ASSERT_TRUE(encrypt_to_recipients(rs, span_of("x"), reused));
  // The version line has 21 characters; old 0xee bytes at the front would show that the buffer was
  // appended to.
  EXPECT_EQ(std::string(reused.begin(), reused.begin() + 21), "age-encryption.org/v1");
  // A file for nobody could not be opened again, so an empty recipient list has to be refused.
  auto none = encrypt_to_recipients({}, span_of("x"), reused);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, ErrorKind::encryption);
}

// Needs the age test kit and uses its file with work factor 23. The refusal must count as damage:
// calling it a wrong password would send the user to retype a correct one.
TEST(Passwords, AWorkFactorAboveTheLimitIsDamaged) {
  QUEN_REQUIRE_FIXTURES("age-testkit");
  auto raw = testing::read_bytes(test_support::fixtures_dir() / "age-testkit" / "scrypt_work_factor_23");
  std::string all(raw.begin(), raw.end());
  // The test kit file starts with its own description lines, ended by a blank line; the age file
  // begins two bytes after this position.
  auto body = all.find("\n\n");
  ASSERT_NE(body, std::string::npos);
  std::vector<std::uint8_t> file(raw.begin() + static_cast<std::ptrdiff_t>(body + 2), raw.end());
  auto r = decrypt_with_password("password", file, "unlock.age");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::damaged);
  EXPECT_EQ(r.error().file, "unlock.age");
}

// ---- files ----

TEST(Files, AtomicWriteReplacesTheTargetAndNamesTheDisplayNameOnFailure) {
  testing::TempDir dir;
  fs::path target = dir.path / "vault.tar.age";
  ASSERT_TRUE(write_file_atomically(target, span_of("one"), "vault.tar.age"));
  EXPECT_EQ(testing::read_bytes(target), std::vector<std::uint8_t>({'o', 'n', 'e'}));
  // Longer than "two", so leftover bytes would be visible if the old temporary file were not
  // truncated.
  testing::write_bytes(dir.path / "vault.tar.age.new", span_of("left over from a crash, longer"));
  ASSERT_TRUE(write_file_atomically(target, span_of("two"), "vault.tar.age"));
  EXPECT_EQ(testing::read_bytes(target), std::vector<std::uint8_t>({'t', 'w', 'o'}));
  EXPECT_FALSE(fs::exists(dir.path / "vault.tar.age.new"));

  // The folder is missing, and the error must carry the short name "x" together with the operating
  // system error.
  auto failed = write_file_atomically(dir.path / "missing" / "x", span_of("three"), "x");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::io);
  EXPECT_EQ(failed.error().file, "x");
  EXPECT_TRUE(failed.error().os_error);
}

// Follows the unlock file through its life in one folder: write, open, refused attempts,
// replacement with another code and password, removal, and opening after removal.
TEST_F(LowWorkFactor, UnlockFileKeepsTheDailyCode) {
  testing::TempDir dir;
  CodeKey daily = new_code(fixed_random(9));
  const std::string password = "twelve chars";
  ASSERT_TRUE(write_unlock_file(dir.path, daily, password));
  auto raw = testing::read_bytes(dir.path / "unlock.age");
  auto plain = decrypt_with_password(password, raw, "unlock.age");
  ASSERT_TRUE(plain);
  // The 74 characters of the code and one line feed.
  EXPECT_EQ(plain->size(), 75u);
  EXPECT_EQ(text_of(*plain), text_of(code_text(daily)) + "\n");

  auto opened = open_unlock_file(dir.path, password);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, daily);

  auto wrong = open_unlock_file(dir.path, "twelve charS");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind, ErrorKind::wrong_password);

  // "eleven char" has 11 characters, one below the limit.
  auto short_pw = write_unlock_file(dir.path, daily, "eleven char");
  ASSERT_FALSE(short_pw);
  EXPECT_EQ(short_pw.error().kind, ErrorKind::password_too_short);

  // A leftover ".new" does not stop the next write; a new password replaces the old.
  testing::write_bytes(dir.path / "unlock.age.new", span_of("junk"));
  CodeKey next = new_code(fixed_random(10));
  ASSERT_TRUE(write_unlock_file(dir.path, next, "another password"));
  EXPECT_FALSE(fs::exists(dir.path / "unlock.age.new"));
  // The new password must bring back the new code, which shows that the whole file was replaced.
  auto reopened = open_unlock_file(dir.path, "another password");
  ASSERT_TRUE(reopened);
  EXPECT_EQ(*reopened, next);

  ASSERT_TRUE(remove_unlock_file(dir.path));
  EXPECT_FALSE(fs::exists(dir.path / "unlock.age"));
  // Removing a file that is already gone has to succeed, so a caller may repeat the removal.
  ASSERT_TRUE(remove_unlock_file(dir.path));
  // An absent file is an io error, which lets a caller tell it from a wrong password.
  auto missing = open_unlock_file(dir.path, "another password");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::io);
  EXPECT_EQ(missing.error().file, "unlock.age");
}

// The files are encrypted directly, because write_unlock_file takes a CodeKey and could not
// produce these contents. The password is right in each case, so the error must blame the file.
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
    ASSERT_TRUE(encrypt_with_password("twelve chars", span_of(c.content), file));
    testing::write_bytes(dir.path / "unlock.age", file);
    auto r = open_unlock_file(dir.path, "twelve chars");
    ASSERT_FALSE(r) << c.content;
    EXPECT_EQ(r.error().kind, ErrorKind::damaged);
    EXPECT_EQ(r.error().file, "unlock.age");
    // rfind with position 0 tests for a prefix, as the UTF-8 reason goes on with a byte position.
    EXPECT_EQ(r.error().reason.rfind(c.reason_start, 0), 0u) << r.error().reason;
  }
}

// ---- the age tool as judge of the unlock file ----

TEST_F(LowWorkFactor, AgeOpensOurUnlockFileWithThePasswordTyped) {
  testing::TempDir dir;
  CodeKey daily = new_code(fixed_random(21));
  // The umlauts and spaces check that the bytes we encrypt with are the ones the tool receives
  // from the terminal.
  const std::string password = "pässwörd with spaces";
  ASSERT_TRUE(write_unlock_file(dir.path, daily, password));
  fs::path out = dir.path / "out";
  int rc = testing::run_with_terminal(
      {"age", "-d", "-o", out.string(), (dir.path / "unlock.age").string()}, "passphrase", password, 1);
  ASSERT_EQ(rc, 0);
  auto plain = testing::read_bytes(out);
  // The comparison includes the final line feed, so the decrypted file is a proper line of text.
  EXPECT_EQ(std::string(plain.begin(), plain.end()), text_of(code_text(daily)) + "\n");
}

// The opposite direction: the tool writes and we read. The low write setting would have no effect
// here, as the tool picks its own work factor.
TEST(UnlockInterop, AnAgePassphraseFileOpensAsTheUnlockFile) {
  testing::TempDir dir;
  CodeKey daily = new_code(fixed_random(22));
  auto text = code_text(daily);
  // Mirrors the content that write_unlock_file stores, a code and a line feed.
  text.push_back('\n');
  testing::write_bytes(dir.path / "plain", text);
  const std::string password = "a password for age -p";
  // The tool asks for a new password and then for its confirmation, hence 2 where decrypting uses
  // 1.
  int rc = testing::run_with_terminal({"age", "-p", "-o", (dir.path / "unlock.age").string(),
                                       (dir.path / "plain").string()},
                                      "passphrase", password, 2);
  ASSERT_EQ(rc, 0);
  auto opened = open_unlock_file(dir.path, password);
  ASSERT_TRUE(opened) << opened.error().reason;
  EXPECT_EQ(*opened, daily);
  // The tool's file must also give the wrong-password kind, so its stanza is recognised and not
  // taken for damage.
  auto wrong = open_unlock_file(dir.path, "not the password");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind, ErrorKind::wrong_password);
}

}  // namespace
}  // namespace quen::codes
