/*
 * Pins down how record files are read, from the shape of a path to the order of the problems.
 * Tests hand parse_record or one of its helpers a path or text held in memory and compare what
 * comes back; the broader ones walk a table whose rows hold an input and its expected result.
 * Several compute the expected schema messages with check_front_matter, so that they test the
 * order and not the wording. One test reads the example out of the documentation page and so needs
 * the source tree on disk.
 */
#include "core/records/record.h"

#include <fstream>
#include <iterator>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/records/schema.h"

namespace quen::records {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Only a view: a temporary string may be passed within one call, since it lives until the call is
// done and parse_record copies the body out of a span, but the result must not be kept longer than
// the text.
std::span<const std::uint8_t> B(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Built on first use and then shared by the tests, which can only read it.
const SchemaSet& schemas() {
  static const SchemaSet set = build_schema_set();
  return set;
}

// kId is also the file name in kPath, so a record with this id raises no file-name problem there,
// while kOtherId raises one.
constexpr const char* kId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
constexpr const char* kOtherId = "01BX5ZZKBKACTAV9WEVGEMMVRZ";
constexpr const char* kPath = "records/people/01ARZ3NDEKTSV4RRFFQ69G5FAV.md";

// The lines of a complete, valid person record (LF ends, no fences).
std::string person_lines(std::string_view id = kId, std::string_view area = "people") {
  // The defaults agree with kPath; another id or another area adds one path problem each. The last
  // line has no line feed, so the caller writes it before the closing fence or before further
  // fields.
  return "schema_version: 1\nid: " + std::string(id) +
         "\ntype: person\nstatement: fact\narea: " + std::string(area) +
         "\ntitle: Ana\ncreated: 2025-01-02\nlast_verified: null\nreview_interval: P1Y\n"
         "valid_from: unknown\nvalid_until: null\nsuperseded_by: null\ndo_not_touch: false\n"
         "relationship: sister";
}

// Expects LF line ends only: a CR LF already in the text would become CR CR LF.
std::string crlf(std::string_view lf_text) {
  std::string out;
  for (char c : lf_text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

TEST(RecordPath, OnlyRecordPathsAreRecords) {
  struct Case {
    const char* path;
    bool record;
  };
  // In ".md.md" the name left is ".md", while ".md" alone leaves none. Rows that end in a slash or
  // a line feed show that the whole path must match, not just a part of it.
  const Case cases[] = {
      {"records/people/X.md", true},
      {"history/01ABC/20260131T120000Z.md", true},
      {"records/people/.md.md", true},
      {"records/a/b/X.md", false},
      {"records/people/X.MD", false},
      {"records/people/X.txt", false},
      {"records/X.md", false},
      {"records//X.md", false},
      {"records/people/.md", false},
      {"Records/people/X.md", false},
      {"history/X.md", false},
      {"notes/X.md", false},
      {"app/settings.json", false},
      {"/records/people/X.md", false},
      {"records/people/X.md/", false},
      {"records/people/X.md\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // Faulty front matter still gives a record, so with the same bytes in each row the path alone
    // decides whether there is one.
    EXPECT_EQ(parse_record(schemas(), c.path, B("---\na: 1\n---\n")).has_value(), c.record) << c.path;
  }
}

// One row for Fixtures: the file given, then the record expected from it. The path is also the
// expected source.
struct ParseCase {
  const char* name;
  std::string path;
  std::string bytes;
  std::string id;
  std::string area;
  std::string body;
  // The problems after the schema messages; `unreadable` cases have only these.
  std::vector<std::string> problems;
  // Chooses the comparison: when true the problems must match exactly and meta must be empty,
  // otherwise the schema messages are expected ahead of the listed problems.
  bool unreadable = false;
  const char* meta_title = nullptr;  // when set, meta["title"] must equal it
};

std::vector<ParseCase> parse_cases() {
  // Rows built on fm change only line ends, the byte order mark or what follows the closing fence,
  // so the same id, area and title must come out of each.
  const std::string fm = person_lines();
  const std::string no_fm = "no YAML front matter (the file must start with a '---' line and close it with another)";
  const std::string not_map = "front matter is not a set of 'key: value' lines";
  // After the closing hyphens one line break at most is skipped: "\n---\n\nText" leaves "\nText",
  // and a lone CR counts as a break. In the list area row the message names the same area twice,
  // because a list is turned into text for the message but is not accepted as a string. Unreadable
  // rows keep as body what follows the fences if these were found, the whole text less one byte
  // order mark if they were not, and nothing if the text is not valid UTF-8.
  return {
      {"sound, CR LF fences", kPath, crlf("---\n" + fm + "\n---\nText"), kId, "people", "Text", {}, false, "Ana"},
      {"sound, LF, blank line kept in body", kPath, "---\n" + fm + "\n---\n\nText", kId, "people", "\nText", {},
       false, "Ana"},
      {"ends at the closing fence", kPath, "---\n" + fm + "\n---", kId, "people", "", {}, false, "Ana"},
      {"lone CR after closing fence", kPath, "---\n" + fm + "\n---\rText", kId, "people", "Text", {}, false, "Ana"},
      {"CR LF body line ends untouched", kPath, "---\n" + fm + "\n---\r\nA\r\nB\r\n", kId, "people", "A\r\nB\r\n",
       {}, false, "Ana"},
      {"byte order mark dropped", kPath, "\xEF\xBB\xBF---\n" + fm + "\n---\nText", kId, "people", "Text", {}, false,
       "Ana"},
      {"closing ---- begins the body", kPath, "---\n" + fm + "\n----\nText", kId, "people", "-\nText", {}, false,
       "Ana"},
      {"closing ---x begins the body", kPath, "---\n" + fm + "\n---x\nText", kId, "people", "x\nText", {}, false,
       "Ana"},
      {"first closing fence wins", kPath, "---\n" + fm + "\n---\nA\n---\nB", kId, "people", "A\n---\nB", {}, false,
       "Ana"},
      {"id differs from file name, area from folder", kPath, "---\n" + person_lines(kOtherId, "projects") + "\n---\n",
       kOtherId, "people", "",
       {std::string("file name must be the record id (") + kOtherId + ".md)",
        "declares area projects but is stored in records/people/"}},
      {"no id, no area", kPath, "---\ntitle: T\n---\n", kId, "people", "",
       {"file name must be the record id (null.md)", "declares area null but is stored in records/people/"}},
      {"empty id is still a text", kPath, "---\nid: ''\narea: people\n---\n", "", "people", "",
       {"file name must be the record id (.md)"}},
      {"numeric area is not the folder text", "records/5/X.md", "---\nid: X\narea: 5\n---\n", "X", "5", "",
       {"declares area 5 but is stored in records/5/"}},
      {"list area", kPath, std::string("---\nid: ") + kId + "\narea: [people]\n---\n", kId, "people", "",
       {"declares area people but is stored in records/people/"}},
      {"history copy is not checked against its path", "history/01ABC/20260131T120000Z.md",
       "---\nid: 01XYZ\narea: projects\n---\nText", "01XYZ", "projects", "Text", {}},
      {"history copy without area", "history/01ABC/20260131T120000Z.md", "---\ntitle: T\n---\n",
       "20260131T120000Z", "null", "", {}},
      // Unreadable files: one problem, empty meta, id and area from the path.
      {"not valid UTF-8", kPath, "---\ntitle: \xC3\x28\n---\nText", kId, "people", "", {"not valid UTF-8"}, true},
      {"overlong UTF-8", kPath, "---\ntitle: \xC0\xAF\n---\n", kId, "people", "", {"not valid UTF-8"}, true},
      {"UTF-8 surrogate", kPath, "---\ntitle: \xED\xA0\x80\n---\n", kId, "people", "", {"not valid UTF-8"}, true},
      {"duplicate key", kPath, std::string("---\nid: ") + kOtherId + "\ntitle: A\ntitle: B\n---\nText", kId,
       "people", "Text", {"YAML error: duplicate key \"title\""}, true},
      {"duplicate key in a history copy", "history/01ABC/20260131T120000Z.md", "---\na: 1\na: 2\n---\n",
       "20260131T120000Z", "01ABC", "", {"YAML error: duplicate key \"a\""}, true},
      {"empty front matter", kPath, "---\n\n---\n", kId, "people", "", {not_map}, true},
      {"empty front matter, CR LF", kPath, "---\r\n\r\n---\r\nB", kId, "people", "B", {not_map}, true},
      {"comment-only front matter", kPath, "---\n# nothing\n---\nB", kId, "people", "B", {not_map}, true},
      {"scalar front matter", kPath, "---\nhello\n---\nB", kId, "people", "B", {not_map}, true},
      {"list front matter", kPath, "---\n- a\n- b\n---\n", kId, "people", "", {not_map}, true},
      {"fences directly adjacent", kPath, "---\n---\nText\n", kId, "people", "---\n---\nText\n", {no_fm}, true},
      {"no opening fence", kPath, "title: A\n---\n", kId, "people", "title: A\n---\n", {no_fm}, true},
      {"opening fence with trailing space", kPath, "--- \na: 1\n---\n", kId, "people", "--- \na: 1\n---\n", {no_fm},
       true},
      {"no closing fence", kPath, "---\na: 1\n", kId, "people", "---\na: 1\n", {no_fm}, true},
      {"indented closing fence", kPath, "---\na: 1\n ---\n", kId, "people", "---\na: 1\n ---\n", {no_fm}, true},
      {"only the opening line", kPath, "---\n", kId, "people", "---\n", {no_fm}, true},
      {"empty file", kPath, "", kId, "people", "", {no_fm}, true},
      {"two byte order marks: one is dropped", kPath, "\xEF\xBB\xBF\xEF\xBB\xBF---\na: 1\n---\n", kId, "people",
       "\xEF\xBB\xBF---\na: 1\n---\n", {no_fm}, true},
  };
}

TEST(ParseRecord, Fixtures) {
  for (const ParseCase& c : parse_cases()) {
    // Names the row in a failure message, since all rows run through the same lines.
    SCOPED_TRACE(c.name);
    auto r = parse_record(schemas(), c.path, B(c.bytes));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->id, c.id);
    EXPECT_EQ(r->area, c.area);
    EXPECT_EQ(r->source, c.path);
    EXPECT_EQ(r->body, c.body);
    // Holds for unreadable rows as well: the hash is of the complete input, with its byte order
    // mark or invalid bytes.
    EXPECT_EQ(r->sha256, record_sha256(B(c.bytes)));
    if (c.unreadable) {
      EXPECT_EQ(r->problems, c.problems);
      EXPECT_TRUE(r->meta.is_object());
      EXPECT_TRUE(r->meta.empty());
    } else {
      // The row lists only the path problems; the schema messages are worked out from the parsed
      // meta and put in front. Vectors compare element by element, so the order is tested too.
      std::vector<std::string> want = check_front_matter(schemas(), r->meta);
      want.insert(want.end(), c.problems.begin(), c.problems.end());
      EXPECT_EQ(r->problems, want);
    }
    // A null meta_title leaves the title unchecked. A missing title would read as "" here and fail
    // the comparison with "Ana".
    if (c.meta_title) {
      EXPECT_EQ(r->meta.value("title", ""), c.meta_title);
    }
  }
}

TEST(ParseRecord, SoundPersonHasNoProblemsAndKeepsKeyOrder) {
  auto r = parse_record(schemas(), kPath, B("---\n" + person_lines() + "\n---\n\nText\n"));
  ASSERT_TRUE(r);
  EXPECT_THAT(r->problems, IsEmpty());
  std::vector<std::string> keys;
  // Walks the keys in their stored order. If they were sorted, "area" would come first and
  // "valid_until" last, so the two checks below tell the difference.
  for (auto it = r->meta.begin(); it != r->meta.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys.front(), "schema_version");
  EXPECT_EQ(keys.back(), "relationship");
  // The values keep their YAML types: a number, a null and a boolean, not their texts.
  EXPECT_EQ(r->meta["schema_version"], 1);
  EXPECT_TRUE(r->meta["last_verified"].is_null());
  EXPECT_EQ(r->meta["do_not_touch"], false);
}

TEST(ParseRecord, ByteOrderMarkCountsInTheHashOnly) {
  std::string plain = "---\n" + person_lines() + "\n---\nText";
  // The mark is three bytes in front of an otherwise equal file. Everything but the hash must come
  // out the same.
  std::string marked = "\xEF\xBB\xBF" + plain;
  auto a = parse_record(schemas(), kPath, B(plain));
  auto b = parse_record(schemas(), kPath, B(marked));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->meta, b->meta);
  EXPECT_EQ(a->body, b->body);
  EXPECT_EQ(a->problems, b->problems);
  EXPECT_NE(a->sha256, b->sha256);
  EXPECT_EQ(b->sha256, record_sha256(B(marked)));
}

TEST(ParseRecord, HashIsLowerCaseHexOfTheStoredBytes) {
  // SHA-256 of "abc".
  EXPECT_EQ(record_sha256(B("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The byte FF cannot occur in UTF-8, so this file is unreadable, and its record must still carry
  // the hash of that byte.
  auto r = parse_record(schemas(), kPath, B("\xFF"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->sha256, "a8100ae6aa1940d0b663bb31cd466142ebbdbd5187131b92d93818987832eb89");
}

TEST(ParseRecord, YamlSyntaxErrorIsOneProblemOnOneLine) {
  // Both the list and the map are left open, which is a syntax error. The split looks for fences
  // and knows nothing of YAML, so the body after them is still found.
  auto r = parse_record(schemas(), kPath, B("---\ntitle: [a,\n  b\nother: {\n\n---\nBody"));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->problems.size(), 1u);
  const std::string& p = r->problems[0];
  EXPECT_THAT(p, StartsWith("YAML error: "));
  // The loader's own wording is left open. What is tested is the collapsing: no line break or tab,
  // no double space, no space at the end and some text after the prefix.
  EXPECT_EQ(p.find_first_of("\r\n\t"), std::string::npos) << p;
  EXPECT_EQ(p.find("  "), std::string::npos) << p;
  EXPECT_NE(p.back(), ' ');
  EXPECT_GT(p.size(), std::string("YAML error: ").size());
  EXPECT_EQ(r->body, "Body");
  EXPECT_TRUE(r->meta.empty());
}

TEST(ParseRecord, LargeFrontMatterIsStillFrontMatter) {
  // Far beyond any regular-expression match limit: the split must not give up.
  std::string text = "---\n" + person_lines() + "\nzz_notes: [";
  // Six characters a turn make a single line of about 1.2 million characters. With the closing
  // "end" the list has 200001 entries.
  for (int i = 0; i < 200000; ++i) text += "word, ";
  text += "end]\n---\nBody";
  auto r = parse_record(schemas(), kPath, B(text));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "Body");
  ASSERT_TRUE(r->meta.contains("zz_notes"));
  EXPECT_EQ(r->meta["zz_notes"].size(), 200001u);
  // Other problems may be reported for the added field; only the message for missing front matter
  // must not appear.
  for (const std::string& p : r->problems) EXPECT_THAT(p, ::testing::Not(StartsWith("no YAML")));
}

TEST(ParseRecord, ProblemOrderIsSchemaThenFileNameThenArea) {
  // An empty title is a schema message; the path problems follow it unsorted.
  std::string lines = person_lines(kOtherId, "projects");
  // Ten is the length of "title: Ana", so exactly that text is replaced and its line feed stays.
  lines.replace(lines.find("title: Ana"), 10, "title: ''");
  auto r = parse_record(schemas(), kPath, B("---\n" + lines + "\n---\n"));
  ASSERT_TRUE(r);
  // The expected list is put together in the order read_record uses: schema messages, then file
  // name, then area.
  std::vector<std::string> want = check_front_matter(schemas(), r->meta);
  want.push_back(std::string("file name must be the record id (") + kOtherId + ".md)");
  want.push_back("declares area projects but is stored in records/people/");
  EXPECT_EQ(r->problems, want);
}

TEST(ParseRecord, RealSchemaMessagesComeFirst) {
  std::string lines = person_lines(kOtherId, "projects");
  // The replacement brings in a second line, so two schema messages are expected: one for the
  // empty title and one for the unknown field.
  lines.replace(lines.find("title: Ana"), 10, "title: ''\nzeta: 1");
  auto r = parse_record(schemas(), kPath, B("---\n" + lines + "\n---\n"));
  ASSERT_TRUE(r);
  // Spelled out in full, unlike in the test above, so a change in the wording or order of these
  // messages shows here.
  EXPECT_THAT(r->problems,
              ElementsAre("title: must not be empty",
                          "unknown field(s): zeta (secrets never belong in records; see docs/data-format.md)",
                          std::string("file name must be the record id (") + kOtherId + ".md)",
                          "declares area projects but is stored in records/people/"));
}

TEST(ParseRecord, TheFormatPagesExampleIsSound) {
  // QUEN_SOURCE_DIR has to be defined by the build. If the page cannot be opened the text is
  // empty, and the assertion on start below fails.
  std::ifstream in(std::string(QUEN_SOURCE_DIR) + "/docs/data-format.md");
  std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = page.find("```\n---\n");
  ASSERT_NE(start, std::string::npos);
  // Skips the three backquotes and their line feed, so the example begins with its opening fence;
  // the next search then finds the closing backquotes and not these.
  start += 4;
  std::size_t end = page.find("```", start);
  std::string example = page.substr(start, end - start);
  // The name in this path has to be the id used in the page's example, and its folder the
  // example's area, or a path problem would be reported.
  auto r = parse_record(schemas(), "records/people/01JH8Z3Q4K7M2N5P6R8S9T0V1W.md", B(example));
  ASSERT_TRUE(r);
  EXPECT_THAT(r->problems, IsEmpty());
  EXPECT_EQ(r->meta["relationship"], "sister");
}

TEST(SplitFrontMatter, Groups) {
  struct Case {
    const char* text;
    bool match;
    const char* front;
    const char* body;
  };
  // Only one CR goes with a line feed: "a\r\r\n---" leaves "a\r" as front matter. After the
  // closing fence "\r\r\n" loses its first CR alone, because the next character is not a line
  // feed. In "---\n\r\n---" the CR at 4 belongs to the break at 5, so the front matter is empty.
  // Fences directly adjacent do not match, and neither does a text with CR line ends only.
  const Case cases[] = {
      {"---\na\n---\nb", true, "a", "b"},
      {"---\r\na\r\n---\r\nb", true, "a", "b"},
      {"---\na\r\n---\nb", true, "a", "b"},
      {"---\na\r\r\n---\nb", true, "a\r", "b"},
      {"---\na\n---\n\nb", true, "a", "\nb"},
      {"---\na\n---\r\r\nb", true, "a", "\r\nb"},
      {"---\na\n---\n\r\nb", true, "a", "\r\nb"},
      {"---\n\n---\n", true, "", ""},
      {"---\r\n\r\n---", true, "", ""},
      {"---\n\r\n---", true, "", ""},
      {"---\na\nb\n---", true, "a\nb", ""},
      {"---\n---\n", false, "", ""},
      {"---\r\n---\r\n", false, "", ""},
      {"---\n", false, "", ""},
      {"--\na\n---\n", false, "", ""},
      {" ---\na\n---\n", false, "", ""},
      {"---\ra\r---\r", false, "", ""},
  };
  for (const Case& c : cases) {
    auto s = split_front_matter(c.text);
    ASSERT_EQ(s.has_value(), c.match) << c.text;
    // Where no match is expected there are no parts to compare.
    if (!s) continue;
    EXPECT_EQ(s->front_matter, c.front) << c.text;
    EXPECT_EQ(s->body, c.body) << c.text;
  }
}

TEST(UnreadableRecord, TakesItsFieldsFromThePath) {
  // The parts are views into the literal, which lives as long as the program, so they are still
  // good when the record is built.
  auto parts = record_path_parts("history/01ABC/20260131T120000Z.md");
  ASSERT_TRUE(parts);
  Record r = unreadable_record(*parts, "body", "problem", "abc");
  EXPECT_EQ(r.id, "20260131T120000Z");
  // The folder is the area here even for a history path, because there is no front matter to take
  // it from.
  EXPECT_EQ(r.area, "01ABC");
  EXPECT_EQ(r.source, "history/01ABC/20260131T120000Z.md");
  EXPECT_TRUE(r.meta.is_object() && r.meta.empty());
  EXPECT_EQ(r.body, "body");
  EXPECT_THAT(r.problems, ElementsAre("problem"));
  EXPECT_EQ(r.sha256, "abc");
}

// Read from shared bytes, a body is a view into them that keeps them alive;
// from plain bytes it is a copy. Either way the body and the problems are
// those of the plain reading, for good files and for unreadable ones.
TEST(ParseRecord, SharedBytesGiveTheSameRecordWithItsBodyAView) {
  const std::string good = "---\n" + person_lines() + "\n---\nText of the body\n";
  // These cover each outcome for a good path: a sound file, the same with a byte order mark, no
  // fences, a YAML error, front matter that is a list, and invalid UTF-8.
  const std::string texts[] = {good, "\xEF\xBB\xBF" + good, "no front matter", "---\n: [\n---\nbody", "---\n- a\n---\nb",
                               "\xFF bad"};
  for (const std::string& text : texts) {
    auto shared = std::make_shared<const base::SecureBytes>(base::secure_copy(text));
    auto viewed = parse_record(schemas(), kPath, shared);
    auto copied = parse_record(schemas(), kPath, B(text));
    ASSERT_TRUE(viewed && copied) << text;
    EXPECT_EQ(viewed->body, copied->body.view()) << text;
    EXPECT_EQ(viewed->problems, copied->problems) << text;
    EXPECT_EQ(viewed->meta, copied->meta) << text;
    EXPECT_EQ(viewed->sha256, copied->sha256) << text;
    const auto* first = reinterpret_cast<const char*>(shared->data());
    // The file with invalid UTF-8 has an empty body, which does not point into the shared bytes,
    // so the range checks do not apply to it.
    if (!viewed->body.empty()) {
      // The viewed body must lie wholly inside the shared bytes, the copied one must start outside
      // them.
      EXPECT_TRUE(viewed->body.data() >= first && viewed->body.data() + viewed->body.size() <= first + shared->size());
      EXPECT_FALSE(copied->body.data() >= first && copied->body.data() < first + shared->size());
    }
  }
  auto shared = std::make_shared<const base::SecureBytes>(base::secure_copy(good));
  auto record = parse_record(schemas(), kPath, shared);
  ASSERT_TRUE(record);
  // A weak_ptr watches the bytes without holding them, so expired() tells when the last holder has
  // let go.
  std::weak_ptr<const base::SecureBytes> watched = shared;
  shared.reset();
  EXPECT_FALSE(watched.expired());  // the body holds the bytes
  EXPECT_EQ(record->body, "Text of the body\n");
  // The copy shares the bytes with the record, and the move hands the record's share to moved, so
  // two holders remain.
  Record copy = clone_record(*record);
  Record moved = std::move(*record);
  EXPECT_TRUE(record->body.empty());
  // An empty body still points somewhere, as an empty std::string does.
  EXPECT_NE(record->body.data(), nullptr);
  EXPECT_NE(RecordBody().data(), nullptr);
  EXPECT_NE(RecordBody(std::string_view()).data(), nullptr);
  // shared was reset above, so this passes a null owner with a null view, and the body must still
  // point at an empty text.
  EXPECT_NE(RecordBody(shared, std::string_view()).data(), nullptr);
  // Drops the share held by moved; copy is now the last holder and its text must still be
  // readable.
  moved = Record();
  EXPECT_FALSE(watched.expired());
  EXPECT_EQ(copy.body, "Text of the body\n");
  // The new text brings its own bytes, and assigning it releases the last share of the old ones.
  copy.body = "own text";
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(copy.body, "own text");
}

TEST(CloneRecord, IsIndependent) {
  // The tags line is added to have a nested value in meta: a copy that shared it would show the
  // change made below in both records.
  auto r = parse_record(schemas(), kPath, B("---\n" + person_lines() + "\ntags: [a]\n---\nText"));
  ASSERT_TRUE(r);
  Record copy = clone_record(*r);
  copy.meta["tags"].push_back("b");
  // Up to here both bodies share the same bytes. The longer text is built apart and replaces the
  // copy's share, so the first record's bytes are not written to.
  copy.body = std::string(copy.body) + "more";
  copy.problems.push_back("x");
  EXPECT_EQ(r->meta["tags"].size(), 1u);
  EXPECT_EQ(r->body, "Text");
  EXPECT_EQ(copy.id, r->id);
  EXPECT_EQ(copy.sha256, r->sha256);
  EXPECT_EQ(copy.source, r->source);
  EXPECT_EQ(copy.area, r->area);
}

}  // namespace
}  // namespace quen::records
