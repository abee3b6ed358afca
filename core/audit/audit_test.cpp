/*
 * Checks how audit entries are written, chained and read back, on a vault held in memory. The
 * fixture keeps the loaded vault and a fixed clock. Its append runs one transaction and puts the
 * staged files into the vault's map, so a later append chains to them and the reading functions,
 * which see committed files, find them. Other tests put hand-made log text there first, to show
 * how damaged, unfinished or oddly spaced lines are treated. One test compares the chain with what
 * command-line tools compute.
 */
#include "core/audit/audit.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/sha256.h"
#include "core/records/timestamp.h"

namespace quen::audit {
namespace {

using base::ErrorKind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vault::FileMap;
using vault::Transaction;

// The "prev" of a log's first entry. The round brackets matter: with braces the two values would
// be taken as a list of characters, giving a text of length two.
const std::string kZeros(64, '0');

records::Timestamp at(int h, int m, int s, int ms = 0) {
  using namespace std::chrono;
  return sys_days(year(2026) / January / 31) + hours(h) + minutes(m) + seconds(s) + milliseconds(ms);
}

std::string text_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// Splits at line feeds, which are left out. Empty lines are kept, but a final feed adds none:
// "a\n\nb" gives "a", "" and "b", while "a\n" gives just "a".
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

struct AuditLog : ::testing::Test {
  vault::LoadedVault loaded;
  // The 999 milliseconds show that the fraction is cut off and not rounded: the expected "ts" is
  // 12:00:00Z, not 12:00:01Z.
  base::FixedClock clock{at(12, 0, 0, 999)};

  // The path must be a valid vault path, as the result of vault_path is used without a check.
  void put(std::string_view path, std::string_view text) {
    loaded.files.put(*vault::vault_path(path), base::secure_copy(text));
  }
  // Appends entries in one transaction and commits its files to the map.
  std::string append(std::vector<std::pair<std::string, EntryFields>> entries) {
    Transaction tx(loaded.files, loaded.attachments);
    for (auto& [action, fields] : entries) EXPECT_TRUE(append_audit_entry(tx, clock, action, fields));
    // Read before the staged files are moved out of the transaction on the next line. The text is
    // the whole log, with the entries of earlier calls, and not just the new lines.
    std::string log = text_of(*vault::read_staged(tx, kLogPath));
    vault::apply_staged_changes(loaded.files, std::move(tx.staged));
    return log;
  }
};

TEST_F(AuditLog, FirstEntryHasAllNineKeysInOrderAndZeroPrev) {
  // The fields stand in the order id, source, before, after, history. "ab" is no real hash; it
  // shows that the value is written as given.
  std::string log = append({{"settings", EntryFields{"settings", "app/settings.json", std::nullopt, "ab", std::nullopt}}});
  EXPECT_EQ(log,
            R"({"ts":"2026-01-31T12:00:00Z","actor":"owner","action":"settings","id":"settings",)"
            R"("source":"app/settings.json","before":null,"after":"ab","history":null,"prev":")" +
                kZeros + "\"}\n");
  // This returns both entries, so the new one is at index 1. `log` still holds the first entry
  // alone, and its line without the feed is what "prev" must hash.
  std::string bare = append({{"export", {}}});
  EXPECT_EQ(lines_of(bare)[1], R"({"ts":"2026-01-31T12:00:00Z","actor":"owner","action":"export","id":null,)"
                               R"("source":null,"before":null,"after":null,"history":null,"prev":")" +
                                   base::sha256_hex(lines_of(log)[0]) + "\"}");
}

TEST_F(AuditLog, TextsUseTheJsonEscapesAndUtf8) {
  std::string log = append({{"create", EntryFields{std::nullopt, "records/people/\xC3\xA9 \"q\" \\ \n\x01.md", std::nullopt,
                                                   std::nullopt, std::nullopt}}});
  // The line feed in the path has to be escaped, or the entry would break into two lines. The é
  // stays as its two UTF-8 bytes.
  EXPECT_THAT(log, ::testing::HasSubstr("\"source\":\"records/people/\xC3\xA9 \\\"q\\\" \\\\ \\n\\u0001.md\","));
  auto back = read_audit_entries(&loaded);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)[0].source, "records/people/\xC3\xA9 \"q\" \\ \n\x01.md");
}

TEST_F(AuditLog, EntriesOfOneTransactionChainToEachOther) {
  // The second entry must chain to the first while that one is merely staged and not yet in the
  // vault's map.
  std::string log = append({{"add-file", {}}, {"attach", {}}});
  auto lines = lines_of(log);
  ASSERT_EQ(lines.size(), 2u);
  auto first = parse_entry_line(lines[0]);
  auto second = parse_entry_line(lines[1]);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->prev, kZeros);
  EXPECT_EQ(second->prev, base::sha256_hex(lines[0]));
}

TEST_F(AuditLog, PrevHashesTheLastLineWithoutTrailingWhiteSpace) {
  const std::string line = R"({"ts":"2026-01-31T11:00:00Z","action":"create"})";
  const std::string hash = base::sha256_hex(line);
  // A log of nothing but white space counts as empty and gives the zeros. Otherwise the last line
  // with text is hashed, without the blanks, "\r" or feeds after it, and earlier lines play no
  // part. In the last case the invalid byte is hashed as U+FFFD.
  struct Case {
    std::string log;
    std::string prev;
  } cases[] = {
      {"", kZeros},
      {" \n\t\n", kZeros},
      {line + "\n", hash},
      {line, hash},
      {line + "\n\n\n", hash},
      {line + "   \n", hash},
      {line + "\r\n", hash},
      {line + "\xE2\x80\x83\n", hash},  // U+2003 EM SPACE is White_Space too
      {"older\n" + line + "\n", hash},
      {"a\xFF" "b\n", base::sha256_hex("a\xEF\xBF\xBD" "b")},
  };
  // PrintToString makes the blanks and control bytes visible in a failure message.
  for (const auto& c : cases) EXPECT_EQ(chain_value(c.log), c.prev) << ::testing::PrintToString(c.log);
}

TEST_F(AuditLog, ALogWithoutFinalLineFeedTakesANewEntryAndReadsBackWhole) {
  const std::string old_line = R"({"ts":"2026-01-31T11:00:00Z","actor":"owner","action":"create","id":null,"source":null,"before":null,"after":null,"history":null,"prev":")" + kZeros + "\"}";
  put(kLogPath, old_line);
  std::string log = append({{"update", {}}});
  auto lines = lines_of(log);
  // Two lines prove that a feed was put in between. Without it the new entry would run on from the
  // old one and neither could be read.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], old_line);
  EXPECT_EQ(parse_entry_line(lines[1])->prev, base::sha256_hex(old_line));
  auto entries = read_audit_entries(&loaded);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].action, "create");
  EXPECT_EQ((*entries)[1].action, "update");
}

TEST_F(AuditLog, StoredBytesAreKeptAsTheyAre) {
  // This line is no JSON at all, yet appending works: a new entry needs the last line's bytes, not
  // its meaning.
  const std::string stored = "garbage \xFF line\n\n";
  put(kLogPath, stored);
  std::string log = append({{"export", {}}});
  EXPECT_EQ(log.substr(0, stored.size()), stored);
  // The repair to U+FFFD serves the hash alone, as the stored bytes were just shown to be
  // unchanged. The empty line left by the double feed is passed over.
  EXPECT_EQ(parse_entry_line(lines_of(log).back())->prev, base::sha256_hex("garbage \xEF\xBF\xBD line"));
}

// The real tools judge the chain: the last line of the stored log, trailing
// white space trimmed, hashed by sha256sum, is the next entry's prev.
TEST_F(AuditLog, TailAndSha256sumOfTheStoredLogGiveTheNextPrev) {
  append({{"create", EntryFields{"01HQ3Z8M4N5P6R7S8T9V0W1X2Y", "records/people/é.md", std::nullopt, "aa", std::nullopt}}});
  append({{"update", {}}});
  const std::string log = text_of(*loaded.files.find(kLogPath));
  // The process id keeps test runs going on at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("audit_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "log.jsonl";
  // The unnamed stream closes at the end of this statement, so the file is complete before tail
  // opens it.
  std::ofstream(file, std::ios::binary) << log;
  // sed drops trailing white space and tr the line feed, which sha256sum would otherwise count
  // into the hash.
  const std::string cmd = "tail -n1 '" + file.string() + "' | sed 's/[[:space:]]*$//' | tr -d '\\n' | sha256sum";
  std::FILE* pipe = ::popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char out[128] = {};
  ASSERT_NE(std::fgets(out, sizeof out, pipe), nullptr);
  ::pclose(pipe);
  std::filesystem::remove_all(dir);

  // Appended after the file was written, so its "prev" refers to the same last line that the tools
  // hashed.
  std::string next = append({{"export", {}}});
  // sha256sum prints 64 hex digits before the file name, so the rest of its output is left out.
  EXPECT_EQ(std::string(out, 64), *parse_entry_line(lines_of(next).back())->prev);
}

TEST_F(AuditLog, ReadingRefusesTheFirstBadLineNamingItsLog) {
  const std::string good = R"({"ts":"t","action":"create"})";
  // Unknown keys are allowed, and a "ts" nested inside one is not a second "ts". A key given twice
  // is refused even when it is unknown.
  struct Case {
    std::string line;
    bool readable;
  } cases[] = {
      {good, true},
      {R"({"action":"a","ts":"t","extra":[1,{"ts":2}],"id":null})", true},
      {" \t" + good + "\r", true},
      {R"({"ts":"t","action":"a","actor":null,"id":null,"source":null,"before":null,"after":null,"history":null,"prev":null})", true},
      {R"({"action":"create"})", false},
      {R"({"ts":"t"})", false},
      {R"({"ts":"t","ts":"t","action":"a"})", false},
      {R"({"ts":"t","action":"a","x":1,"x":2})", false},
      {R"({"ts":null,"action":"a"})", false},
      {R"({"ts":"t","action":1})", false},
      {R"({"ts":"t","action":"a","id":5})", false},
      {R"({"ts":"t","action":"a","source":["x"]})", false},
      {R"({"ts":"t","action":"a","prev":{}})", false},
      {R"(["ts","action"])", false},
      {R"("text")", false},
      {good + good, false},
      {good + " x", false},
      {"{", false},
  };
  for (const auto& c : cases) {
    loaded.files.clear();
    // The case stands between two good lines with blank ones around it, so a readable case gives
    // three entries. An unreadable one must fail the whole log in spite of its good neighbours.
    put(kLogPath, "\n" + good + "\n  \n" + c.line + "\n\n" + good + "\n");
    auto entries = read_audit_entries(&loaded);
    ASSERT_EQ(entries.has_value(), c.readable) << c.line;
    if (c.readable) {
      EXPECT_EQ(entries->size(), 3u);
    } else {
      EXPECT_EQ(entries.error().kind, ErrorKind::damaged);
      EXPECT_EQ(entries.error().file, "audit/log.jsonl");
      EXPECT_FALSE(entries.error().reason.empty()) << c.line;
    }
  }
}

TEST_F(AuditLog, CompartmentLogsAreReadFirstInNumberOrder) {
  // Stored before c1, so the order found below cannot come from the order of storing.
  put("audit/c2.jsonl", R"({"ts":"2","action":"c2","source":"c2/records/people/X.md","history":"c2/history/X/1.md"})");
  // The folder here is c3 although the log is c1: the prefix is removed whichever compartment it
  // names. The same holds for "c1/x" in the main log.
  put("audit/c1.jsonl", R"({"ts":"1","action":"c1","source":"c3/records/people/X.md"})");
  put("audit/log.jsonl", R"({"ts":"3","action":"log","source":"c1/x"})");
  // This log and the next three fall outside c1 to c5 or lie in a subfolder. Their text is no
  // JSON, so the reading below would fail if one of them were opened.
  put("audit/c6.jsonl", "not read");
  put("audit/c10.jsonl", "not read");
  put("audit/c0.jsonl", "not read");
  put("audit/sub/c1.jsonl", "not read");

  std::vector<std::string> paths;
  for (const auto& p : audit_log_paths(&loaded)) paths.push_back(p.text());
  EXPECT_THAT(paths, ElementsAre("audit/c1.jsonl", "audit/c2.jsonl", "audit/log.jsonl"));

  auto entries = read_audit_entries(&loaded);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].action, "c1");
  EXPECT_EQ((*entries)[0].source, "records/people/X.md");
  EXPECT_EQ((*entries)[1].source, "records/people/X.md");
  EXPECT_EQ((*entries)[1].history, "history/X/1.md");
  EXPECT_EQ((*entries)[2].source, "x");
}

TEST_F(AuditLog, AnUnreadableVaultHasNoLogs) {
  EXPECT_THAT(audit_log_paths(nullptr), IsEmpty());
  auto entries = read_audit_entries(nullptr);
  // No vault is a success without entries, not an error.
  ASSERT_TRUE(entries);
  EXPECT_THAT(*entries, IsEmpty());
  // A loaded vault without a log still names it, and reads no entries.
  EXPECT_THAT(audit_log_paths(&loaded).size(), 1u);
  EXPECT_THAT(*read_audit_entries(&loaded), IsEmpty());
}

}  // namespace
}  // namespace quen::audit
