// Lines in the form this program writes are read without the general JSON
// reader; every line must read the same either way. A leading blank keeps a
// line off the written-form path, so each case is read both ways and the
// results compared. (A line off that path is read by the general reader
// itself, so its fault text is the general reader's by construction.)
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/audit/audit.h"
#include "core/base/secure_bytes.h"
#include "core/base/text.h"
#include "core/base/utf8.h"
#include "core/base/utf8_lossy.h"
#include "core/vault/path.h"

namespace quen::audit {
namespace {

// Both readings must succeed or both must fail, and the entries are compared when both succeeded.
// ASSERT_EQ leaves only this helper, so a caller's loop goes on to its next line after a mismatch.
void expect_same_both_ways(const std::string& line) {
  auto direct = parse_entry_line(line);
  auto general = parse_entry_line(" " + line);
  ASSERT_EQ(direct.has_value(), general.has_value()) << line;
  if (direct) {
    EXPECT_EQ(*direct, *general) << line;
  }
}

// The values stand in the field order of Entry. All the optional ones are set, so a line written
// from this entry holds no null and the cut and byte-change test runs through nine quoted texts.
Entry full_entry() {
  return Entry{"2026-01-31T12:00:00Z", "owner", "update", "01HZY0000000000000000000A1",
               "records/people/01HZY0000000000000000000A1.md", std::string(64, 'b'), std::string(64, 'c'),
               "history/01HZY0000000000000000000A1/20260131T120000Z.md", std::string(64, '0')};
}

TEST(AuditLine, WrittenLinesReadAsTheGeneralReaderReadsThem) {
  const std::string written = entry_line(full_entry());
  auto read = parse_entry_line(written);
  ASSERT_TRUE(read.has_value());
  // Compared with the entry itself and not with the other reader, so a mistake that both ways of
  // reading share would still show here.
  EXPECT_EQ(*read, full_entry());

  // Fields left alone are nullopt, the actor too, so entry_line writes seven nulls around the two
  // texts.
  Entry sparse;
  sparse.ts = "2026-01-31T12:00:00Z";
  sparse.action = "export";
  // After four lines from entry_line come near misses of the written form: a null, a number or a
  // broken "nul" as value, something after the closing brace, a tenth key, eight keys, swapped
  // keys, an open text, an escape, a lone UTF-8 lead byte. Some of them are still valid entries,
  // such as the one with a trailing blank or without "prev", and others are faults. The test asks
  // only that both ways agree.
  const std::vector<std::string> lines = {
      written,
      entry_line(sparse),
      entry_line(Entry{"", std::nullopt, "", "", "", "", "", "", ""}),
      entry_line(Entry{"t", "o", "a \"quoted\" \\ text", std::nullopt, "p\tq", std::nullopt, "\x7F", "é", "\x01"}),
      R"({"ts":null,"actor":null,"action":"a","id":null,"source":null,"before":null,"after":null,"history":null,"prev":null})",
      R"({"ts":"t","actor":null,"action":null,"id":null,"source":null,"before":null,"after":null,"history":null,"prev":null})",
      R"({"ts":"t","actor":1,"action":"a","id":null,"source":null,"before":null,"after":null,"history":null,"prev":null})",
      R"({"ts":"t","actor":nul,"action":"a","id":null,"source":null,"before":null,"after":null,"history":null,"prev":null})",
      R"({"ts":"t","actor":null,"action":"a","id":null,"source":null,"before":null,"after":null,"history":null,"prev":null} )",
      R"({"ts":"t","actor":null,"action":"a","id":null,"source":null,"before":null,"after":null,"history":null,"prev":null}x)",
      R"({"ts":"t","actor":null,"action":"a","id":null,"source":null,"before":null,"after":null,"history":null,"prev":null,"prev":null})",
      R"({"ts":"t","actor":null,"action":"a","id":null,"source":null,"before":null,"after":null,"history":null})",
      R"({"actor":null,"ts":"t","action":"a","id":null,"source":null,"before":null,"after":null,"history":null,"prev":null})",
      R"({"ts":"t","actor":null,"action":"a","id":null,"source":null,"before":null,"after":null,"history":null,"prev":"unterminated})",
      R"({"ts":"t","actor":null,"action":"a","id":"\u0041","source":null,"before":null,"after":null,"history":null,"prev":null})",
      "{\"ts\":\"t\",\"actor\":null,\"action\":\"a\",\"id\":\"\xC3\",\"source\":null,\"before\":null,\"after\":null,"
      "\"history\":null,\"prev\":null}",
      "",
      "{",
      "null",
  };
  for (const std::string& line : lines) expect_same_both_ways(line);
}

TEST(AuditLine, EveryCutAndEveryByteChangeOfAWrittenLineReadsTheSame) {
  const std::string written = entry_line(full_entry());
  // The bound is inclusive, so the cuts run from the empty text to the whole line.
  for (std::size_t cut = 0; cut <= written.size(); ++cut) expect_same_both_ways(written.substr(0, cut));
  // The fixed seed makes the same changes on each run, so a failure can be repeated.
  std::mt19937 random(11);
  // Bytes that upset a JSON line: the quote, backslash and punctuation, the "n" that begins null,
  // a digit, a blank, a control byte that may not stand raw in a text, and 0x80, which cannot
  // begin a UTF-8 character.
  const std::string bytes = "\"\\:,{}n0 \x01\x80";
  for (std::size_t i = 0; i < written.size(); ++i) {
    std::string changed = written;
    // One byte is replaced per position. The pick may equal the byte already there, which just
    // tests the unchanged line again.
    changed[i] = bytes[random() % bytes.size()];
    expect_same_both_ways(changed);
  }
}

TEST(AuditLine, FilteredReadingChecksEveryLine) {
  vault::LoadedVault loaded;
  auto put = [&](std::string_view text) { loaded.files.put(*vault::vault_path(kLogPath), base::secure_copy(text)); };
  Entry a = full_entry();
  Entry b = full_entry();
  b.id = "other";
  b.ts = "2026-02-01T00:00:00Z";
  const std::string general_a = " " + entry_line(a);  // read by the general reader
  // Four lines: a, b, a once more with a leading blank, and a short one without "id". Both ways of
  // reading a line therefore pass through the filter.
  const std::string log = entry_line(a) + "\n" + entry_line(b) + "\n" + general_a + "\n" +
                          R"({"ts":"2026-03-01T00:00:00Z","action":"export"})" + "\n";
  put(log);
  struct Case {
    const char* name;
    EntryWanted wanted;
    std::size_t kept;
  };
  // The counts follow from the four lines. The id of a stands on the first and third, the last has
  // no id, and b (February) and the last (March) pass the time filter. Times compare as texts:
  // "2026-02-01T00:00:00Z" is greater than its own prefix "2026-02-01".
  const Case cases[] = {
      {"by id", [&](std::string_view, std::optional<std::string_view> id) { return id == a.id; }, 2},
      {"without id", [](std::string_view, std::optional<std::string_view> id) { return !id; }, 1},
      {"by time", [](std::string_view ts, std::optional<std::string_view>) { return ts >= "2026-02-01"; }, 2},
      {"none", [](std::string_view, std::optional<std::string_view>) { return false; }, 0},
  };
  for (const Case& c : cases) {
    auto kept = read_audit_entries_if(&loaded, c.wanted);
    ASSERT_TRUE(kept.has_value()) << c.name;
    // The fixed count backs up the comparison below, whose expected entries come from the
    // library's own unfiltered reading.
    EXPECT_EQ(kept->size(), c.kept) << c.name;
    auto all = read_audit_entries(&loaded);
    ASSERT_TRUE(all.has_value());
    std::vector<Entry> expected;
    // Filtering the full reading afterwards must give the same entries in the same order as
    // filtering while reading.
    for (const Entry& e : *all)
      if (c.wanted(e.ts, e.id ? std::optional<std::string_view>(*e.id) : std::nullopt)) expected.push_back(e);
    EXPECT_EQ(*kept, expected) << c.name;
  }
  // A damaged line fails the reading whatever the filter wants.
  put(log + R"({"ts":"t"})" + "\n" + entry_line(a) + "\n");
  // The fifth line lacks "action". The filter accepts nothing, so an entry that is not wanted must
  // still be checked for the fault to appear.
  auto damaged = read_audit_entries_if(&loaded, [](std::string_view, std::optional<std::string_view>) { return false; });
  ASSERT_FALSE(damaged.has_value());
  EXPECT_EQ(damaged.error().kind, base::ErrorKind::damaged);
  EXPECT_EQ(damaged.error().file, "audit/log.jsonl");
}

// The reading of a whole log as it is defined: the log repaired with U+FFFD
// when it is not valid UTF-8, blank lines (any Unicode white space) skipped,
// every other line read as one entry.
Result<std::vector<Entry>> read_as_defined(std::string_view log) {
  // The repair comes before the split and the blank check, so broken bytes have already become
  // U+FFFD when a line is judged.
  const std::string text = base::is_valid_utf8(log) ? std::string(log) : base::utf8_lossy(log);
  std::vector<Entry> out;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto feed = rest.find('\n');
    // Without a further line feed, find gives npos and substr takes all that is left, so a last
    // line that was cut short is read too.
    const std::string_view line = rest.substr(0, feed);
    // The npos case ends the loop. Otherwise feed + 1 would wrap round to 0 and the same last line
    // would be read for ever.
    rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
    // Trimming only decides whether the line is blank. The parser gets the line untrimmed, with a
    // "\r" before the feed still in place.
    if (base::trim_white_space(line).empty()) continue;
    auto entry = parse_entry_line(line);
    // The first fault ends the reading and drops the entries gathered so far.
    if (!entry) return base::fail(base::damaged_error(kLogPath, entry.error()));
    out.push_back(std::move(*entry));
  }
  return out;
}

TEST(AuditLine, LogsWithInvalidUtf8AndUnicodeBlanksReadAsDefined) {
  const std::string written = entry_line(full_entry());
  // Two keys and an escape, unlike the nine-key form that entry_line writes.
  const std::string general = R"({"ts":"t","action":"a\u00e9"})";
  const std::string with_invalid = R"({"ts":"t","action":"a)" "\xC3" R"("})";   // repaired to U+FFFD
  // Keeps the nine keys in written order and puts an invalid byte into "ts", so the line looks
  // like a written one until its bytes are checked.
  const std::string bad_in_written_form = "{\"ts\":\"t\xFF\"" + written.substr(written.find(",\"actor\""));
  // The lone lead is the first two bytes of the ideographic space. Whole, the character is blank;
  // cut, it becomes U+FFFD and makes the line a fault.
  const std::string nbsp = "\xC2\xA0", ideographic_space = "\xE3\x80\x80", lone_lead = "\xE3\x80";
  // The invalid bytes come before, between and after good lines and on either side of a damaged
  // one, since the first fault in the log must be the one reported. In the last log the cut at 40
  // bytes falls after "ow" in the actor "owner", so that line is an open text ending in half a
  // character.
  const std::vector<std::string> logs = {
      written + "\n" + written + "\n",
      written + "\n" + nbsp + "\n" + written,
      written + "\n" + ideographic_space + " \t\r\n" + general + "\n",
      written + "\n" + with_invalid + "\n" + written + "\n",
      with_invalid + "\n" + written,
      written + "\n" + written + "\n" + lone_lead + "\n",          // a repaired line is no blank
      written + "\n" + bad_in_written_form + "\n",
      written + "\n\xFF\n" + written,
      written + "\r\n" + general + "\r\n",
      "\n\n \n" + written + "\n\x0B\x0C\n",
      written + "\n{\n" + with_invalid,                              // damaged before the invalid bytes
      written + "\n" + with_invalid + "\n{\n",                       // damaged after them
      written.substr(0, 40) + "\xE2\x82" + "\n" + written,
  };
  vault::LoadedVault loaded;
  for (const std::string& log : logs) {
    loaded.files.put(*vault::vault_path(kLogPath), base::secure_copy(log));
    // The expected result is worked out from the text alone, without the vault, for both the
    // entries and the fault.
    const auto want = read_as_defined(log);
    const auto got = read_audit_entries(&loaded);
    ASSERT_EQ(got.has_value(), want.has_value()) << log;
    if (want) {
      EXPECT_EQ(*got, *want) << log;
    } else {
      EXPECT_EQ(got.error().kind, want.error().kind) << log;
      EXPECT_EQ(got.error().file, want.error().file) << log;
      // The reason must match word for word, so a reader that reports a later or differently
      // described fault fails here.
      EXPECT_EQ(got.error().reason, want.error().reason) << log;
    }
    // The filtered reading meets the same fault.
    const auto none = read_audit_entries_if(&loaded, [](std::string_view, std::optional<std::string_view>) { return false; });
    // With nothing accepted there are no entries to compare, so only success or failure is
    // checked.
    EXPECT_EQ(none.has_value(), want.has_value()) << log;
  }
}

}  // namespace
}  // namespace quen::audit
