/*
 * Tests reading and writing of the manifest on text held in memory, with no files. Small helpers
 * paste JSON together, so that a case can break one part and leave the rest valid; a table then
 * pairs each text with the reason it must be refused for. The last test fixes the written form to
 * the character and reads it back.
 */
#include "core/backup/manifest.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/secure_bytes.h"

namespace quen::backup {
namespace {

// Round brackets matter: with braces this would be a two-character string instead of 64 times 'a'.
// The result passes the digest check, so cases using it fail for some other reason.
const std::string kDigest(64, 'a');
// Uses kDigest during its own initialisation, so it has to stay below it in this file.
const std::string kVaultEntry = R"({"name": "vault.tar.age", "sha256": ")" + kDigest + R"("})";

// The arguments go in as raw JSON without added quotes, which lets a case pass -1, 2.5 or null.
// That is why the default for `made` carries its own quotes.
std::string manifest_text(std::string_view format, std::string_view files, std::string_view attachments = "[]",
                          std::string_view made = R"("2026-01-31T14:03:09Z")") {
  return R"({"format": )" + std::string(format) + R"(, "made": )" + std::string(made) + R"(, "files": )" +
         std::string(files) + R"(, "attachments": )" + std::string(attachments) + "}";
}

// Here the quotes are added, but nothing is escaped, so a backslash must arrive already escaped
// for JSON: the literal "a\\\\b" is a\\b in the text and a\b once parsed.
std::string attachment(std::string_view file, std::string_view sha) {
  return R"([{"file": ")" + std::string(file) + R"(", "sha256": ")" + std::string(sha) + R"("}])";
}

base::Result<Manifest> read(std::string_view text) { return read_manifest(base::as_bytes(text)); }

// Where a text breaks several rules, the expected reason is that of the first check. The two
// largest numbers show the border: 4294967295 still fits 32 bits and is a newer format, while
// 4294967296 does not fit and is not readable.
TEST(Manifest, ChecksInOrder) {
  // The reasons are spelled out again because the constants in manifest.cpp are private to it; a
  // change of wording there has to be repeated here.
  const std::string not_readable = "not readable";
  const std::string newer = "a newer version of Quenmarrow made it. Use that version.";
  const std::string earlier =
      "an earlier build of Quenmarrow made it, with one file per compartment, and this one cannot open it";
  const std::string no_vault = "it does not list the file with your records";
  const std::string foreign = "it names a file a backup does not hold";
  const std::string unsafe = "it names an attachment in a way that is not safe";
  const std::string files = "[" + kVaultEntry + "]";
  struct Case {
    std::string text;
    std::string reason;  // empty: reads
  } cases[] = {
      {"not json", not_readable},
      {manifest_text("2", files), ""},
      {manifest_text("-1", files), not_readable},
      {manifest_text("2.5", files), not_readable},
      {manifest_text("2", files, "[]", "null"), not_readable},
      {manifest_text("4294967296", files), not_readable},
      {R"({"format": 2, "made": "x", "files": [])" + kVaultEntry + "]}", not_readable},  // attachments missing
      {manifest_text("1", files), earlier},
      {manifest_text("0", files), earlier},
      {manifest_text("7", files), newer},
      {manifest_text("4294967295", files), newer},
      {manifest_text("2", "[]"), no_vault},
      {manifest_text("2", R"([{"name": "unlock.age", "sha256": "x"}])"), no_vault},
      {manifest_text("2", R"([{"name": "unlock.age", "sha256": "x"}, {"name": "VAULT.md", "sha256": "x"}])"), foreign},
      {manifest_text("2", R"([{"name": "Vault.tar.age", "sha256": "x"}])"), foreign},
      {manifest_text("2", files, attachment("", kDigest)), unsafe},
      {manifest_text("2", files, attachment("a/b.tar.age", kDigest)), unsafe},
      {manifest_text("2", files, attachment("a:b", kDigest)), unsafe},
      {manifest_text("2", files, attachment("a\\\\b", kDigest)), unsafe},
      {manifest_text("2", files, attachment(".", kDigest)), unsafe},
      {manifest_text("2", files, attachment("..", kDigest)), unsafe},
      {manifest_text("2", files, attachment("x.tar.age", std::string(63, 'a'))), unsafe},
      {manifest_text("2", files, attachment("x.tar.age", std::string(63, 'a') + "g")), unsafe},
      {manifest_text("2", files, attachment("x.tar.age", std::string(63, 'A') + "G")), unsafe},
      {manifest_text("2", files, attachment("x.tar.age", std::string(64, 'F'))), ""},
      // A key given twice, at any depth, is a read failure.
      {R"({"format": 2, "format": 2, "made": "x", "files": [)" + kVaultEntry + R"(], "attachments": []})",
       not_readable},
      {manifest_text("2", R"([{"name": "vault.tar.age", "name": "vault.tar.age", "sha256": "x"}])"), not_readable},
      // The array form, at the top and inside the lists; keys not listed are ignored.
      {R"([2, "m", [["vault.tar.age", "x"]], [["f.tar.age", ")" + kDigest + R"("]]])", ""},
      {R"({"format": 2, "extra": null, "made": "m", "files": [{"name": "vault.tar.age", "sha256": "x", "more": 1}],
          "attachments": []})",
       ""},
      {R"([2, "m", [["vault.tar.age"]], []])", not_readable},
  };
  for (const auto& c : cases) {
    auto got = read(c.text);
    if (c.reason.empty()) {
      EXPECT_TRUE(got) << c.text << " -> " << (got ? "" : base::error_text(got.error()));
      continue;
    }
    // Stops the whole test if a bad text reads, since there would be no error to look at below.
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().kind, base::ErrorKind::damaged);
    EXPECT_EQ(got.error().file, "backup.json");
    EXPECT_EQ(got.error().reason, c.reason) << c.text;
    EXPECT_EQ(base::error_text(got.error()), "backup.json is damaged: " + c.reason);
  }
}

// The six-character digest is accepted because the length is checked for attachments only, which
// is why the second one has 64 characters. Both must come back in lower case.
TEST(Manifest, DigestsAreLowerCasedOnceRead) {
  auto got = read(manifest_text("2", R"([{"name": "vault.tar.age", "sha256": "ABCdef"}])",
                                attachment("x.tar.age", std::string(64, 'E'))));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->files[0].sha256, "abcdef");
  EXPECT_EQ(got->attachments[0].sha256, std::string(64, 'e'));
}

// The format is not set, so the 2 in the text comes from the default in Manifest. The comparison
// of the full text also covers the key order, the empty list as [] and the lack of a final line
// feed.
TEST(Manifest, WrittenTextIsExactAndReadsBack) {
  Manifest m;
  m.made = "2026-01-31T14:03:09Z";
  m.files = {{"vault.tar.age", std::string(64, '1')}, {"READ-ME-FIRST.txt", std::string(64, '2')}};
  const auto bytes = write_manifest(m);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "{\n"
            "  \"format\": 2,\n"
            "  \"made\": \"2026-01-31T14:03:09Z\",\n"
            "  \"files\": [\n"
            "    {\n"
            "      \"name\": \"vault.tar.age\",\n"
            "      \"sha256\": \"" +
                std::string(64, '1') +
                "\"\n"
                "    },\n"
                "    {\n"
                "      \"name\": \"READ-ME-FIRST.txt\",\n"
                "      \"sha256\": \"" +
                std::string(64, '2') +
                "\"\n"
                "    }\n"
                "  ],\n"
                "  \"attachments\": []\n"
                "}");
  // The list was empty in the first text; one entry now shows the expanded form. Only the end of
  // the text is searched for, as the part before it is covered above.
  m.attachments = {{"0123456789abcdef0123456789abcdef.tar.age", std::string(64, '3')}};
  const auto with = write_manifest(m);
  const std::string text(with.begin(), with.end());
  EXPECT_NE(text.find("  \"attachments\": [\n    {\n      \"file\": \"0123456789abcdef0123456789abcdef.tar.age\",\n"
                      "      \"sha256\": \"" +
                      std::string(64, '3') + "\"\n    }\n  ]\n}"),
            std::string::npos)
      << text;
  auto back = read_manifest(with);
  ASSERT_TRUE(back);
  // Equality can hold because these digests consist of digits, which lower-casing leaves alone;
  // capitals would come back changed.
  EXPECT_EQ(*back, m);
}

}  // namespace
}  // namespace quen::backup
