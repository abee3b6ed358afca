/*
 * Checks the path rules against lists of texts with the answers they must give. The first three
 * tests call the yes-or-no checks directly, the VaultPathType tests go through vault_path and also
 * look at its error and the ordering, and the last covers archive_entry_path. No state passes from
 * one test to another, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/error_messages.h"
#include "core/formats/path.h"

namespace quen::formats {
namespace {

using namespace std::string_literals;

// The text is an owned string rather than a char pointer, so a row can hold NUL bytes and keep its
// full length.
struct RuleCase {
  std::string text;
  bool expected;
};

// Rows with a NUL need the s suffix: "a\0b"s has three bytes, while the plain literal would become
// "a", which is accepted, and the row would fail.
TEST(VaultPathRules, IsSafeVaultPath) {
  const std::vector<RuleCase> cases = {
      {"", false},
      {"VAULT.md", true},
      {"app/recipients.txt", true},
      {"notes/my notes.md", true},
      {" ", true},
      {".hidden", true},
      {"app/.config/x", true},
      {".../x", true},
      {"a/..../b", true},
      {"r\xC3\xA9sum\xC3\xA9/\xE2\x9C\x93.md", true},
      {"/VAULT.md", false},
      {"app/", false},
      {"/", false},
      {"app//recipients.txt", false},
      {".", false},
      {"..", false},
      {"./VAULT.md", false},
      {"app/./x", false},
      {"app/..", false},
      {"../x", false},
      {"a:b", false},
      {"C:/x", false},
      {"a\\b", false},
      {"\\", false},
      {"a\0b"s, false},
      {"\0"s, false},
      {"VAULT.md\0"s, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_safe_vault_path(c.text), c.expected) << ::testing::PrintToString(c.text);
}

// The two mixed rows cover the whole alphabet: the first has the digits and A to S without I, L
// and O, the second adds T, V, W, X, Y and Z. The I, L, O and U rows replace one character and
// keep the length at 26, so only the letter can cause the refusal.
TEST(VaultPathRules, IsRecordId) {
  const std::string id = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
  std::string lower = id;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
  const std::vector<RuleCase> cases = {
      {id, true},
      {std::string(26, 'Z'), true},
      {std::string(26, '0'), true},
      {"0123456789ABCDEFGHJKMNPQRS", true},
      {"TVWXYZ0123456789ABCDEFGHJK", true},
      {lower, false},
      {id.substr(0, 25), false},
      {id + "0", false},
      {"", false},
      {"I" + id.substr(1), false},
      {"L" + id.substr(1), false},
      {"O" + id.substr(1), false},
      {"U" + id.substr(1), false},
      {id.substr(0, 25) + "-", false},
      {id.substr(0, 25) + " ", false},
      {id.substr(0, 24) + "\xC3\x89", false},  // 26 bytes, one non-ASCII letter
  };
  for (const auto& c : cases) EXPECT_EQ(is_record_id(c.text), c.expected) << c.text;
}

// An empty name before ".md" passes, since only the ending is tested. "records/a/b.md/" fails
// because its third slash makes a fourth, empty part.
TEST(VaultPathRules, IsRecordFilePath) {
  const std::vector<RuleCase> cases = {
      {"records/journal/01ARZ3NDEKTSV4RRFFQ69G5FAV.md", true},
      {"records//01ARZ3NDEKTSV4RRFFQ69G5FAV.md", true},  // the area is not examined
      {"records/a/.md", true},
      {"records/a/b.md.md", true},
      {"records/a.md", false},                // two parts
      {"records/a/b/c.md", false},            // four parts
      {"Records/a/b.md", false},
      {"RECORDS/a/b.md", false},
      {"records/a/b.MD", false},
      {"records/a/b.md/", false},
      {"records/a/b.txt", false},
      {"records/a/md", false},
      {"history/a/b.md", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_record_file_path(c.text), c.expected) << c.text;
}

TEST(VaultPathType, MakesCheckedCopies) {
  auto p = vault_path("app/recipients.txt");
  // ASSERT stops the test here, so a refused path is not dereferenced below.
  ASSERT_TRUE(p);
  EXPECT_EQ(p->text(), "app/recipients.txt");
  EXPECT_EQ(p->view(), "app/recipients.txt");
}

TEST(VaultPathType, RefusesUnsafeAndNonUtf8TextKeepingItAsGiven) {
  // "a/\xFF.md" and "\xC0\xAF" (an overlong form of "/") fail the UTF-8 check; the others are
  // valid UTF-8 and fail the path rules.
  const std::vector<std::string> refused = {"", "../x", "a//b", "/abs", "a:b", "a\\b", "a/\xFF.md", "\xC0\xAF", "x\0y"s};
  for (const auto& text : refused) {
    auto p = vault_path(text);
    ASSERT_FALSE(p) << ::testing::PrintToString(text);
    EXPECT_EQ(p.error().kind, base::ErrorKind::invalid_path);
    EXPECT_EQ(p.error().path, text);
  }
  EXPECT_EQ(base::error_text(vault_path("a/../b").error()), "Not a place inside your records: a/../b");
}

// The input is the exact reverse of the expected order, so the sort has to move every element.
// Comparison treats bytes as unsigned, which puts 0xC3 after "z" even where char is signed.
TEST(VaultPathType, OrdersByBytes) {
  // '-' (0x2D) < '/' (0x2F) < '0' (0x30); non-ASCII bytes sort after ASCII.
  std::vector<std::string> texts = {"\xC3\xA9.md", "z.md", "a0", "a/b", "a-b", "a"};
  std::vector<VaultPath> paths;
  // Dereferenced without a check, so each text in the list must be an acceptable path.
  for (const auto& t : texts) paths.push_back(*vault_path(t));
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> sorted;
  for (const auto& p : paths) sorted.push_back(p.text());
  EXPECT_EQ(sorted, (std::vector<std::string>{"a", "a-b", "a/b", "a0", "z.md", "\xC3\xA9.md"}));
  EXPECT_EQ(*vault_path("a"), *vault_path("a"));
  EXPECT_NE(*vault_path("a"), *vault_path("A"));
}

// What remains after the removal is judged afresh: "./" leaves an empty text, ".//x" leaves "/x"
// with an empty first part, and all are refused. ".hidden" does not start with "./" and stays
// whole.
TEST(ArchiveEntryPath, RemovesOneLeadingDotSlashThenChecks) {
  struct Case {
    std::string entry;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"VAULT.md", "VAULT.md"},
      {"./VAULT.md", "VAULT.md"},
      {"./records/a/b.md", "records/a/b.md"},
      {".hidden", ".hidden"},
      {"././VAULT.md", std::nullopt},  // only one "./" is removed
      {"./", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"../VAULT.md", std::nullopt},
      {"./../VAULT.md", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {".//x", std::nullopt},
      {"records/", std::nullopt},
      {"a:b", std::nullopt},
      {"a/\xFF", std::nullopt},
      {"./\xED\xA0\x80", std::nullopt},  // a surrogate is not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(archive_entry_path(c.entry), c.expected) << ::testing::PrintToString(c.entry);
}

}  // namespace
}  // namespace quen::formats
