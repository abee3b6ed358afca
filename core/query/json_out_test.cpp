// The text writer of the query results against the JSON library's dump() of
// the same values: texts with every kind of escape, front-matter values of
// every kind, and each result type with its tricky cases.
#include "core/query/json_out.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/query/attention.h"
#include "core/query/json_reference_test_util.h"
#include "core/query/query_test_util.h"
#include "core/query/reading.h"

namespace quen::query {
namespace {

using Json = nlohmann::ordered_json;
using records::RecordState;
using records::RecordStatus;

// A new writer for each text, so nothing written before can put a comma in front, and its buffer
// starts empty, so the first write has to go through grow().
std::string text_json(std::string_view text) {
  JsonOut out;
  out.text(text);
  return out.take();
}

// Goes through JsonOut::value, which hands a plain value straight to scalar() and walks lists and
// maps with its own stack, so both paths can be compared with dump().
std::string value_json(const Json& value) {
  JsonOut out;
  out.value(value);
  return out.take();
}

// Texts with escapes at every place a run of eight or sixteen bytes can
// start or end, every byte below 0x20, the quotation mark, the backslash,
// DEL and characters outside ASCII.
std::vector<std::string> tricky_texts() {
  // The text with a zero byte needs its length of 8 spelled out, as the constructor would
  // otherwise stop at "nul". The 300 letters ask for 302 bytes at once, more than the 256 an empty
  // buffer grows by on its own.
  std::vector<std::string> texts = {"",
                                    "plain",
                                    "\"",
                                    "\\",
                                    "\"\"\\\\",
                                    "a \"quoted\" word and a back\\slash",
                                    "\b\f\n\r\t",
                                    std::string("nul\0byte", 8),
                                    "\x7F and DEL",
                                    "caf\xC3\xA9, \xE2\x80\xA8 line separator, \xF0\x9F\x98\x80 face",
                                    "\xC2\xA0\xC2\x85",
                                    "/ and </script>",
                                    std::string(300, 'x')};
  for (int c = 0; c < 0x20; ++c) texts.push_back(std::string("<") + static_cast<char>(c) + ">");
  // The last special is a two-byte character that must pass unescaped: its bytes have the top bit
  // set, which the masks in word_needs_escape clear.
  for (std::string_view special : {"\"", "\\", "\n", "\x01", "\x1F", "\xC3\xA9"}) {
    // Places 0 to 33 put the special at each offset of the first four eight-byte words and at the
    // start of the fifth.
    for (std::size_t at = 0; at <= 33; ++at) {
      std::string text(40, 'a');
      text.replace(at, 1, special);
      texts.push_back(text);
      // Cut right after the special, so that the text often ends in the byte-by-byte loop: with a
      // one-byte special, at = 7 gives exactly one full word, while at = 8 gives a word and a tail
      // of one byte. Adding the special's size keeps a two-byte character whole, since dump()
      // throws on broken UTF-8.
      texts.push_back(text.substr(0, at + special.size()));
    }
  }
  return texts;
}

TEST(JsonOut, TextsAsTheLibraryWritesThem) {
  for (const std::string& text : tricky_texts()) EXPECT_EQ(text_json(text), Json(text).dump()) << text;
  // Not the same case as the "" in the list, whose pointer is not null: here append_text must skip
  // its memcpy.
  EXPECT_EQ(text_json(std::string_view()), "\"\"");  // an empty view with no storage at all
}

TEST(JsonOut, FrontMatterValuesAsTheLibraryWritesThem) {
  // The integers reach both ends of the 64-bit types. The longest take 20 characters, which fit
  // the 24 that number() asks for along with a comma. Floats take the default branch of scalar(),
  // and NaN and infinity come out as null, as in dump().
  std::vector<Json> values = {
      Json::parse("null"),
      Json::parse("true"),
      Json::parse("false"),
      Json::parse("{}"),
      Json::parse("[]"),
      Json::parse("[[], {}, [[]], {\"a\": {}}]"),
      Json::parse(R"({"title": "Ana", "nested": {"z": 1, "a": [true, null, "x"]}, "empty": [], "e": {}})"),
      Json::parse(R"({"b": 1, "a": 2, "c": {"y": 1, "x": 2}})"),  // stored order, not sorted
      Json::parse(R"({"a\"b": 1, "new\nline": 2, "\u0001": 3, "caf\u00e9": 4, "": 5})"),
      Json::parse("[0, -1, 1, 42, -7, 9223372036854775807, -9223372036854775808, 18446744073709551615]"),
      Json::parse("[0.0, -0.0, 2.0, 0.25, 0.1, 1e-5, 1.5e-7, 1e-6, 0.0001, 1e15, 1e16, 1e21, 1.5e300, 5e-324]"),
      Json::parse("[123456789.125, -2.5, 1000000000000000.0, 3.141592653589793, 1.7976931348623157e308]"),
      Json(std::numeric_limits<double>::quiet_NaN()),
      Json(std::numeric_limits<double>::infinity()),
      Json::parse(R"({"a": [1, [2, [3, [4, {"b": [5]}]]]]})"),
  };
  Json texts = Json::array();
  Json keyed = Json::object();
  // The same texts serve as items and as keys, because value() writes stored keys through
  // append_text, unlike key(), which copies names unescaped. A text that occurs twice stays one
  // member of the map.
  for (const std::string& text : tricky_texts()) {
    texts.push_back(text);
    keyed[text] = text;
  }
  values.push_back(texts);
  values.push_back(keyed);
  Json deep = Json::array();
  // Each round wraps the list so far as the first of two items, so the writer opens 501 lists
  // before it closes one. Its stack of frames moves several times on the way, and each frame must
  // still know that its object {"k": i} comes next, after a comma.
  for (int i = 0; i < 500; ++i) deep = Json::array({deep, Json::object({{"k", i}})});
  values.push_back(deep);
  for (const Json& value : values) {
    EXPECT_EQ(value_json(value), value.dump()) << value.dump();
    EXPECT_EQ(front_matter_json(value), value.dump()) << value.dump();
  }
}

TEST(JsonOut, CommasBetweenMembersAndItemsOnly) {
  JsonOut out;
  out.begin_object();
  out.key("a");
  out.begin_list();
  // Closing an empty list must still ask for a comma, or the next key would follow the bracket
  // directly.
  out.end_list();
  out.key("b");
  out.begin_list();
  out.begin_object();
  out.end_object();
  out.begin_object();
  out.key("c");
  out.null();
  out.end_object();
  out.integer(-3);
  out.count(18446744073709551615ull);
  out.boolean(false);
  out.end_list();
  out.key("d");
  // A year below 1000 shows the padding to four digits.
  out.day(day(7, 1, 2));
  out.key("e");
  out.raw_value(R"({"x":[1]})");
  out.key("f");
  out.text_or_null(std::nullopt);
  out.key("g");
  out.day_or_null(std::nullopt);
  out.end_object();
  EXPECT_EQ(out.take(),
            R"({"a":[],"b":[{},{"c":null},-3,18446744073709551615,false],"d":"0007-01-02","e":{"x":[1]},"f":null,"g":null})");
}

TEST(JsonOut, ClearStartsOver) {
  // Eight bytes are too few for the text below, so the buffer grows before it is cleared. The list
  // is left open on purpose: the writer keeps no record of open brackets, only the size and the
  // comma flag. If clear() left that flag set, the result would begin with a comma.
  JsonOut out(8);
  out.begin_list();
  out.text(std::string(100, 'y'));
  out.clear();
  out.text("a");
  EXPECT_EQ(out.view(), "\"a\"");
}

// ---- the result types --------------------------------------------------------

RecordView view_of(std::string_view meta, std::optional<std::string> body, std::vector<std::string> problems,
                   std::optional<SearchMatch> found) {
  // The record gets an empty body when none is given; the view then leaves it out, so that a
  // missing body (null) and an empty one ("") are separate cases.
  records::Record r = make_record(test_id(1), "people", meta, body.value_or(""));
  r.problems = std::move(problems);
  RecordView v = make_record_view(r, day(2026, 1, 5), day(2026, 3, 10), /*leave_out_body=*/!body.has_value());
  // The reference reads meta back from this same text, so wrong content in the right form would
  // agree with itself there. Only this line ties it to the record.
  EXPECT_EQ(v.meta_json, r.meta.dump());
  // Without a match the "found" member is left out altogether, where other missing values are
  // written as null.
  v.found = std::move(found);
  return v;
}

TEST(JsonOut, RecordViewsAsTheReferenceWritesThem) {
  const std::vector<RecordView> views = {
      view_of(R"({"title": "Ana", "type": "person", "valid_from": "2020"})", "Body\n", {"one problem"}, std::nullopt),
      view_of(R"({})", std::nullopt, {}, std::nullopt),
      view_of(R"({"title": "", "type": null, "statement": ["a", null, "b"]})", "", {}, std::nullopt),
      view_of(R"({"title": "Tab\there \"q\" \\ caf\u00e9 \u0007", "last_verified": "2025-01-01",
                  "review_interval": "P1M", "n": [1.5, -0.0, 1e-5]})",
              "Line one\nLine \"two\"\r\n\u0001 \u2028", {"a \"problem\"", "another\n"}, std::nullopt),
      view_of(R"({"title": "Found"})", "body", {},
              SearchMatch{true, {}}),
      view_of(R"({"title": "Found"})", "body", {},
              SearchMatch{false, {CloseWord{"boilr", "boiler"}, CloseWord{"caf\u00e9\"", "x\\y"}}}),
  };
  for (const RecordView& v : views) expect_reference_text(v);
  expect_reference_text(views);
  expect_reference_text(std::vector<RecordView>{});
  expect_reference_text(SearchMatch{false, {}});
  expect_reference_text(CloseWord{"\n", ""});
}

TEST(JsonOut, ChangesAsTheReferenceWritesThem) {
  // An empty text in an optional field must come out as "", not as null, hence the last entry
  // beside the ones with nullopt.
  const std::vector<HistoryEntry> changes = {
      {"2026-03-09T10:00:00Z", "create", test_id(1), "Ana \"A\"", "person"},
      {"2026-03-09T10:30:00Z", "delete", test_id(2), std::nullopt, std::nullopt},
      {"2026-03-09T12:00:00Z", "new-daily-code", std::nullopt, std::nullopt, std::nullopt},
      {"", "", "settings", "", ""},
  };
  const std::vector<VersionEntry> versions = {
      {"2026-03-03T08:00:00Z", "verify", "20260303T080000Z-2"},
      {"2026-03-01T10:00:00Z", "create", std::nullopt},
      {"t\\", "a\x01", ""},
  };
  for (const HistoryEntry& e : changes) expect_reference_text(e);
  for (const VersionEntry& e : versions) expect_reference_text(e);
  expect_reference_text(changes);
  expect_reference_text(versions);
  expect_reference_text(std::vector<HistoryEntry>{});
  expect_reference_text(std::vector<VersionEntry>{});
}

TEST(JsonOut, AttentionAndTimelineAsTheReferenceWritesThem) {
  // Values go by position, and many neighbours are texts, so a change in the order of the struct's
  // fields could still compile here and fill the wrong ones.
  RecordSummary full{test_id(1), "Passport \"P\"", "document", "records/documents/x.md", day(2026, 4, 1), 22,
                     "Late \\ fee\n", "01HZY-procedure", "documents", "fact", day(2026, 1, 15), true, ""};
  RecordSummary sparse;
  sparse.id = test_id(2);
  sparse.title = "";
  sparse.date = day(2025, 12, 31);
  sparse.days = -70;
  RecordSummary undated;
  undated.id = test_id(3);
  undated.do_not_touch = "Ask first \xC3\xA9";
  for (const RecordSummary& s : {full, sparse, undated}) expect_reference_text(s);

  // Two lists stay unset and must appear as [], not be left out.
  Attention a;
  a.today = day(2026, 3, 10);
  a.overdue = {sparse};
  a.expiring = {full, sparse};
  a.do_not_touch = {undated};
  expect_reference_text(a);
  Attention empty;
  // A year below zero. Both sides take the day's text from the records code, so this compares them
  // with each other and does not fix the form.
  empty.today = day(-5, 3, 4);
  expect_reference_text(empty);

  // The date and the last verification are texts here, so a year or a month alone can stand in
  // them, and the do-not-touch mark is a boolean, not the optional text of a summary.
  TimelineEntry e{test_id(1),
                  "Event \"E\"",
                  "event",
                  "historical",
                  "myself",
                  "records/myself/e.md",
                  "1998",
                  RecordStatus{RecordState::HISTORICAL, true, day(2025, 6, 1)},
                  "2025-03",
                  true};
  TimelineEntry bare;
  bare.id = test_id(2);
  bare.date = "2026-02-28";
  bare.status = RecordStatus{RecordState::NOT_YET_VALID, false, std::nullopt};
  for (const TimelineEntry& t : {e, bare}) expect_reference_text(t);
  Timeline t;
  t.today = day(2026, 3, 10);
  t.entries = {e, bare};
  t.undated = 12345;
  expect_reference_text(t);
  Timeline none;
  none.today = day(2026, 3, 10);
  expect_reference_text(none);
}

TEST(JsonOut, StatusShapes) {
  // Compared with literal texts, because the reference asks the same record_state_name as the
  // writer, and a changed name would pass there unnoticed.
  JsonOut out;
  out.status(RecordStatus{RecordState::IN_EFFECT_DATES_UNKNOWN, true, day(2025, 6, 1)});
  EXPECT_EQ(out.take(), R"({"state":"IN_EFFECT_DATES_UNKNOWN","stale":true,"staleSince":"2025-06-01"})");
  // The same writer again: take() has cleared it, so no comma is left over from the first object.
  out.status(RecordStatus{RecordState::NOT_YET_VALID, false, std::nullopt});
  EXPECT_EQ(out.take(), R"({"state":"NOT_YET_VALID","stale":false,"staleSince":null})");
}

}  // namespace
}  // namespace quen::query
