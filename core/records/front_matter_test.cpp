/*
 * Checks which value or exact error text a front matter gives, and how values are written back as
 * text. Most loader tests are tables of YAML and expected JSON, which run_cases sends through
 * load_front_matter and json_text, so a fault in json_text would show up in the loader tests too.
 * The JsonText and FieldText tests therefore build many of their values without the loader. Larger
 * inputs, such as alias chains and deep nesting, are generated in the tests that need them.
 */
#include "core/records/front_matter.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/records/yaml_loader.h"

namespace quen::records {
namespace {

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Integers of zero or more must be held unsigned, negative ones signed, and
// floats must be finite, wherever they sit in a loaded value.
void expect_number_kinds(const FieldValue& value) {
  // The JSON library's is_number_integer is true for unsigned values as well, so both checks are
  // needed to pick out the signed ones. json_text writes 5 the same way for either kind, so
  // comparing texts could not find a wrong one.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    EXPECT_LT(value.get<std::int64_t>(), 0) << "a non-negative integer held signed";
  }
  if (value.is_number_float()) {
    EXPECT_TRUE(std::isfinite(value.get<double>()));
  }
  // Iterating over a map gives its values, so lists and maps take the same path.
  if (value.is_structured()) {
    for (const FieldValue& item : value) expect_number_kinds(item);
  }
}

struct LoadCase {
  std::string yaml;
  std::string expected;  // json_text of the value, or the exact error text
  bool fails = false;
};

LoadCase ok(std::string yaml, std::string json) { return {std::move(yaml), std::move(json), false}; }
LoadCase err(std::string yaml, std::string message) { return {std::move(yaml), std::move(message), true}; }

// An ASSERT that fails leaves only this function: the remaining cases of the table are skipped,
// but the calling test goes on with the statements after run_cases.
void run_cases(const std::vector<LoadCase>& cases) {
  for (const LoadCase& c : cases) {
    // Some cases are thousands of bytes long, so the trace shows just the start.
    SCOPED_TRACE("yaml: " + c.yaml.substr(0, 200));
    auto loaded = load_front_matter(c.yaml);
    if (c.fails) {
      // The streamed part is evaluated only when the assertion fails, which is when there is a
      // value to print; the same holds for error() in the other branch.
      ASSERT_FALSE(loaded.has_value()) << json_text(*loaded);
      EXPECT_EQ(loaded.error(), c.expected);
    } else {
      ASSERT_TRUE(loaded.has_value()) << loaded.error();
      EXPECT_EQ(json_text(*loaded), c.expected);
      expect_number_kinds(*loaded);
    }
  }
}

// A text without content gives null, while a lone scalar or list is a valid document. Map keys
// keep the order of the text: b, a, c stays so. A second document is refused even when both are
// empty.
TEST(LoadFrontMatter, DocumentsAndEmptyTexts) {
  run_cases({
      ok("", "null"),
      ok("# only a comment\n", "null"),
      ok("# one\n\n# two\n", "null"),
      ok("a: 1", R"({"a":1})"),
      ok("a:", R"({"a":null})"),
      ok("title: A\ntags: [x, y]\n", R"({"title":"A","tags":["x","y"]})"),
      ok("---\na: 1\n...\n", R"({"a":1})"),
      ok("plain text", R"("plain text")"),
      ok("- 1\n- two\n", R"([1,"two"])"),
      ok("b: 1\na: 2\nc: 3\n", R"({"b":1,"a":2,"c":3})"),
      err("a: 1\n...\n---\nb: 2\n", "expected a single document"),
      err("a: 1\n---\nb: 2\n", "expected a single document"),
      err("---\n---\n", "expected a single document"),
  });
}

// A word becomes a boolean or null only in lower case, capitalised or in full capitals, so yEs and
// nULL stay text, as do the single letters y and n. Quoted and block scalars are text whatever
// they spell. The comma at the end of the null list adds no fifth item.
TEST(LoadFrontMatter, PlainScalarWords) {
  run_cases({
      ok("[yes, Yes, YES, On, on, ON, true, True, TRUE]", "[true,true,true,true,true,true,true,true,true]"),
      ok("[no, No, NO, off, Off, OFF, false, False, FALSE]", "[false,false,false,false,false,false,false,false,false]"),
      ok("[yEs, y, n, tRUE, nULL, oN]", R"(["yEs","y","n","tRUE","nULL","oN"])"),
      ok("[~, null, Null, NULL, ]", "[null,null,null,null]"),
      ok("a: ~\nb:\nc: null\n", R"({"a":null,"b":null,"c":null})"),
      ok("['true', \"yes\", '~', '', \"null\", '12']", R"(["true","yes","~","","null","12"])"),
      ok("a: |\n  12\n", R"({"a":"12\n"})"),
      ok("a: >\n  true\n", R"({"a":"true\n"})"),
      ok("a: \"tab\\there\"", R"({"a":"tab\there"})"),
      ok("a: one\n  two\n", R"({"a":"one two"})"),
  });
}

// Two quotes in a row stand for one. A single line break folds to a space and takes the blanks
// around it along; with empty lines in between, each empty line gives one line feed instead, so
// two of them between one and two give "one\n\ntwo". Lines holding only spaces or tabs count as
// empty.
TEST(LoadFrontMatter, SingleQuotedScalars) {
  run_cases({
      ok("a: 'it''s'", R"({"a":"it's"})"),
      ok("a: ''''", R"({"a":"'"})"),
      ok("a: ''", R"({"a":""})"),
      ok("a: '" + repeat("''", 40) + "'", R"({"a":")" + repeat("'", 40) + "\"}"),
      ok("a: '  lead and trail  '", R"({"a":"  lead and trail  "})"),
      ok("a: 'one  \n  two'", R"({"a":"one two"})"),
      ok("a: 'one\n\n  two'", R"({"a":"one\ntwo"})"),
      ok("a: 'one\n   \n  \t\n  two'", R"({"a":"one\n\ntwo"})"),
      ok("a: 'one\r\n  two'", R"({"a":"one two"})"),
      ok("- 'it''s\n  a '''' b'", R"(["it's a '' b"])"),
      ok("'\n\n a\n\n'", R"("\na\n")"),
      ok("{'k': 'v\n w'}", R"({"k":"v w"})"),
      ok("\xef\xbb\xbf'b''c'", R"("b'c")"),
  });
}

// A leading 0 means octal, so 017 is 1*8 + 7 = 15, while 09 has a digit that is not octal and
// stays text. The accepted range is the same on both sides of zero: 9223372036854775807 loads with
// either sign, and one further in either direction stays text, so that no digits are lost.
// Underscores are dropped, but not where they come first or leave no digit after a prefix.
TEST(LoadFrontMatter, Integers) {
  run_cases({
      ok("0x1F", "31"),
      ok("0b101", "5"),
      ok("017", "15"),
      ok("0_17", "15"),
      ok("-0x10", "-16"),
      ok("+5", "5"),
      ok("-0", "0"),
      ok("1_000", "1000"),
      ok("0", "0"),
      ok("00", "0"),
      ok("-17", "-17"),
      ok("0x_1f", "31"),
      ok("0b_1_0", "2"),
      ok("-0b11", "-3"),
      ok("+0x7fffffffffffffff", "9223372036854775807"),
      ok("9223372036854775807", "9223372036854775807"),
      ok("-9223372036854775807", "-9223372036854775807"),
      ok("9223372036854775808", R"("9223372036854775808")"),
      ok("-9223372036854775808", R"("-9223372036854775808")"),
      ok("18446744073709551616", R"("18446744073709551616")"),
      ok("0x8000000000000000", R"("0x8000000000000000")"),
      ok("1_000_000_000_000_000_000_000", R"("1_000_000_000_000_000_000_000")"),
      ok("0o17", R"("0o17")"),
      ok("0X1F", R"("0X1F")"),
      ok("0B101", R"("0B101")"),
      ok("09", R"("09")"),
      ok("08", R"("08")"),
      ok("1:30", R"("1:30")"),
      ok("0_", R"("0_")"),
      ok("0x", R"("0x")"),
      ok("0b", R"("0b")"),
      ok("0b2", R"("0b2")"),
      ok("_1", R"("_1")"),
      ok("+-1", R"("+-1")"),
      ok("1 000", R"("1 000")"),
  });
}

// A number too large for a double stays text, as do .inf and .nan, which keeps loaded floats
// finite. One too small becomes zero and keeps its sign. A point or an exponent makes a float even
// of a whole number, so 1e5 is written 100000.0. Underscores are accepted before the exponent but
// not in it.
TEST(LoadFrontMatter, Floats) {
  run_cases({
      ok("1.", "1.0"),
      ok(".5", "0.5"),
      ok("1e5", "100000.0"),
      ok("-2.5E-3", "-0.0025"),
      ok("1_0.5", "10.5"),
      ok("+1.5", "1.5"),
      ok("-.5", "-0.5"),
      ok("1.e5", "100000.0"),
      ok("1e+5", "100000.0"),
      ok("3.0e-2", "0.03"),
      ok("2.50", "2.5"),
      ok("._5", "0.5"),
      ok("1_.5", "1.5"),
      ok("0.0", "0.0"),
      ok("-0.0", "-0.0"),
      ok("1e-400", "0.0"),
      ok("-1e-400", "-0.0"),
      ok("0e99999", "0.0"),
      ok("4.9e-324", "5e-324"),
      ok("1.7976931348623157e308", "1.7976931348623157e+308"),
      ok("0.1", "0.1"),
      ok("1e16", "1e+16"),
      ok("1e999", R"("1e999")"),
      ok("-1e999", R"("-1e999")"),
      ok("1.8e308", R"("1.8e308")"),
      ok("._", R"("._")"),
      ok(".", R"(".")"),
      ok(".inf", R"(".inf")"),
      ok("-.inf", R"("-.inf")"),
      ok(".nan", R"(".nan")"),
      ok("1e", R"("1e")"),
      ok("1.5e", R"("1.5e")"),
      ok("e5", R"("e5")"),
      ok("1.2.3", R"("1.2.3")"),
      ok("1e5.0", R"("1e5.0")"),
      ok("1e_5", R"("1e_5")"),
  });
}

// Only !!str and a lone ! change how a plain scalar is read, and both make it text. The other !!
// tags seen here have no effect: !!float 1 stays the integer 1 and !!int abc stays text. On a list
// or map a lone ! is an error. A verbatim tag is refused even when it spells out the long form of
// !!str, and a %TAG prefix appears expanded in the error text.
TEST(LoadFrontMatter, Tags) {
  run_cases({
      ok("!!str 12", R"("12")"),
      ok("!!str", R"("")"),
      ok("!!str ~", R"("~")"),
      ok("!!int abc", R"("abc")"),
      ok("!!int 12", "12"),
      ok("!!float 1", "1"),
      ok("!!bool yes", "true"),
      ok("!!null 'x'", R"("x")"),
      ok("!!timestamp 2025-03-14", R"("2025-03-14")"),
      ok("! 12", R"("12")"),
      ok("! true", R"("true")"),
      ok("! 'x'", R"("x")"),
      ok("!!seq [1]", "[1]"),
      ok("!!str [1]", "[1]"),
      ok("!!int {a: 1}", R"({"a":1})"),
      ok("!!map {a: 1}", R"({"a":1})"),
      ok("!!set {a: 1}", R"({"a":1})"),
      err("!x 1", "unsupported tag !x"),
      err("!note 'text'", "unsupported tag !note"),
      err("! [1]", "unsupported tag !"),
      err("! {a: 1}", "unsupported tag !"),
      err("!note [1]", "unsupported tag !note"),
      err("a: !x\n", "unsupported tag !x"),
      err("!<tag:yaml.org,2002:str> x", "unsupported tag tag:yaml.org,2002:str"),
      err("!<!> x", "unsupported tag !"),
      err("!<!foo> x", "unsupported tag !foo"),
      err("%TAG !e! tag:example.com,2000:\n---\n!e!foo x\n", "unsupported tag tag:example.com,2000:foo"),
      err("%TAG !e! tag:example.com,2000:\n---\n!e!foo [x]\n", "unsupported tag tag:example.com,2000:foo"),
  });
}

// Keys are resolved like values and then turned into text, and duplicates are judged by that text:
// 1, '1' and 0x1 all become "1". A list or map as a key is refused, also when it comes in through
// an alias.
TEST(LoadFrontMatter, Keys) {
  std::string many_keys;
  for (int i = 0; i < 40; ++i) many_keys += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  run_cases({
      err("1: a\n'1': b\n", "duplicate key \"1\""),
      err("1: a\n0x1: b\n", "duplicate key \"1\""),
      err("true: a\n'true': b\n", "duplicate key \"true\""),
      err("~: a\nnull: b\n", "duplicate key \"null\""),
      err("a: 1\na: 2\n", "duplicate key \"a\""),
      err("{a: 1, a: 1}", "duplicate key \"a\""),
      err(many_keys + "k7: again\n", "duplicate key \"k7\""),
      ok("~: x", R"({"null":"x"})"),
      ok("0x10: x", R"({"16":"x"})"),
      ok("1_000: x", R"({"1000":"x"})"),
      ok("1e3: x", R"({"1000.0":"x"})"),
      ok("-1: x\nyes: y\n", R"({"-1":"x","true":"y"})"),
      ok("-0: x", R"({"0":"x"})"),
      ok("'': empty\n", R"({"":"empty"})"),
      ok("? a\n", R"({"a":null})"),
      err("[a]: x", "a key must be plain text"),
      err("? {a: 1}\n: x\n", "a key must be plain text"),
      err("l: &l [1]\n*l : x\n", "a key must be plain text"),
      err("!x k: v", "unsupported tag !x"),
  });
  // Many distinct keys keep their order.
  auto loaded = load_front_matter(many_keys);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  // Checked before the lookup below, because operator[] on a value that is not const would add a
  // missing key.
  ASSERT_EQ(loaded->size(), 40u);
  EXPECT_EQ(loaded->begin().key(), "k0");
  EXPECT_EQ((*loaded)["k39"], 39);
}

// An alias copies the latest finished value of its anchor. An anchor that is redefined hides the
// old value as soon as the new one starts, so y: &a [*a] fails although &a was set before. Twenty
// aliases to lists or maps are accepted and the next is not, while 500 aliases to a scalar pass.
// The key << is an ordinary key; nothing is merged.
TEST(LoadFrontMatter, AnchorsAndAliases) {
  auto list_aliases = [](int n) {
    std::string yaml = "base: &l [1, [2]]\nuses:\n";
    for (int i = 0; i < n; ++i) yaml += "  - *l\n";
    return yaml;
  };
  std::string twenty_copies = "[";
  for (int i = 0; i < 20; ++i) twenty_copies += std::string(i ? "," : "") + "[1,[2]]";
  twenty_copies += "]";
  std::string scalar_aliases = "s: &s word\nall: [";
  std::string scalar_copies = "[";
  for (int i = 0; i < 500; ++i) {
    scalar_aliases += std::string(i ? ", " : "") + "*s";
    scalar_copies += std::string(i ? "," : "") + "\"word\"";
  }
  scalar_aliases += "]\n";
  scalar_copies += "]";

  // Ten aliases to a map and ten to a list use up the twenty together, so the single extra *m
  // shows that the count is kept for the whole text and not for each anchor.
  std::string mixed = "m: &m {x: 1}\nl: &l [1]\n";
  for (int i = 0; i < 10; ++i) mixed += "m" + std::to_string(i) + ": *m\nl" + std::to_string(i) + ": *l\n";

  run_cases({
      ok("a: &x 1\nb: *x\n", R"({"a":1,"b":1})"),
      ok("a: &x [1, {k: v}]\nb: *x\n", R"({"a":[1,{"k":"v"}],"b":[1,{"k":"v"}]})"),
      ok("&x key: *x", R"({"key":"key"})"),
      ok("a: &x 1\nb: &x 2\nc: *x\n", R"({"a":1,"b":2,"c":2})"),
      ok("a: &x\nb: *x\n", R"({"a":null,"b":null})"),
      ok("a: &x !!str 5\nb: *x\n", R"({"a":"5","b":"5"})"),
      ok("base: &b {x: 1}\n<<: *b\n", R"({"base":{"x":1},"<<":{"x":1}})"),
      ok(list_aliases(20), R"({"base":[1,[2]],"uses":)" + twenty_copies + "}"),
      err(list_aliases(21), "too many aliases"),
      err(mixed + "one_more: *m\n", "too many aliases"),
      ok(scalar_aliases, R"({"s":"word","all":)" + scalar_copies + "}"),
      err("&a [1, *a]", "an alias refers to nothing, or to itself"),
      err("a: &a {b: *a}", "an alias refers to nothing, or to itself"),
      err("x: &a 1\ny: &a [*a]\n", "an alias refers to nothing, or to itself"),
      err("a: *nowhere", "an alias refers to nothing, or to itself"),
      err("a: *b\nb: &b 1\n", "an alias refers to nothing, or to itself"),
  });
}

// The outermost value is at depth 0, so the x inside n lists is at depth n: 50 passes and 51
// fails. The case with 10000 brackets checks that the limit is met with an error text and not by
// running out of stack.
TEST(LoadFrontMatter, DepthLimit) {
  auto lists = [](int n, std::string_view inner) { return repeat("[", n) + std::string(inner) + repeat("]", n); };
  auto maps = [](int n) { return repeat("{k: ", n) + "x" + repeat("}", n); };
  std::string block;  // block style: 51 levels of maps, the last value at depth 51
  for (int i = 0; i < 51; ++i) block += std::string(static_cast<std::size_t>(2 * i), ' ') + "k:\n";
  block += std::string(102, ' ') + "x\n";

  run_cases({
      ok(lists(50, "x"), lists(50, "\"x\"")),
      err(lists(51, "x"), "nested too deeply"),
      ok(lists(51, ""), lists(51, "")),  // the innermost list itself is at depth 50
      err(lists(52, ""), "nested too deeply"),
      ok(maps(50), repeat("{\"k\":", 50) + "\"x\"" + repeat("}", 50)),
      err(maps(51), "nested too deeply"),
      // A key counts like a value: a map at depth 50 has its keys at depth 51.
      ok(lists(49, "{k: v}"), lists(49, R"({"k":"v"})")),
      err(lists(50, "{k: v}"), "nested too deeply"),
      err(lists(50, "{? k}"), "nested too deeply"),
      err(block, "nested too deeply"),
      err(lists(10000, ""), "nested too deeply"),
  });

  // An alias copies its value whole; the copy's own nesting is not counted again.
  const std::string yaml = "a: &deep " + lists(49, "1") + "\nb: " + lists(49, "*deep") + "\n";
  // The list under a starts at depth 1, so its 1 is at depth 50, and *deep inside 49 lists is at
  // depth 50 as well. Both are just allowed, and the copy makes b 49 + 49 = 98 lists deep.
  auto loaded = load_front_matter(yaml);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(json_text((*loaded)["b"]), lists(98, "1"));
}

TEST(LoadFrontMatter, AliasesCannotExpandWithoutBound) {
  // A one-megabyte string may be copied while the copies stay within 16 MiB.
  const std::string big(1'000'000, 'x');
  auto copies = [&](int n) {
    std::string yaml = "s: &s " + big + "\nc: [";
    for (int i = 0; i < n; ++i) yaml += i ? ", *s" : "*s";
    return yaml + "]\n";
  };
  // Sixteen copies are 16,000,000 bytes, below 16 MiB (16,777,216); seventeen are 17,000,000 and
  // go over.
  auto sixteen = load_front_matter(copies(16));
  ASSERT_TRUE(sixteen.has_value()) << sixteen.error();
  EXPECT_EQ((*sixteen)["c"].size(), 16u);
  EXPECT_EQ((*sixteen)["c"][15].get_ref<const std::string&>().size(), big.size());
  auto seventeen = load_front_matter(copies(17));
  ASSERT_FALSE(seventeen.has_value());
  EXPECT_EQ(seventeen.error(), "too many aliases");

  // A list of 100,000 items may be copied nine times, not eleven.
  auto list_copies = [](int n) {
    std::string yaml = "l: &l [";
    for (int i = 0; i < 100'000; ++i) yaml += i ? ",1" : "1";
    yaml += "]\nc: [";
    for (int i = 0; i < n; ++i) yaml += i ? ", *l" : "*l";
    return yaml + "]\n";
  };
  // Nine and eleven copies are both within the twenty aliases, so the second failure comes from
  // the number of copied items: 900,000 pass and 1,100,000 do not. The exact limit between them is
  // not tested.
  auto nine = load_front_matter(list_copies(9));
  ASSERT_TRUE(nine.has_value()) << nine.error();
  EXPECT_EQ((*nine)["c"][8].size(), 100'000u);
  auto eleven = load_front_matter(list_copies(11));
  ASSERT_FALSE(eleven.has_value());
  EXPECT_EQ(eleven.error(), "too many aliases");

  // Chained anchors that double at each step, within the count of twenty:
  // without the bound, ten steps over 10,000 items would build ten million.
  std::string bomb = "a0: &a0 [" + repeat("x,", 9'999) + "x]\n";
  // Each step adds two aliases, so ten steps stay at exactly twenty and the alias count alone
  // would let them pass. The copied items double instead: 20,000 for a1, 40,000 for a2, and
  // 10,240,000 for a10.
  for (int i = 1; i <= 10; ++i) {
    const std::string previous = "*a" + std::to_string(i - 1);
    bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + previous + ", " + previous + "]\n";
  }
  auto chained = load_front_matter(bomb);
  ASSERT_FALSE(chained.has_value());
  EXPECT_EQ(chained.error(), "too many aliases");
}

TEST(LoadFrontMatter, ParserErrorsAreErrorTexts) {
  // The wording is the parser's; what matters is that the load fails with a
  // non-empty text and nothing is printed or thrown.
  for (const std::string yaml : {"[a", "a: \"\\q\"", "a:\n\tb: 1", "key: - a", "a: 'x", "!e!foo x", "&a &b x",
                                 "{a: 1", "a: b: c", "- a\nb: c"}) {
    SCOPED_TRACE(yaml);
    auto loaded = load_front_matter(yaml);
    ASSERT_FALSE(loaded.has_value()) << json_text(*loaded);
    EXPECT_FALSE(loaded.error().empty());
  }
  auto bad = load_front_matter("a: \"\\q\"");
  ASSERT_FALSE(bad.has_value());
  // The position is the one part of the parser's message that is relied on.
  EXPECT_NE(bad.error().find("line 1"), std::string::npos) << bad.error();

}

TEST(LoadFrontMatter, OnlyPrintableCharactersReachTheParser) {
  // Offsets count bytes from 0 and name the first byte of the character. The case with a NUL gives
  // its length, 9, because a plain literal would end at the NUL. Escapes such as \x01 in double
  // quotes pass, since the text itself holds only a backslash and letters. The byte order mark
  // before a: 1 is a separate literal, or the a would be read as part of the hex escape.
  run_cases({
      err("a: \xff\xfe\n", "invalid UTF-8 at byte 3"),
      err("a: \xed\xa0\x80\n", "invalid UTF-8 at byte 3"),
      err(std::string("a: |\0  x\n", 9), "character U+0000 is not allowed in YAML (byte 4)"),
      err("a: b\x01", "character U+0001 is not allowed in YAML (byte 4)"),
      err("# \x7f\n", "character U+007F is not allowed in YAML (byte 2)"),
      err("a: \xc2\x80", "character U+0080 is not allowed in YAML (byte 3)"),
      err("a: x\xef\xbf\xbe", "character U+FFFE is not allowed in YAML (byte 4)"),
      ok("a: x\ty", R"({"a":"x\ty"})"),
      ok("a: \xc2\xa0\xc3\xa9 \xf0\x9f\x98\x80", "{\"a\":\"\xc2\xa0\xc3\xa9 \xf0\x9f\x98\x80\"}"),
      ok("a: \"\\0\\x01\\x7f\"", "{\"a\":\"\\u0000\\u0001\x7f\"}"),
      ok("\xef\xbb\xbf" "a: 1", R"({"a":1})"),
  });
}

// libfyaml's 1.1 mode read past the text on CR and U+2028 line breaks (a
// fuzzer found it); only YAML 1.2 is read.
TEST(LoadFrontMatter, OnlyYaml12Directives) {
  // The second text would pass the character check, U+2028 being allowed, so it is the version
  // check that stops it. A directive without a version leaves the name empty, hence the two spaces
  // in the error. Only a line that starts with %YAML counts, so the quoted mention is ordinary
  // text.
  run_cases({
      err("%YAML 1.1\n---\na: 1\n", "YAML version 1.1 is not supported (only 1.2)"),
      err(std::string("%YAML 1.1\ns\r\r \r\r\r\r\xe2\x80\xa8\r \r\r\r\r\r\r\r\r\rA"),
          "YAML version 1.1 is not supported (only 1.2)"),
      err("%YAML\n---\na: 1\n", "YAML version  is not supported (only 1.2)"),
      ok("%YAML 1.2\n---\na: 1\n", R"({"a":1})"),
      ok("a: '%YAML 1.1'\n", R"({"a":"%YAML 1.1"})"),
  });
}

TEST(YamlLoader, EventsThatCannotStartAValue) {
  // The parser never sends these where a value must begin; the builder still
  // refuses them, and the depth check comes first whatever the event is.
  YamlLoader loader("");
  for (YamlEventKind kind : {YamlEventKind::kNone, YamlEventKind::kStreamEnd, YamlEventKind::kDocumentStart,
                             YamlEventKind::kDocumentEnd, YamlEventKind::kSequenceEnd, YamlEventKind::kMappingEnd}) {
    YamlEvent event;
    event.kind = kind;
    auto built = build_yaml_value(loader, event, 0);
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error(), "unexpected end of content");
    // One level past the limit, the same event has to give the depth error instead of the one
    // above.
    auto deep = build_yaml_value(loader, event, YAML_DEPTH_LIMIT + 1);
    ASSERT_FALSE(deep.has_value());
    EXPECT_EQ(deep.error(), "nested too deeply");
  }
}

// Makes test values without the YAML loader; the JSON library throws if the text is malformed.
FieldValue parse_json(std::string_view text) { return FieldValue::parse(text); }

TEST(JsonText, Values) {
  struct Case {
    FieldValue value;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {nullptr, "null"},
      {true, "true"},
      {false, "false"},
      {FieldValue(std::uint64_t{0}), "0"},
      {FieldValue(std::int64_t{-1}), "-1"},
      {FieldValue(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {FieldValue(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {"", R"("")"},
      {"plain é ü 日本 \x7f", "\"plain é ü 日本 \x7f\""},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
      {"\u2028\U0001F600", "\"\u2028\U0001F600\""},
      {FieldValue::array(), "[]"},
      {FieldValue::object(), "{}"},
      {parse_json(R"({"b":1,"a":"x"})"), R"({"b":1,"a":"x"})"},
      {parse_json(R"({"a":[true,null],"z":{"y":[],"x":{}}})"), R"({"a":[true,null],"z":{"y":[],"x":{}}})"},
      {parse_json(R"({"k\n\"":[1,-2,"\u0001"]})"), R"({"k\n\"":[1,-2,"\u0001"]})"},
      {parse_json("[[1,[2,[3]]],4]"), "[[1,[2,[3]]],4]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(json_text(c.value), c.expected);
  }
}

TEST(JsonText, Floats) {
  const std::vector<std::pair<double, std::string>> cases = {
      {2.0, "2.0"},
      {0.25, "0.25"},
      {0.00001, "0.00001"},
      {1000000000000000.0, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.5e300, "1.5e+300"},
      {1.5e-7, "1.5e-7"},
      {1e-6, "1e-6"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-1.5, "-1.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456.789, "123456.789"},
      {9999999999999998.0, "9999999999999998.0"},
      {0.000012345, "0.000012345"},
      {9.5e-6, "9.5e-6"},
      {1e21, "1e+21"},
      {12345678901234567890.0, "1.2345678901234567e+19"},
      {5e-324, "5e-324"},
      {-2.2250738585072014e-308, "-2.2250738585072014e-308"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {100.0, "100.0"},
      {1.0 / 3.0, "0.3333333333333333"},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(json_text(FieldValue(value)), expected);
    // The cast gives the temporary an address; it lives until field_text has returned its own
    // string.
    EXPECT_EQ(field_text(&static_cast<const FieldValue&>(FieldValue(value))), expected);
  }
}

TEST(JsonText, RandomFloatsReadBackExactly) {
  // The fixed seed gives the same numbers on each run, so a failure can be repeated.
  std::mt19937_64 random(20261221);
  int checked = 0;
  for (int i = 0; i < 200'000; ++i) {
    std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    // Random bit patterns are mostly very large or very small numbers. Every odd round uses 53
    // random bits divided by a million instead, which gives values from 0 to about 9 billion with
    // up to six decimals or so.
    if (i % 2 == 1) value = static_cast<double>(static_cast<std::int64_t>(bits >> 11)) / 1e6;  // everyday magnitudes
    const std::string text = json_text(FieldValue(value));
    double back = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(ec, std::errc()) << text;
    ASSERT_EQ(end, text.data() + text.size()) << text;
    // Bytes are compared because == would take -0.0 and 0.0 for the same number.
    ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    // The JSON library reads our text as the same number.
    ASSERT_EQ(FieldValue::parse(text).get<double>(), value) << text;
    // The loader reads it back as the same float.
    if (i % 64 == 0) {
      // Multiples of 64 are even, so the loader sees the raw bit patterns and not the everyday
      // values.
      auto loaded = load_front_matter(text);
      ASSERT_TRUE(loaded.has_value()) << text;
      ASSERT_TRUE(loaded->is_number_float()) << text;
      ASSERT_EQ(std::memcmp(&loaded->get_ref<const double&>(), &value, sizeof value), 0) << text;
    }
    ++checked;
  }
  // Guards against a loop that skips nearly everything and passes without testing; only infinities
  // and NaNs should be left out.
  EXPECT_GT(checked, 150'000);
}

TEST(JsonText, DeepNestingDoesNotRecurse) {
  FieldValue root = FieldValue::array();
  FieldValue* cursor = &root;
  constexpr int kDepth = 200'000;
  // Each round puts an empty list into the innermost one and steps into it. Outer lists are not
  // touched again, so the pointer stays valid. The root makes it kDepth + 1 lists in all.
  for (int i = 0; i < kDepth; ++i) {
    cursor->push_back(FieldValue::array());
    cursor = &cursor->back();
  }
  const std::string text = json_text(root);
  EXPECT_EQ(text, repeat("[", kDepth + 1) + repeat("]", kDepth + 1));
  EXPECT_EQ(field_text(&root), "");
}

// Null items are skipped before a space is written, but an empty list counts as an item with an
// empty text. So ["a",[],"b"] gives a, a space, nothing, a space and b, and [[],"a"] starts with a
// space. Maps inside a list keep their JSON text, while nested lists are flattened.
TEST(FieldText, Values) {
  struct Case {
    std::optional<FieldValue> value;  // none: an absent key
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt},
      {FieldValue(nullptr), std::nullopt},
      {FieldValue("text \"as is\"\n"), "text \"as is\"\n"},
      {FieldValue(""), ""},
      {FieldValue(true), "true"},
      {FieldValue(false), "false"},
      {FieldValue(std::uint64_t{3}), "3"},
      {FieldValue(std::int64_t{-3}), "-3"},
      {FieldValue(2.0), "2.0"},
      {parse_json(R"(["x",null,3,true])"), "x 3 true"},
      {parse_json("[]"), ""},
      {parse_json("[null,null]"), ""},
      {parse_json(R"({"b":1,"a":"x"})"), R"({"b":1,"a":"x"})"},
      {parse_json(R"({"a":1,"b":[true,null]})"), R"({"a":1,"b":[true,null]})"},
      {parse_json(R"(["a",["b","c"]])"), "a b c"},
      {parse_json(R"(["a",[],"b"])"), "a  b"},
      {parse_json(R"(["a",[null],"b"])"), "a  b"},
      {parse_json(R"([[],"a"])"), " a"},
      {parse_json(R"([{"k":"v"},2.5,"s p"])"), R"({"k":"v"} 2.5 s p)"},
      {parse_json(R"([["a",["b"]],[["c"]]])"), "a b c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? json_text(*c.value) : "absent");
    EXPECT_EQ(field_text(c.value ? &*c.value : nullptr), c.expected);
  }
}

// Joins the two halves: the loader has to keep 2.0 a float and the keys b, a in order for these
// texts to come out.
TEST(FieldText, OfLoadedValues) {
  auto loaded = load_front_matter("a: [x, null, 3, true]\nb: []\nc: {b: 1, a: x}\nd: 2.0\n");
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(field_text(&(*loaded)["a"]), "x 3 true");
  EXPECT_EQ(field_text(&(*loaded)["b"]), "");
  EXPECT_EQ(field_text(&(*loaded)["c"]), R"({"b":1,"a":"x"})");
  EXPECT_EQ(field_text(&(*loaded)["d"]), "2.0");
}

}  // namespace
}  // namespace quen::records
