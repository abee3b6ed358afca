#include "core/records/yaml_loader.h"
#include "core/base/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quen::records {
namespace {

// The same kinds, numbers, texts and key order in both values.
bool same(const FieldValue& a, const FieldValue& b) {
  return test_support::same_value(a, b, [](const FieldValue& v) { return json_text(v); });
}

TEST(PlainYamlLines, TakesWhatThisSystemWritesAndAgreesWithTheEventParser) {
  struct Case {
    std::string yaml;
    std::string expected;  // json_text of the value
  };
  const std::vector<Case> cases = {
      {"schema_version: 1\nid: 01J0000000000000000000000A\ntitle: 'Record number 5: details'\nvalid_from: '2020'\n"
       "last_verified: null\ndo_not_touch: false\ntags: [home, tag5]",
       R"({"schema_version":1,"id":"01J0000000000000000000000A","title":"Record number 5: details",)"
       R"("valid_from":"2020","last_verified":null,"do_not_touch":false,"tags":["home","tag5"]})"},
      {"a: Taxes, 2024", R"({"a":"Taxes, 2024"})"},
      {"a: don't", R"({"a":"don't"})"},
      {"a: 'it''s'", R"({"a":"it's"})"},
      {"a: ' padded '", R"({"a":" padded "})"},
      {"a: b  c", R"({"a":"b  c"})"},
      {"a: http://x.y/z?q=1", R"({"a":"http://x.y/z?q=1"})"},
      {"a: 12:30", R"({"a":"12:30"})"},
      {"a: [x, 'y z', 3, '']", R"({"a":["x","y z",3,""]})"},
      {"a: []", R"({"a":[]})"},
      {"a: -5\nb: -x\nc: .5\nd: 0x1F\ne: 1_000\nf: ~", R"({"a":-5,"b":"-x","c":0.5,"d":31,"e":1000,"f":null})"},
      {"a: 1e400\nb: 99999999999999999999", R"({"a":"1e400","b":"99999999999999999999"})"},
      {"yes: no\n1: 2\na.b-c: d", R"({"true":false,"1":2,"a.b-c":"d"})"},
      {"a: \xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80", "{\"a\":\"\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80\"}"},
      {"a: \"q\"", R"({"a":"q"})"},
      {"a: \"\"", R"({"a":""})"},
      {"title: \"Taxes.\\n\\nNext year\"\nb: 1", R"({"title":"Taxes.\n\nNext year","b":1})"},
      {"a: \"tab\\there, \\\"quoted\\\" \\\\ # not a comment: [x]\"",
       R"({"a":"tab\there, \"quoted\" \\ # not a comment: [x]"})"},
      {"a: \"1\"\nb: \"null\"", R"({"a":"1","b":"null"})"},
      {"a: [\"x, y\", \"z\\n\", w]", R"({"a":["x, y","z\n","w"]})"},
  };
  for (const Case& c : cases) {
    auto plain = load_plain_yaml_lines(c.yaml);
    ASSERT_TRUE(plain.has_value()) << c.yaml;
    EXPECT_EQ(json_text(*plain), c.expected) << c.yaml;
    auto events = load_yaml_events(c.yaml);
    ASSERT_TRUE(events.has_value()) << c.yaml;
    EXPECT_TRUE(same(*plain, *events)) << c.yaml;
  }
}

TEST(PlainYamlLines, LeavesEverythingElseToTheEventParser) {
  // Each of these is either an error or means something the plain reader does
  // not decide; the whole text then goes to the event parser.
  const std::vector<std::string> cases = {
      "",
      "a: 1\n",                // a blank last line
      "a: 1\n\nb: 2",          // a blank line
      "a: 1\r\nb: 2",          // a carriage return
      "a: 1 # note",           // a comment
      "# note\na: 1",          // a comment line
      "a: 1\na: 2",            // a repeated key
      "a: yes\ntrue: 1\nyes: 2",  // keys repeated once resolved
      "a:  1",                 // two spaces
      "a: 1 ",                 // a trailing space
      "a:",                    // no value
      "a: b: c",               // a map in a value
      "a: b:",                 // likewise
      "a: &x 1",               // an anchor
      "a: *x",                 // an alias
      "a: !!str 1",            // a tag
      "a: \"\\x41\"",          // an escape left to the parser
      "a: \"\\u00e9\"",        // likewise
      "a: \"x\\\ny\"",         // an escaped line break
      "a: \"x\ny\"",           // a line break inside double quotes
      "a: \"open",             // an unclosed double quote
      "a: \"open\\\"",         // a closing quote escaped
      "a: \"x\" y",            // text after a double quote
      "a: 'open",              // an unclosed quote
      "a: 'x' y",              // text after a quote
      "a: [x,y]",              // a list without its spaces
      "a: [x ]",               // a space before the bracket
      "a: [x, [y]]",           // a nested list
      "a: {b: c}",             // a flow map
      "a: [x] y",              // text after a list
      "a: b]",                 // a bracket in a plain value
      "a: - b",                // a block list marker
      "a: |",                  // a block scalar
      "a: x\ty",               // a tab
      " a: 1",                 // indentation
      "-a: 1",                 // a key starting with '-'
      "---\na: 1",             // a document marker
      "%YAML 1.1\n---\na: 1",  // a directive
      "\xef\xbb\xbf" "a: 1",   // a byte-order mark
      "a: x\xc2\x85y",         // next line
      "a: x\xe2\x80\xa8y",     // line separator
      "a: x\xc2\x80y",         // a C1 control
      "a: x\xffy",             // not UTF-8
      std::string("a: x\0y", 6),
  };
  for (const std::string& c : cases) {
    EXPECT_FALSE(load_plain_yaml_lines(c).has_value()) << c;
  }
}

}  // namespace
}  // namespace quen::records
