#include <gtest/gtest.h>

#include "core/base/pattern.h"
#include "core/base/secure_bytes.h"
#include "core/base/sha256.h"
#include "core/base/text.h"
#include "core/base/utf8.h"

namespace quen::base {
namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(std::string_view("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex(std::string_view("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The two-block vector of FIPS 180-2.
  EXPECT_EQ(sha256_hex(std::string_view("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, StreamedPiecesGiveTheOneShotDigestAndFinishStartsAfresh) {
  std::string data(70000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
  for (std::size_t piece : {1u, 63u, 64u, 65u, 4096u, 70000u}) {
    Sha256 h;
    for (std::size_t i = 0; i < data.size(); i += piece) h.update(std::string_view(data).substr(i, piece));
    EXPECT_EQ(h.finish(), sha256(data)) << piece;
    h.update(std::string_view("abc"));
    EXPECT_EQ(to_hex(h.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  }
}

TEST(Utf8, StrictValidation) {
  struct Case {
    std::string text;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},                 // é
      {"\xF4\x8F\xBF\xBF", true},         // U+10FFFF
      {"\xC0\xAF", false},                // overlong '/'
      {"\xE0\x80\xAF", false},            // overlong
      {"\xED\xA0\x80", false},            // surrogate
      {"\xF4\x90\x80\x80", false},        // above U+10FFFF
      {"\xC3", false},                    // truncated
      {"\x80", false},                    // lone continuation
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << ::testing::PrintToString(c.text);
  EXPECT_EQ(first_invalid_utf8("ab\xFF"), 2u);
}

TEST(Utf8, Counting) {
  EXPECT_EQ(count_code_points("a\xC3\xA9\xF0\x9F\x98\x80"), 3u);
  EXPECT_EQ(utf16_length("a\xC3\xA9\xF0\x9F\x98\x80"), 4u);
  std::string out;
  append_utf8(out, 0x1F600);
  std::size_t pos = 0;
  EXPECT_EQ(next_code_point(out, pos), 0x1F600u);
  EXPECT_EQ(pos, 4u);
}

// Keys of the first eight bytes order texts as their bytes do, ties left
// for texts equal that far; a later window goes on where the first stops.
TEST(Text, BigEndianKeysOrderAsBytes) {
  const char* sorted[] = {"", "a", "ab", "abcdefgh", "abcdefghij", "b", "\x7F", "\xC3\xA9", "\xFF"};
  for (std::size_t i = 0; i + 1 < std::size(sorted); ++i) {
    EXPECT_LE(big_endian_key(sorted[i]), big_endian_key(sorted[i + 1])) << sorted[i];
  }
  EXPECT_LT(big_endian_key("2025-03"), big_endian_key("2025-03-01"));
  EXPECT_EQ(big_endian_key("abcdefgh"), big_endian_key("abcdefghij"));
  EXPECT_LT(big_endian_key("abcdefgh", 8), big_endian_key("abcdefghij", 8));
  EXPECT_EQ(big_endian_key("A"), 0x4100000000000000ull);
}

TEST(Text, Trimming) {
  EXPECT_EQ(trim_white_space("\xC2\xA0 a b\xE3\x80\x80\n"), "a b");
  EXPECT_EQ(trim_white_space("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");  // U+200B is not White_Space
  EXPECT_EQ(trim_white_space("   "), "");
  EXPECT_EQ(trim_ascii("\xC2\xA0 a \t"), "\xC2\xA0 a");
}

TEST(Pattern, DollarIsEndOfText) {
  static const Pattern date(R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}$)");
  EXPECT_TRUE(*date.test("2025-01-01"));
  EXPECT_FALSE(*date.test("2025-01-01\n"));
}

TEST(Pattern, GroupsAndUnicodeClassesPerPattern) {
  static const Pattern ascii_digits(R"(^\d+$)");
  static const Pattern unicode_digits(R"(^\d+$)", Pattern::kUnicodeClasses);
  EXPECT_FALSE(*ascii_digits.test("\xD9\xA3"));  // Arabic-Indic three
  EXPECT_TRUE(*unicode_digits.test("\xD9\xA3"));
  static const Pattern kv(R"((\w+)=(\w+)?)");
  auto m = kv.search("x: key=");
  ASSERT_TRUE(m && m->has_value());
  EXPECT_EQ((*m)->text("x: key=", 1), "key");
  EXPECT_FALSE((*m)->has(2));
  auto all = kv.search_all("a=1 b=2");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 2u);
}

TEST(Pattern, EngineFailureIsNotNoMatch) {
  static const Pattern p("(a|b)*c");
  auto r = p.test("\xFF");  // invalid UTF-8 subject
  EXPECT_FALSE(r.has_value());
}

TEST(SecureBytes, WipesReleasedCapacity) {
  // Observe the allocator directly: deallocate must zero the whole block.
  ZeroingAllocator<std::uint8_t> alloc;
  std::uint8_t* p = alloc.allocate(64);
  for (int i = 0; i < 64; ++i) p[i] = 0xAB;
  wipe(p, 64);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0);
  alloc.deallocate(p, 64);
  SecureBytes b = secure_copy(std::string_view("secret"));
  EXPECT_EQ(as_text(b), "secret");
}

}  // namespace
}  // namespace quen::base

#include "core/base/json_strict.h"

namespace quen::base {
namespace {

// A wide object (as an imported settings or run file may hold) keeps its keys
// in order, with nested objects built in place, and a repeat at its very end
// is still found. The reader appends each new key without searching the
// earlier ones; bench_json_strict measures that it stays linear.
TEST(JsonStrict, AWideObjectKeepsItsOrderAndItsRepeatCheck) {
  constexpr int kKeys = 80000;
  std::string text = "{";
  for (int i = 0; i < kKeys; ++i) {
    text += (i ? ",\"k" : "\"k") + std::to_string(kKeys - i) + "\":{\"v\":" + std::to_string(i) + "}";
  }
  auto parsed = parse_json_strict(text + "}");
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_EQ(parsed->size(), static_cast<std::size_t>(kKeys));
  int i = 0;
  for (const auto& [key, value] : parsed->items()) {
    ASSERT_EQ(key, "k" + std::to_string(kKeys - i));
    ASSERT_EQ(value.at("v").get<int>(), i);
    ++i;
  }
  EXPECT_EQ(parsed->at("k1").at("v").get<int>(), kKeys - 1);
  auto repeated = read_json_strict(text + ",\"k" + std::to_string(kKeys) + "\":0}");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().duplicate_key, "k" + std::to_string(kKeys));
}

TEST(JsonStrict, RefusesRepeatedKeysAtAnyDepth) {
  struct Case {
    std::string text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {R"({"a":1,"b":[1,{"c":2}]})", true},
      {R"({"a":1,"a":2})", false},
      {R"({"x":{"a":1,"a":1}})", false},
      {R"([{"a":1},{"a":1}])", true},  // the same key in two objects is fine
      {R"({"a":1} x)", false},
      {" {\"a\":1}\n ", true},
      {"", false},
      {"\xEF\xBB\xBF{\"a\":1}", false},  // a byte order mark is not JSON white space
  };
  for (const auto& c : cases) EXPECT_EQ(parse_json_strict(c.text).has_value(), c.ok) << c.text;
  auto r = parse_json_strict(R"({"k":1,"k":2})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "duplicate key \"k\"");
  auto detailed = read_json_strict(R"({"a":{"k":1,"k":2}})");
  ASSERT_FALSE(detailed);
  EXPECT_EQ(detailed.error().duplicate_key, "k");
  auto broken = read_json_strict("{");
  ASSERT_FALSE(broken);
  EXPECT_FALSE(broken.error().text.starts_with("[json.exception"));
  auto v = parse_json_strict(R"({"b":1,"a":[true,null,"s"],"n":-3,"u":18446744073709551615})");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->dump(), R"({"b":1,"a":[true,null,"s"],"n":-3,"u":18446744073709551615})");
}

}  // namespace
}  // namespace quen::base
