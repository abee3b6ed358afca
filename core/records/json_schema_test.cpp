/*
 * Pins the validator's observable behaviour, from fixture groups read from disk down to tables of
 * inline cases for the text helpers and the date check. Schema tests share one path: a registry is
 * filled with add, compile turns one registered URI into a validator, and that validator judges
 * instances through is_valid, validate or both. Each test or case builds its own registry, so no
 * state passes between tests. Error texts are compared in full and in sequence, which makes
 * message wording and keyword order part of the contract.
 */
#include "core/records/json_schema.h"

#include "core/base/pattern.h"
#include "core/base/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quen::records {
namespace {

using Json = nlohmann::ordered_json;

// ---------------------------------------------------------------------------
// The public JSON Schema 2020-12 test suite, for the keywords we support.

// Keywords the validator refuses on purpose (the built-in documents do not
// use them); a group whose schema uses one fails to compile with that
// keyword named, and is skipped.
const std::map<std::string, std::string> kUnsupportedKeywords = {
    {"prefixItems", "tuple arrays are not used by the record schemas"},
    {"patternProperties", "record fields are named, never matched by pattern"},
    {"propertyNames", "not used by the record schemas"},
    {"dependentSchemas", "conditional fields use if/then instead"},
    {"anyOf", "alternatives use oneOf"},
    {"maximum", "the record schemas set lower bounds only"},
    {"exclusiveMaximum", "the record schemas set lower bounds only"},
    {"multipleOf", "not used by the record schemas"},
    {"maxItems", "not used by the record schemas"},
    {"$anchor", "references use JSON Pointers only"},
    {"$dynamicRef", "no dynamic scopes in the record schemas"},
};

// Groups that need a document we do not hold (the draft's meta-schema).
const std::map<std::pair<std::string, std::string>, std::string> kSkippedGroups = {
    {{"ref.json", "remote ref, containing refs itself"}, "needs the 2020-12 meta-schema"},
    {{"defs.json", "validate definition against metaschema"}, "needs the 2020-12 meta-schema"},
};

// Each name is joined to the fixture directory and also serves as the first half of a
// kSkippedGroups key, so a renamed file has to change in both places. A file that is not listed is
// not opened: "format", for one, is covered by the inline cases further down instead.
const char* const kSuiteFiles[] = {
    "const.json",     "enum.json",      "type.json",       "pattern.json",
    "minLength.json", "maxLength.json", "minItems.json",   "uniqueItems.json",
    "minimum.json",   "items.json",     "properties.json", "required.json",
    "additionalProperties.json",        "unevaluatedProperties.json",
    "allOf.json",     "oneOf.json",     "not.json",        "if-then-else.json",
    "ref.json",       "defs.json",
};

// The last argument turns parse exceptions off, so malformed text yields a discarded value instead
// of a throw. A discarded value is not an array, and the caller's is_array assertion then fails
// with the file name.
Json load_json(const std::string& path) { return Json::parse(test_support::read_text(path), nullptr, false); }

// A group ends up either skipped or ran, so when the loops finish, groups equals ran plus skipped.
// The ASSERT checks end the whole test at once, before the summary is printed, while the EXPECT
// checks on single cases let the rest go on and report too.
TEST(JsonSchemaSuite, SupportedKeywordGroupsGiveEveryVerdict) {
  QUEN_REQUIRE_FIXTURES("json-schema-2020-12");
  const std::string dir = (test_support::fixtures_dir() / "json-schema-2020-12").string() + "/";
  int groups = 0, ran = 0, passed = 0, skipped = 0, cases = 0;
  // Filled with the keyword that compile names for each refused group and compared with
  // kUnsupportedKeywords at the end. Once the validator learns a listed keyword, its groups
  // compile, the keyword no longer lands here, and the final loop fails until the table entry is
  // removed. A group that uses two refused keywords counts for just the one reported.
  std::set<std::string> keywords_skipped;
  for (const char* file : kSuiteFiles) {
    Json suite = load_json(dir + file);
    ASSERT_TRUE(suite.is_array()) << file;
    for (const auto& group : suite) {
      ++groups;
      // The group is const, and operator[] on a const object requires the key to exist, since it
      // can't insert one. Fixtures must therefore carry "description", "schema" and "tests", and
      // each test its "data", "valid" and "description".
      const std::string description = group["description"].get<std::string>();
      // Looked up before compiling, because a reference to a document that is not registered is an
      // unresolved reference, and the assertion on the error kind below accepts unsupported
      // keywords alone. The description has to match the table text exactly.
      if (kSkippedGroups.count({file, description})) {
        ++skipped;
        continue;
      }
      // A fresh registry per group is what lets the fixed URI be reused: adding the same URI twice
      // to one registry is refused.
      SchemaRegistry registry;
      const std::string uri = "https://suite.test.invalid/schema.json";
      ASSERT_TRUE(registry.add(uri, group["schema"])) << file << ": " << description;
      auto validator = JsonSchemaValidator::compile(registry, uri);
      if (!validator) {
        const auto& e = validator.error();
        // An unsupported keyword is the one accepted reason for a failed compile. A bad keyword
        // value or an unresolved reference here means the validator misread a suite schema, and
        // must not pass as a skip.
        ASSERT_EQ(e.kind, SchemaBuildError::Kind::kUnsupportedKeyword)
            << file << ": " << description << ": " << e.keyword << " " << e.detail << " at " << e.location;
        // The refused keyword must also be listed, so a keyword that stops being supported by
        // accident fails here rather than quietly raising the skip count.
        ASSERT_TRUE(kUnsupportedKeywords.count(e.keyword))
            << file << ": " << description << ": unexpected refusal of " << e.keyword;
        keywords_skipped.insert(e.keyword);
        ++skipped;
        continue;
      }
      ++ran;
      // Gathers the outcome of all cases in the group, so that one wrong case keeps the whole
      // group out of passed.
      bool all = true;
      for (const auto& test : group["tests"]) {
        ++cases;
        bool expected = test["valid"].get<bool>();
        bool verdict = validator->is_valid(test["data"]);
        auto errors = validator->validate(test["data"]);
        EXPECT_EQ(verdict, expected) << file << ": " << description << ": " << test["description"];
        // The full run agrees with the fast verdict, and a failure always
        // names at least one leaf error.
        EXPECT_EQ(errors.empty(), expected) << file << ": " << description << ": " << test["description"];
        // For an invalid instance expected is false: a verdict of false and a non-empty error list
        // make both comparisons true, and the group stays good. A false verdict with an empty list
        // would spoil it.
        all = all && verdict == expected && errors.empty() == expected;
      }
      passed += all ? 1 : 0;
    }
  }
  // Printed before the last expectations, so the counts are there even when those fail. The case
  // count covers groups that ran, not skipped ones.
  std::printf("JSON Schema suite: %d groups, %d ran, %d passed, %d skipped, %d cases run\n", groups, ran, passed,
              skipped, cases);
  EXPECT_EQ(ran, passed);
  // Every refused keyword listed above is still met somewhere, so the list
  // does not outgrow what the suite needs.
  for (const auto& [keyword, reason] : kUnsupportedKeywords)
    EXPECT_TRUE(keywords_skipped.count(keyword)) << keyword << " is listed but never refused";
}

// ---------------------------------------------------------------------------
// URI resolution: the examples of RFC 3986 section 5.4 and the forms the
// schemas use.

TEST(ResolveUri, FollowsTheReferenceResolutionRules) {
  // The last path segment is "d;p" and the query is "q". A relative path replaces everything after
  // the last slash, "?y" keeps "d;p" but swaps the query, and an empty reference keeps both. For
  // "../../../g" the merged path is "/b/c/../../../g": two steps up reach the root, the third has
  // nothing left to remove, and "/g" remains.
  const std::string base = "http://a/b/c/d;p?q";
  const std::pair<const char*, const char*> cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
  };
  for (const auto& [ref, want] : cases) EXPECT_EQ(resolve_uri(base, ref), want) << ref;

  // The fragment holds slashes of its own and must be split off before paths are merged. The base
  // directory is "/schemas/types/", ".." drops "types", and "#/$defs/date" is attached unchanged.
  EXPECT_EQ(resolve_uri("https://x.invalid/schemas/types/note.schema.json", "../common.schema.json#/$defs/date"),
            "https://x.invalid/schemas/common.schema.json#/$defs/date");
  EXPECT_EQ(resolve_uri("https://x.invalid/schemas/record.schema.json", "types/note.schema.json"),
            "https://x.invalid/schemas/types/note.schema.json");
  // A URN has no authority and no slashes to merge on, so a reference that is just a fragment has
  // to keep the base path whole.
  EXPECT_EQ(resolve_uri("urn:uuid:deadbeef-1234", "#/$defs/bar"), "urn:uuid:deadbeef-1234#/$defs/bar");
}

// ---------------------------------------------------------------------------
// ECMA-262 pattern semantics.

TEST(EcmaPattern, MatchesAsEcmaScriptWould) {
  // The text is UTF-8 in a C string, so a case can't contain a NUL character. Bytes above 0x7f are
  // written as escapes: "\xf0\x9f\x90\xb2" is four bytes but the single code point U+1F432.
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"^a*$", "aaa", true},
      {"^a*$", "aaa\n", false},          // "$" is the end of the text only
      {"^\\d+$", "123", true},
      {"^\\d+$", "\xd9\xa3", false},     // ARABIC-INDIC DIGIT THREE is not \d
      {"^\\s$", "\xc2\xa0", true},       // NO-BREAK SPACE is white space
      {"^\\s$", "\xef\xbb\xbf", true},   // so is the BOM
      {"^\\S$", "\xe2\x80\xa8", false},  // LINE SEPARATOR is a line terminator
      {"^.$", "\n", false},
      {"^.$", "\r", false},
      {"^.$", "\xe2\x80\xa9", false},
      {"^.$", "\xf0\x9f\x90\xb2", true},  // one code point, not two units
      {"^\\p{Letter}+$", "\xcf\x80", true},
      {"^\\p{Lu}$", "a", false},
      {"^\\u00e9$", "\xc3\xa9", true},
      {"^\\u{1F432}$", "\xf0\x9f\x90\xb2", true},
      {"^\\uD83D\\uDC32$", "\xf0\x9f\x90\xb2", true},
      {"^[\\s]$", "\xe3\x80\x80", true},
      {"^[^]$", "\n", true},
      {"^[]", "a", false},
      {"^[[]$", "[", true},
      {"^\\/$", "/", true},
      {"^\\cJ$", "\n", true},
      {"^[\\b]$", "\b", true},
      {"^\\v$", "\x0b", true},
      {"^\\v$", "\n", false},
      {"a+", "xxaayy", true},
      {"^(?<y>\\d{4})-\\k<y>$", "2020-2020", true},
  };
  for (const auto& c : cases) {
    auto translated = ecma_pattern_to_pcre2(c.pattern);
    ASSERT_TRUE(translated) << c.pattern << ": " << translated.error();
    base::Pattern compiled(*translated);
    // The result has two layers: whether matching ran at all, asserted next, and the verdict
    // inside it. For "^[]" on "a" the first must hold while the second is false.
    auto matched = compiled.test(c.text);
    ASSERT_TRUE(matched) << c.pattern;
    EXPECT_EQ(*matched, c.match) << c.pattern << " on " << c.text;
  }
}

// Most of these are valid PCRE2, such as the possessive "a++" or the atomic group "(?>a)", so
// passing them through would accept patterns that ECMA-262 rejects. "[\S]" is different: it is
// legal ECMA-262 but has no translation here. The error text is not compared, just the refusal.
TEST(EcmaPattern, RefusesWhatEcmaScriptRejectsOrWeCannotTranslate) {
  for (const char* p : {"\\A", "a\\z", "(?i)a", "(?>a)", "a++", "\\e", "[a", "\\p{NoSuchThing!}", "\\", "\\u12",
                        "\\uD800", "[\\S]"}) {
    EXPECT_FALSE(ecma_pattern_to_pcre2(p)) << p;
  }
}

// ---------------------------------------------------------------------------
// Calendar days of the date format.

TEST(CalendarDate, KnowsMonthLengthsAndLeapYears) {
  // A year divisible by 100 is a leap year only when 400 divides it too, hence 2000 but not 1900.
  // Year 0000 is accepted although month 00 and day 00 are not. Widths are fixed, so "2025-1-01"
  // fails, and so does a trailing character.
  const std::pair<const char*, bool> cases[] = {
      {"2025-02-28", true}, {"2025-02-29", false}, {"2024-02-29", true}, {"1900-02-29", false},
      {"2000-02-29", true}, {"2025-04-31", false}, {"2025-12-31", true}, {"2025-13-01", false},
      {"2025-00-10", false}, {"2025-01-00", false}, {"0000-01-01", true}, {"2025-1-01", false},
      {"2025-01-01x", false}, {"2025/01/01", false}, {"", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(is_calendar_date(text), ok) << text;
}

// ---------------------------------------------------------------------------
// Errors: leaf errors, their locations and parameters, in schema order.

JsonSchemaValidator compile_one(const char* schema_text) {
  // The registry dies when this function returns, which is fine because the validator keeps copies
  // of what it needs.
  SchemaRegistry registry;
  const std::string uri = "https://unit.test.invalid/s.json";
  // EXPECT rather than ASSERT, since ASSERT returns without a value and can't be used in a
  // function that returns one. Execution continues after a failure, so callers must pass a schema
  // that compiles.
  EXPECT_TRUE(registry.add(uri, Json::parse(schema_text)));
  auto v = JsonSchemaValidator::compile(registry, uri);
  EXPECT_TRUE(v) << schema_text;
  // The validator can be moved but not copied, and dereferencing the named result gives an lvalue,
  // so the explicit move is required.
  return std::move(*v);
}

// Flattens an error to "keyword location message". At the root the location is empty, which leaves
// two spaces in a row, as in "const  1 was expected". The parameters are left out and have a test
// of their own.
std::vector<std::string> described(const std::vector<SchemaValidationError>& errors) {
  std::vector<std::string> out;
  for (const auto& e : errors) out.push_back(e.keyword + " " + e.instance_location + " " + e.message);
  return out;
}

TEST(JsonSchemaValidator, ReportsLeafErrorsInSchemaOrder) {
  // The wanted lines are in the form that described produces. An empty list stands for a valid
  // instance, and the verdict expected from is_valid is derived from it.
  struct Case {
    const char* schema;
    const char* instance;
    std::vector<std::string> want;
  };
  // With five enum options the first two are printed and the other three counted. The largest
  // minimum sits one above its instance, and both would round to the same double, so integers must
  // be compared as integers. In the properties case "b" comes first because the schema writes it
  // first, although the instance does not, and "a/x~" is escaped to "a~1x~0". A oneOf with no
  // match reports the leaf errors of its branches, while one with two matches reports itself.
  const Case cases[] = {
      {R"({"const": 1})", "1.0", {}},
      {R"({"const": 1})", R"("1")", {"const  1 was expected"}},
      {R"({"const": {"a": 1, "b": [true]}})", R"({"b": [true], "a": 1.0})", {}},
      {R"({"enum": [false]})", "0", {"enum  0 is not one of false"}},
      {R"({"enum": ["a", "b"]})", R"("c")", {"enum  \"c\" is not one of \"a\" or \"b\""}},
      {R"({"enum": ["a", "b", "c"]})", "null", {"enum  null is not one of \"a\", \"b\" or \"c\""}},
      {R"({"enum": [1, 2, 3, 4, 5]})", "6", {"enum  6 is not one of 1, 2 or 3 other candidates"}},
      {R"({"type": "integer"})", "5.0", {}},
      {R"({"type": "integer"})", "5.5", {"type  5.5 is not of type \"integer\""}},
      {R"({"type": ["string", "null"]})", "true", {"type  true is not of types \"string\", \"null\""}},
      {R"({"minLength": 2})", R"("\ud83d\udc32")", {"minLength  \"\xf0\x9f\x90\xb2\" is shorter than 2 characters"}},
      {R"({"minLength": 1})", R"("")", {"minLength  \"\" is shorter than 1 character"}},
      {R"({"maxLength": 1})", R"("ab")", {"maxLength  \"ab\" is longer than 1 character"}},
      {R"({"minItems": 1})", "[]", {"minItems  [] has less than 1 item"}},
      {R"({"minItems": 2})", "[1]", {"minItems  [1] has less than 2 items"}},
      {R"({"uniqueItems": true})", R"([1, {"a": 1}, 1.0])", {"uniqueItems  [1,{\"a\":1},1.0] has non-unique elements"}},
      {R"({"uniqueItems": true})", R"([{"a": 1, "b": 2}, {"b": 2, "a": 1}])",
       {"uniqueItems  [{\"a\":1,\"b\":2},{\"b\":2,\"a\":1}] has non-unique elements"}},
      {R"({"minimum": 1})", "0", {"minimum  0 is less than the minimum of 1"}},
      {R"({"minimum": -9223372036854775807})", "18446744073709551615", {}},
      {R"({"minimum": 18446744073709551615})", "18446744073709551614",
       {"minimum  18446744073709551614 is less than the minimum of 18446744073709551615"}},
      {R"({"properties": {"b": {"type": "string"}, "a/x~": {"const": 1}}, "required": ["c"]})",
       R"({"a/x~": 2, "b": 3})",
       {"type /b 3 is not of type \"string\"", "const /a~1x~0 1 was expected", "required  \"c\" is a required property"}},
      {R"({"items": {"minimum": 0}})", "[1, -1, -2]",
       {"minimum /1 -1 is less than the minimum of 0", "minimum /2 -2 is less than the minimum of 0"}},
      {R"({"oneOf": [{"type": "string"}, {"type": "null"}]})", "1",
       {"type  1 is not of type \"string\"", "type  1 is not of type \"null\""}},
      {R"({"oneOf": [{"type": "number"}, {"minimum": 0}]})", "1",
       {"oneOf  1 is valid under more than one of the schemas listed in the 'oneOf' keyword"}},
      {R"({"not": {"const": "P"}})", R"("P")", {"not  \"P\" should not be valid under {\"const\":\"P\"}"}},
      {R"({"if": {"required": ["a"]}, "then": {"required": ["b"]}, "else": {"required": ["c"]}})", R"({"a": 1})",
       {"required  \"b\" is a required property"}},
      {R"({"if": {"required": ["a"]}, "then": {"required": ["b"]}, "else": {"required": ["c"]}})", R"({})",
       {"required  \"c\" is a required property"}},
      {R"({"properties": {"a": true}, "additionalProperties": false})", R"({"a": 1, "z": 2, "y": 3})",
       {"additionalProperties  Additional properties are not allowed (\"z\", \"y\" were unexpected)"}},
      {R"({"allOf": [{"properties": {"a": true}}], "unevaluatedProperties": false})", R"({"a": 1, "z": 2})",
       {"unevaluatedProperties  Unevaluated properties are not allowed (\"z\" was unexpected)"}},
      {R"({"format": "date"})", R"("2025-02-30")", {"format  \"2025-02-30\" is not a \"date\""}},
      {R"({"format": "date"})", "7", {}},
      {R"({"pattern": "^\\d$"})", R"("x")", {"pattern  \"x\" does not match \"^\\\\d$\""}},
      {"false", "1", {"false  False schema does not allow 1"}},
  };
  for (const auto& c : cases) {
    auto v = compile_one(c.schema);
    // The matcher checks count and order as well as text, so an extra, missing or swapped error
    // fails the case.
    EXPECT_THAT(described(v.validate(Json::parse(c.instance))), ::testing::ElementsAreArray(c.want))
        << c.schema << " on " << c.instance;
    EXPECT_EQ(v.is_valid(Json::parse(c.instance)), c.want.empty()) << c.schema << " on " << c.instance;
  }
}

TEST(JsonSchemaValidator, ErrorsCarryTheirParameters) {
  // "properties" is written before "required", and "t" before "n", so the errors arrive as enum,
  // minimum, required. The indexes below rely on that order.
  auto v = compile_one(R"({"properties": {"t": {"enum": ["a"]}, "n": {"minimum": 2}}, "required": ["r"]})");
  auto errors = v.validate(Json::parse(R"({"t": "b", "n": 1})"));
  ASSERT_EQ(errors.size(), 3u);
  // Operator[] on this non-const object inserts null for an absent parameter name, so a renamed
  // parameter shows up as a failed comparison.
  EXPECT_EQ(errors[0].params["options"], Json::parse(R"(["a"])"));
  EXPECT_EQ(errors[1].params["limit"], 2);
  EXPECT_EQ(errors[2].params["property"], "r");
}

TEST(JsonSchemaValidator, RefusesWhatItDoesNotUnderstand) {
  struct Case {
    const char* schema;
    SchemaBuildError::Kind kind;
    const char* keyword;
  };
  // A few rows are less obvious. The entry under "$defs" is refused although nothing refers to it,
  // "format" is supported for "date" alone, and a reference to "#anchor" is reported under
  // "$anchor" rather than "$ref". A pattern that can't be translated counts as a bad value, not as
  // an unsupported keyword.
  const Case cases[] = {
      {R"({"maxItems": 1})", SchemaBuildError::Kind::kUnsupportedKeyword, "maxItems"},
      {R"({"properties": {"a": {"format": "email"}}})", SchemaBuildError::Kind::kUnsupportedKeyword, "format"},
      {R"({"$schema": "http://json-schema.org/draft-07/schema#"})", SchemaBuildError::Kind::kUnsupportedKeyword,
       "$schema"},
      {R"({"$defs": {"unused": {"x-custom": 1}}})", SchemaBuildError::Kind::kUnsupportedKeyword, "x-custom"},
      {R"({"$ref": "#/$defs/missing"})", SchemaBuildError::Kind::kUnresolvedRef, "$ref"},
      {R"({"$ref": "other.json"})", SchemaBuildError::Kind::kUnresolvedRef, "$ref"},
      {R"({"$ref": "#anchor"})", SchemaBuildError::Kind::kUnsupportedKeyword, "$anchor"},
      {R"({"minLength": -1})", SchemaBuildError::Kind::kBadKeywordValue, "minLength"},
      {R"({"type": "text"})", SchemaBuildError::Kind::kBadKeywordValue, "type"},
      {R"({"pattern": "(?i)a"})", SchemaBuildError::Kind::kBadKeywordValue, "pattern"},
      {R"({"allOf": []})", SchemaBuildError::Kind::kBadKeywordValue, "allOf"},
  };
  for (const auto& c : cases) {
    SchemaRegistry registry;
    const std::string uri = "https://unit.test.invalid/s.json";
    // Registration succeeds for all of these schemas, because keywords and references are judged
    // when compiling.
    ASSERT_TRUE(registry.add(uri, Json::parse(c.schema)));
    auto v = JsonSchemaValidator::compile(registry, uri);
    ASSERT_FALSE(v) << c.schema;
    EXPECT_EQ(v.error().kind, c.kind) << c.schema;
    EXPECT_EQ(v.error().keyword, c.keyword) << c.schema;
  }
}

TEST(JsonSchemaValidator, RegistryRefusesBadUris) {
  // One registry serves all five calls, and their order matters: the fourth is refused because the
  // third already took the URI.
  SchemaRegistry registry;
  EXPECT_FALSE(registry.add("relative/s.json", Json::object()));
  EXPECT_FALSE(registry.add("https://x.invalid/s.json#frag", Json::object()));
  // Also shows that the refused URI with a fragment left nothing behind, since this one would
  // otherwise count as a duplicate.
  EXPECT_TRUE(registry.add("https://x.invalid/s.json", Json::object()));
  EXPECT_FALSE(registry.add("https://x.invalid/s.json", Json::object()));
  // The URI is new, so the refusal can only come from the "$id" that is not a string. Unlike a bad
  // keyword value, it is caught by add and not by compile.
  EXPECT_FALSE(registry.add("https://x.invalid/t.json", Json::parse(R"({"$id": 5})")));
}

TEST(JsonSchemaValidator, ResolvesReferencesAcrossDocuments) {
  SchemaRegistry registry;
  // The root is added before the documents it leads to, which works because references are looked
  // up during compile. From "/a/root.json" the first reference gives "/a/sub/leaf.json" with the
  // pointer "/$defs/small", and from there "../../shared.json" climbs two directories to
  // "/shared.json".
  ASSERT_TRUE(registry.add("https://x.invalid/a/root.json",
                           Json::parse(R"({"$ref": "sub/leaf.json#/$defs/small"})")));
  ASSERT_TRUE(registry.add("https://x.invalid/a/sub/leaf.json",
                           Json::parse(R"({"$defs": {"small": {"$ref": "../../shared.json"}}})")));
  ASSERT_TRUE(registry.add("https://x.invalid/shared.json", Json::parse(R"({"maxLength": 2})")));
  auto v = JsonSchemaValidator::compile(registry, "https://x.invalid/a/root.json");
  ASSERT_TRUE(v);
  // The literal converts to a JSON string. Two characters meet the maxLength of 2 at the end of
  // the chain and three exceed it, so both verdicts together show that the last document was
  // reached.
  EXPECT_TRUE(v->is_valid("ab"));
  EXPECT_FALSE(v->is_valid("abc"));
}

}  // namespace
}  // namespace quen::records
