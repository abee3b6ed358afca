/*
 * Checks the rendered text against literal expectations and then by reading it back. The first
 * tables call the scalar and flow writers directly; the RenderRecord tests mostly pass the output
 * through parse_record and compare fields, problems and body with what went in. Several also
 * render the parsed result again and demand the same bytes. The schema set is shared by the tests,
 * and the random round trip runs from a fixed seed.
 */
#include "core/records/render.h"

#include <cfloat>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/records/record.h"
#include "core/records/schema.h"

namespace quen::records {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Views the string's bytes without copying, so the string must outlive the span. In
// B(render_record(...)) the temporary lives until the full expression ends, which covers the
// parse_record call but not a span kept for later.
std::span<const std::uint8_t> B(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

const SchemaSet& schemas() {
  // Built on the first call and then shared as a const object, so no test can alter the schemas
  // another one sees.
  static const SchemaSet set = build_schema_set();
  return set;
}

std::string scalar(std::string_view text) {
  std::string out;
  write_scalar(out, text);
  return out;
}

std::string flow(const FieldValue& v) {
  std::string out;
  write_flow_value(out, v);
  return out;
}

// Pins the exact form chosen for each text, including near misses that must stay plain: "017" is
// quoted as an octal number but "09" is not, and "#x" is quoted but "a#b" is not.
TEST(WriteScalar, QuotingTable) {
  struct Case {
    // A std::string rather than a C string, because one row holds a NUL byte, which needs the
    // constructor with an explicit length.
    std::string text;
    std::string written;
  };
  // Where a literal is split, as in "a\xC2\xA0" "b", the split ends the hex escape; otherwise the
  // "b" would be read as another hex digit. The rows with \n before a no-break space or an emoji
  // show what happens to characters that do not force double quotes themselves: the space turns
  // into \_ and the emoji is copied.
  const Case cases[] = {
      {"Boiler", "Boiler"},
      {"yes", "'yes'"},
      {"No", "'No'"},
      {"OFF", "'OFF'"},
      {"null", "'null'"},
      {"~", "'~'"},
      {"12", "'12'"},
      {"-7", "'-7'"},
      {"1.5", "'1.5'"},
      {"1e5", "'1e5'"},
      {"0x1F", "'0x1F'"},
      {"0b101", "'0b101'"},
      {"017", "'017'"},
      {"1_000", "'1_000'"},
      {"1:30", "'1:30'"},
      {".inf", "'.inf'"},
      {".NaN", "'.NaN'"},
      {"=", "'='"},
      {"<<", "'<<'"},
      {"", "''"},
      {" x", "' x'"},
      {"x ", "'x '"},
      {"---x", "'---x'"},
      {"...x", "'...x'"},
      {"a: b", "'a: b'"},
      {"a,b", "'a,b'"},
      {"[x]", "'[x]'"},
      {"#x", "'#x'"},
      {"x #y", "'x #y'"},
      {"- x", "'- x'"},
      {"-", "'-'"},
      {"?x", "'?x'"},
      {"x?", "'x?'"},
      {"@x", "'@x'"},
      {"`x", "'`x'"},
      {"%x", "'%x'"},
      {"|x", "'|x'"},
      {">x", "'>x'"},
      {"!x", "'!x'"},
      {"&x", "'&x'"},
      {"*x", "'*x'"},
      {"\"x", "'\"x'"},
      {"a#b", "a#b"},
      {"-x", "-x"},
      {"it's", "it's"},
      {"a - b", "a - b"},
      {"yEs", "yEs"},
      {"09", "09"},
      {"0o17", "0o17"},
      {"2025-03-14", "2025-03-14"},
      {"P3M", "P3M"},
      {"Ćirilica ђ 😀", "Ćirilica ђ 😀"},
      {"a\xC2\xA0" "b", "a\xC2\xA0" "b"},  // a no-break space alone stays plain
      {"'x'", "'''x'''"},
      {"''a", "'''''a'"},
      {"x: a''b", "'x: a''''b'"},
      {"a''b", "a''b"},
      {"line one\nline two", "\"line one\\nline two\""},
      {"a\tb", "\"a\\tb\""},
      {"a\rb", "\"a\\rb\""},
      {"\x7F", "\"\\x7F\""},
      {"\x1F", "\"\\x1F\""},
      {std::string("\0", 1), "\"\\0\""},
      {"\a\b\v\f\x1B", "\"\\a\\b\\v\\f\\e\""},
      {"q\"b\\\n", "\"q\\\"b\\\\\\n\""},
      {"\xC2\x85", "\"\\N\""},
      {"\xC2\x80", "\"\\x80\""},
      {"\n\xC2\xA0", "\"\\n\\_\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\L\\P\""},
      {"\xEF\xBB\xBF" "x", "\"\\uFEFFx\""},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", "\"\\uFFFE\\uFFFF\""},
      {"\n😀", "\"\\n😀\""},
      {"x:y", "'x:y'"},
  };
  for (const Case& c : cases) EXPECT_EQ(scalar(c.text), c.written) << c.text;
}

// Tests the indicator rule apart from the other reasons to quote: "" is false here although
// write_scalar quotes it. A "#" counts after a tab or U+2029 but not after a no-break space, which
// is not among the blanks.
TEST(HasYamlIndicator, Rules) {
  struct Case {
    std::string text;
    bool want;
  };
  const Case cases[] = {
      {"", false},       {"a", false},      {"#", true},       {"-", true},         {"- ", true},
      {"-\t", true},     {"-a", false},     {"a:b", true},     {"a]", true},        {"a}", true},
      {"a #b", true},    {"a\t#b", true},   {"a#b", false},    {"a -b", false},     {"a'b", false},
      {"a!b", false},    {"a&b", false},    {std::string("-\0", 2), true},            {"-\xC2\x85", true},
      {"-\xE2\x80\xA8", true},              {"a\xE2\x80\xA9#", true},                 {"a\xC2\xA0#", false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_yaml_indicator(c.text), c.want) << c.text;
}

// Covers nesting, quoting inside containers and the integer limits. The key "on" is quoted just as
// a value would be, and 2.0 keeps its ".0", without which it would read back as an integer.
TEST(WriteFlowValue, Table) {
  struct Case {
    FieldValue value;
    std::string written;
  };
  // The last four rows sit on both sides of the range: 9223372036854775807 and its negative are
  // written bare, while one step further out in either direction brings in the tag.
  const Case cases[] = {
      {nullptr, "null"},
      {true, "true"},
      {false, "false"},
      {42, "42"},
      {-7, "-7"},
      {2.5, "2.5"},
      {2.0, "2.0"},
      {1e21, "1e+21"},
      {FieldValue::parse(R"(["a","yes","b\nc"])"), "[a, 'yes', \"b\\nc\"]"},
      {FieldValue::parse(R"({"k":"v","on":1})"), "{k: v, 'on': 1}"},
      {FieldValue::array(), "[]"},
      {FieldValue::object(), "{}"},
      {FieldValue::parse(R"([[1,[]],{"a":{"b":[null]}}])"), "[[1, []], {a: {b: [null]}}]"},
      {FieldValue(std::int64_t{9223372036854775807}), "9223372036854775807"},
      {FieldValue(std::int64_t{-9223372036854775807}), "-9223372036854775807"},
      {FieldValue(std::uint64_t{9223372036854775808u}), "!number-too-large 9223372036854775808"},
      {FieldValue(std::numeric_limits<std::int64_t>::min()), "!number-too-large -9223372036854775808"},
  };
  for (const Case& c : cases) EXPECT_EQ(flow(c.value), c.written) << c.value.dump();
}

FrontMatter M(const char* json) { return FrontMatter::parse(json); }

// "zeta" stays ahead of "alpha" because leftover keys keep stored order instead of being sorted,
// and "compartment" vanishes from the output.
TEST(RenderRecord, CommonKeysFirstThenOthersInStoredOrder) {
  FrontMatter meta = M(R"({"zeta":1,"title":"T","compartment":"c1","id":"X","type":"note","alpha":true})");
  EXPECT_EQ(render_record(schemas(), meta, ""), "---\nid: X\ntype: note\ntitle: T\nzeta: 1\nalpha: true\n---\n");
  FrontMatter all = FrontMatter::object();
  // Filled in reverse, so the expected text can come about only if the renderer reorders the keys.
  for (auto it = FRONT_MATTER_KEY_ORDER.rbegin(); it != FRONT_MATTER_KEY_ORDER.rend(); ++it) all[std::string(*it)] = 1;
  std::string want = "---\n";
  for (std::string_view k : FRONT_MATTER_KEY_ORDER) want += std::string(k) + ": 1\n";
  EXPECT_EQ(render_record(schemas(), all, ""), want + "---\n");
}

TEST(RenderRecord, EmptyFrontMatterStillReadsBack) {
  // The second input is not empty, but its single key is not written, so both cases must reach the
  // "{}" branch.
  for (const char* json : {R"({})", R"({"compartment":"c1"})"}) {
    std::string text = render_record(schemas(), M(json), "Text");
    EXPECT_EQ(text, "---\n{}\n---\n\nText");
    auto r = parse_record(schemas(), "history/X/Y.md", B(text));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->meta.is_object() && r->meta.empty());
    // An empty map has problems of its own if the schema demands fields; comparing with a direct
    // check shows that the trip through text adds or loses none.
    EXPECT_EQ(r->problems, check_front_matter(schemas(), FrontMatter::object()));
  }
}

// Writes each body, reads it back and renders it again. The body read back may differ from the
// input by one leading line feed, but after that first trip it no longer changes.
TEST(RenderRecord, Body) {
  struct Case {
    std::string body;
    std::string tail;       // what follows the closing fence line
    std::string read_back;  // the body the written file reads back as
  };
  // The "\r\n" row gains a line feed, because only "\n" counts as an existing blank line. In the
  // last row the "---" inside the body must not be taken for a fence.
  const Case cases[] = {
      {"", "", ""},
      {"Text", "\nText", "\nText"},
      {"\nText", "\nText", "\nText"},
      {"\r\nText\r\n", "\n\r\nText\r\n", "\n\r\nText\r\n"},
      {"A\n---\nB", "\nA\n---\nB", "\nA\n---\nB"},
  };
  FrontMatter meta = M(R"({"id":"X","area":"people"})");
  for (const Case& c : cases) {
    std::string text = render_record(schemas(), meta, c.body);
    EXPECT_EQ(text, "---\nid: X\narea: people\n---\n" + c.tail);
    auto r = parse_record(schemas(), "records/people/X.md", B(text));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, c.read_back);
    EXPECT_EQ(render_record(schemas(), r->meta, r->body), text);
  }
}

// Uses the two extremes, the largest unsigned value and the smallest signed one, to show that such
// an integer surfaces as a reported YAML error and not as altered data.
TEST(RenderRecord, UnreadableIntegersBecomeProblems) {
  for (const FieldValue& big : {FieldValue(std::uint64_t{18446744073709551615u}),
                                FieldValue(std::numeric_limits<std::int64_t>::min())}) {
    FrontMatter meta = M(R"({"id":"X","area":"people","nested":{"list":[1]}})");
    // Placed inside a list inside a map, so the tag must also come out of the recursive calls, not
    // just at the top level.
    meta["nested"]["list"].push_back(big);
    std::string text = render_record(schemas(), meta, "");
    auto r = parse_record(schemas(), "records/people/X.md", B(text));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->problems.size(), 1u) << text;
    EXPECT_THAT(r->problems[0], StartsWith("YAML error: "));
    EXPECT_THAT(r->problems[0], HasSubstr("number-too-large"));
  }
}

TEST(RenderRecord, InvalidUtf8InAValueBecomesAProblem) {
  FrontMatter meta = M(R"({"id":"X","area":"people"})");
  // The literal is split so that "b" does not join the hex escape. The writer copies the 0xFF byte
  // through inside double quotes, and the reader is the one that reports it.
  meta["title"] = std::string("a\xFF" "b");
  auto r = parse_record(schemas(), "records/people/X.md", B(render_record(schemas(), meta, "")));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->problems, std::vector<std::string>{"not valid UTF-8"});
}

// Generated values for the round trip: the pieces are the texts that tempt a
// YAML reader to read something other than the string.
class ValueGenerator {
 public:
  // The seed fixes the engine's sequence. The distribution's algorithm is left to the standard
  // library, so another library may draw different values from the same seed.
  explicit ValueGenerator(unsigned seed) : rng_(seed) {}

  std::string text() {
    // Each piece is valid UTF-8, so joined texts are too and the invalid-byte path is not
    // exercised here. U+D7FF and U+E000 are the neighbours of the surrogate gap, where an
    // off-by-one in the printable ranges would show.
    static const std::string pieces[] = {
        "yes", "No", "on", "OFF", "true", "null", "Null", "~", "12", "-3", "+5", "0x1F", "0b1", "017", "1_0",
        "1.5", ".5", "1e5", "1:30", ".inf", ".nan", "=", "<<", "!", "&", "*", "-", "- ", "#", " #", ":", ": ",
        ",", "?", "[", "]", "{", "}", "|", ">", "'", "''", "\"", "\\", "%", "@", "`", "---", "...", " ", "  ", "\n",
        "\r", "\r\n", "\t", std::string("\0", 1), "\x01", "\x1B", "\x7F", "\xC2\x80", "\xC2\x85",
        "\xC2\xA0", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xEF\xBB\xBF", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xEF\xBF\xBD",
        "\xED\x9F\xBF", "\xEE\x80\x80", "é", "ђ", "😀", "a", "b", "Boiler", "it's", "2025-03-14", "P3M", "x",
    };
    constexpr std::size_t n = sizeof pieces / sizeof pieces[0];
    std::string out;
    // Zero pieces gives the empty string. Joining makes cases no single piece holds: "-" and "12"
    // form a negative number, "a" and " #" the start of a comment.
    int count = pick(0, 4);
    for (int i = 0; i < count; ++i) {
      out += pieces[static_cast<std::size_t>(pick(0, static_cast<int>(n) - 1))];
    }
    return out;
  }

  FieldValue value(int depth) {
    // Kinds 7 and 8, the list and the map, can be drawn only while depth remains, which ends the
    // recursion: from depth 3 at most three containers nest. Text has two of the numbers and so
    // twice the weight.
    int kind = pick(0, depth > 0 ? 8 : 6);
    switch (kind) {
      case 0: return nullptr;
      case 1: return pick(0, 1) == 1;
      case 2: {
        static const std::int64_t ints[] = {0, 1, -1, 42, -7, 9223372036854775807, -9223372036854775807};
        // The bounds here and for the floats below are written by hand and must match the arrays:
        // seven integers give 0 to 6, thirteen floats give 0 to 12. A new entry is not drawn until
        // its bound is raised.
        return ints[pick(0, 6)];
      }
      case 3: {
        static const double floats[] = {0.5, 2.0, -0.0, 0.0, 1e21, 1e16, 1e-5, 1.5e-7, 123456.789, DBL_MAX,
                                        5e-324, -2.5e-3, 0.1 + 0.2};
        return floats[pick(0, 12)];
      }
      // The largest unsigned value that is still written without the tag; one more would read back
      // as a YAML error and fail the round trip.
      case 4: return std::uint64_t{9223372036854775807u};
      case 5:
      case 6: return text();
      case 7: {
        FieldValue list = FieldValue::array();
        for (int i = pick(0, 3); i > 0; --i) list.push_back(value(depth - 1));
        return list;
      }
      default: {
        FieldValue map = FieldValue::object();
        // A repeated key overwrites the earlier entry, so the map may end up with fewer entries
        // than were drawn.
        for (int i = pick(0, 3); i > 0; --i) map[text()] = value(depth - 1);
        return map;
      }
    }
  }

  // Both ends are included, so an index into n elements needs n - 1 as its upper bound.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

 private:
  std::mt19937 rng_;
};

// Names the keys that rendering treats specially: "compartment" is dropped, and the listed ones
// move to the front. Either would break the plain comparison of input and result. A "type" could
// also bring in a type's own field order.
bool is_written_first(const std::string& key) {
  if (key == "compartment" || key == "type") return true;
  for (std::string_view k : FRONT_MATTER_KEY_ORDER) {
    if (k == key) return true;
  }
  return false;
}

// Looks for any value or key that changes on its way through text, over 3000 random maps. The
// ASSERT forms stop at the first bad round, and the message prints the rendered text needed to
// reproduce it.
TEST(RenderRecord, GeneratedValuesReadBackTheSame) {
  ValueGenerator gen(20260131);
  for (int round = 0; round < 3000; ++round) {
    FrontMatter meta = FrontMatter::object();
    for (int i = gen.pick(1, 5); i > 0; --i) {
      std::string key = gen.text();
      // A skipped key still uses up its turn, so a round may store fewer keys than were drawn.
      if (is_written_first(key)) continue;
      meta[key] = gen.value(3);
    }
    std::string text = render_record(schemas(), meta, "Body");
    auto r = parse_record(schemas(), "history/X/20260131T120000Z.md", B(text));
    ASSERT_TRUE(r);
    // Random maps are not valid records, so an empty problem list cannot be expected; the list
    // must instead equal that of the original map.
    ASSERT_EQ(r->problems, check_front_matter(schemas(), meta)) << text;
    ASSERT_EQ(r->meta, meta) << text << "\nread back: " << r->meta.dump();
    ASSERT_EQ(r->body, "\nBody");
    ASSERT_EQ(render_record(schemas(), r->meta, r->body), text);
  }
}

TEST(RenderRecord, QuotedScalarsReadBackAsStrings) {
  // Every row of the quoting table, as a value and as a key.
  const char* const texts[] = {"Boiler", "yes", "No", "null", "~", "12", "1.5", "0x1F", "1:30", ".inf", "=", "",
                               " x", "x ", "---x", "...x", "a: b", "a,b", "[x]", "#x", "x #y", "- x", "-", "it's",
                               "'x'", "line one\nline two", "a\tb", "\x7F", "x:y", "<<", "&a", "*a", "!x", "%x",
                               "\xC2\xA0", "\xEF\xBB\xBF", "\xC2\x85 x", "''a", "a: b''c''d", "''", "'''", "a''"};
  for (const char* t : texts) {
    FrontMatter meta = FrontMatter::object();
    meta["v"] = t;
    // Using the same text as a key checks write_scalar in key position too, where an unquoted ":"
    // or "#" would damage the line's structure instead of just its value.
    meta[t] = "k";
    auto r = parse_record(schemas(), "history/X/Y.md", B(render_record(schemas(), meta, "")));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->problems, check_front_matter(schemas(), meta)) << t;
    EXPECT_EQ(r->meta, meta) << t;
  }
}

// A valid sample record of each type, keys deliberately out of order.
std::vector<FrontMatter> sample_records() {
  // The rows follow the order of kRecordTypes. AccountLayout picks the account by index 5, so
  // inserting a row before it would change what that test renders.
  const char* own[] = {
      R"({"type":"note","statement":"fact","area":"myself"})",
      R"({"decided":"2024-05","reversible":true,"type":"decision","statement":"decision","area":"projects"})",
      R"({"applies_when":["death","decline"],"action":"notify","stated":"2025-02-03","legal_documents":["01BX5ZZKBKACTAV9WEVGEMMVRZ"],"type":"wish","statement":"decision","area":"wishes"})",
      R"({"relationship":"sister","type":"person","statement":"fact","area":"people"})",
      R"({"status":"active","type":"project","statement":"fact","area":"projects"})",
      R"({"mfa":["totp","fido2"],"recovery_method":"paper codes in the safe","credential_location":"password manager","provider":"Bank","type":"account","statement":"fact","area":"accounts"})",
      R"({"expires":null,"depends_on":[],"identifier":"example.org","provider":"Registrar","kind":"domain","type":"infrastructure","statement":"fact","area":"infrastructure"})",
      R"({"expires":"2031-04-30","issued":"unknown","physical_location":"drawer: top","kind":"identity","type":"document","statement":"fact","area":"documents"})",
      R"({"procedure":null,"consequence":"a fine","last_done":null,"lead_time":"P1M","recurrence":"P1Y","due":"2026-04-30","type":"obligation","statement":"fact","area":"obligations"})",
      R"({"destructive":false,"estimated_minutes":15,"kind":"routine","type":"procedure","statement":"fact","area":"procedures"})",
      R"({"section":"comforts","type":"about-me","statement":"fact","area":"myself"})",
      R"({"end_date":null,"date":"1998","type":"event","statement":"historical","area":"legacy"})",
  };
  std::vector<FrontMatter> out;
  for (const char* json : own) {
    FrontMatter meta = FrontMatter::parse(json);
    FrontMatter common = FrontMatter::parse(R"({
      "files":["01BX5ZZKBKACTAV9WEVGEMMVRZ"],"links":[{"id":"01BX5ZZKBKACTAV9WEVGEMMVRZ","rel":"see also"}],
      "tags":["yes","2025","a b"],"language":"en","important":true,"do_not_touch_note":"ask first: really",
      "do_not_touch":true,"supersedes":null,"superseded_by":null,"valid_until":null,"valid_from":"unknown",
      "review_interval":"P1Y","last_verified":null,"created":"2025-01-02","title":"Sample: ‘one’ #1",
      "id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","schema_version":1,"compartment":"c2"})");
    // The shared fields are appended after the type's own and stand in reverse of the written
    // order, so both groups have to be rearranged. `type`, `statement` and `area` come from the
    // rows above.
    for (auto it = common.begin(); it != common.end(); ++it) meta[it.key()] = it.value();
    out.push_back(std::move(meta));
  }
  return out;
}

TEST(RenderRecord, EveryTypeIsByteStable) {
  // Taken by value because "compartment" is erased from the copy further down.
  for (FrontMatter meta : sample_records()) {
    const std::string type = meta["type"];
    SCOPED_TRACE(type);
    // Makes sure the sample itself is valid first, so a problem found after the round trip must
    // come from writing or reading.
    ASSERT_THAT(check_front_matter(schemas(), meta), IsEmpty());
    std::string path = "records/" + meta["area"].get<std::string>() + "/01ARZ3NDEKTSV4RRFFQ69G5FAV.md";
    std::string text = render_record(schemas(), meta, "# Notes\n\nSome text.\n");
    auto r = parse_record(schemas(), path, B(text));
    ASSERT_TRUE(r);
    EXPECT_THAT(r->problems, IsEmpty()) << text;
    meta.erase("compartment");
    // The size check matters for the loop after it: operator[] creates a missing key as null, so a
    // lost field whose expected value is null would still compare equal there.
    EXPECT_EQ(r->meta.size(), meta.size());
    for (auto it = meta.begin(); it != meta.end(); ++it) EXPECT_EQ(r->meta[it.key()], it.value()) << it.key();
    EXPECT_EQ(render_record(schemas(), r->meta, r->body), text);
    // Common keys, then the type's own fields in schema order, then the rest.
    std::vector<std::string> keys;
    // The value comparison above looks fields up by key and says nothing about order; collecting
    // the keys in stored order checks the layout itself.
    for (auto it = r->meta.begin(); it != r->meta.end(); ++it) keys.push_back(it.key());
    std::vector<std::string> want;
    for (std::string_view k : FRONT_MATTER_KEY_ORDER) want.emplace_back(k);
    for (const std::string& k : type_only_fields(schemas(), type)) {
      if (meta.contains(k)) want.push_back(k);
    }
    EXPECT_EQ(keys, want);
  }
}

// Spells out one complete file, so a change in order, spacing or quoting shows up as a text
// difference. The tags show the quoting rule side by side: 'yes' and '2025' would turn into other
// types, a b would not.
TEST(RenderRecord, AccountLayout) {
  FrontMatter meta = sample_records()[5];
  // Belongs neither to the common keys nor to the account type, so it must come last, after "mfa".
  meta["zeta"] = "extra";
  EXPECT_EQ(render_record(schemas(), meta, "Text"),
            "---\n"
            "schema_version: 1\n"
            "id: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n"
            "type: account\n"
            "statement: fact\n"
            "area: accounts\n"
            "title: 'Sample: ‘one’ #1'\n"
            "created: 2025-01-02\n"
            "last_verified: null\n"
            "review_interval: P1Y\n"
            "valid_from: unknown\n"
            "valid_until: null\n"
            "superseded_by: null\n"
            "supersedes: null\n"
            "do_not_touch: true\n"
            "do_not_touch_note: 'ask first: really'\n"
            "important: true\n"
            "language: en\n"
            "tags: ['yes', '2025', a b]\n"
            "links: [{id: 01BX5ZZKBKACTAV9WEVGEMMVRZ, rel: see also}]\n"
            "files: [01BX5ZZKBKACTAV9WEVGEMMVRZ]\n"
            "provider: Bank\n"
            "credential_location: password manager\n"
            "recovery_method: paper codes in the safe\n"
            "mfa: [totp, fido2]\n"
            "zeta: extra\n"
            "---\n"
            "\n"
            "Text");
}

// Compares whole texts, so a changed byte anywhere outside the date line fails the case. nullopt
// rows cover texts with no front matter as well as those whose front matter has no matching line.
TEST(SetLastVerified, RewritesOnlyTheFirstLine) {
  const Day day{std::chrono::year{2026}, std::chrono::month{5}, std::chrono::day{1}};
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> want;
  };
  // The line-end rows check that CR LF and a lone CR survive the rewrite. The near misses, an
  // indented key, a longer key and one inside a flow map, check that a match must begin at column
  // 0.
  const Case cases[] = {
      {"comment goes with the line", "---\nid: X\nlast_verified: 2020-01-01  # old\ntitle: T\n---\nBody",
       "---\nid: X\nlast_verified: 2026-05-01\ntitle: T\n---\nBody"},
      {"null value", "---\nlast_verified: null\n---\n", "---\nlast_verified: 2026-05-01\n---\n"},
      {"empty value at the fence", "---\nlast_verified:\n---\n", "---\nlast_verified: 2026-05-01\n---\n"},
      {"first of two", "---\nlast_verified: a\nlast_verified: b\n---\n",
       "---\nlast_verified: 2026-05-01\nlast_verified: b\n---\n"},
      {"CR LF kept", "---\r\nid: X\r\nlast_verified: null\r\ntitle: T\r\n---\r\nA\r\n",
       "---\r\nid: X\r\nlast_verified: 2026-05-01\r\ntitle: T\r\n---\r\nA\r\n"},
      {"last line before a CR LF fence", "---\r\nlast_verified: x\r\n---\r\n",
       "---\r\nlast_verified: 2026-05-01\r\n---\r\n"},
      {"lone CR line ends", "---\na: 1\rlast_verified: x\rb: 2\n---\n",
       "---\na: 1\rlast_verified: 2026-05-01\rb: 2\n---\n"},
      {"body line never touched", "---\nid: X\n---\nlast_verified: 2020-01-01\n", std::nullopt},
      {"indented is no match", "---\n  last_verified: 2020-01-01\n---\n", std::nullopt},
      {"key prefix is no match", "---\nxlast_verified: 1\n---\n", std::nullopt},
      {"no space needed after the colon", "---\nlast_verified:2020\n---\n", "---\nlast_verified: 2026-05-01\n---\n"},
      {"byte order mark: no front matter", "\xEF\xBB\xBF---\nlast_verified: null\n---\n", std::nullopt},
      {"no front matter", "last_verified: null\n", std::nullopt},
      {"in a flow value is no match", "---\nx: {last_verified: 1}\n---\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(set_last_verified(c.text, day), c.want) << c.name;
}

}  // namespace
}  // namespace quen::records
