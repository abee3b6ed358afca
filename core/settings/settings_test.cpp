#include "core/settings/settings.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/secure_bytes.h"
#include "core/base/utf8.h"
#include "core/vault/file_map.h"

namespace quen::settings {
namespace {

using ::testing::ElementsAre;

vault::FileMap with_settings(std::string_view text) {
  vault::FileMap files;
  files.put(*vault::vault_path(kSettingsPath), base::secure_copy(text));
  return files;
}

TEST(ReadSettings, MissingFileAndUnreadableVault) {
  vault::FileMap empty;
  auto s = read_settings(&empty);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (Settings{"standard", std::nullopt}));
  EXPECT_EQ(support_level(&empty), 0);
  auto u = read_settings(nullptr);
  ASSERT_TRUE(u);
  EXPECT_EQ(*u, (Settings{"standard", std::nullopt}));
  EXPECT_EQ(support_level(nullptr), 2);
}

TEST(ReadSettings, ValuesThatRead) {
  struct Case {
    const char* text;
    const char* level;
    std::optional<std::string> name;
    int support;
  };
  const Case cases[] = {
      {R"({"level":"simple","name":"Ana"})", "simple", "Ana", 1},
      {R"({"level":"guided"})", "guided", std::nullopt, 2},
      {R"({"level":"standard","name":null})", "standard", std::nullopt, 0},
      {R"({"level":"Simple"})", "standard", std::nullopt, 0},
      {R"({"level":"expert"})", "standard", std::nullopt, 0},
      {R"({"level":" simple"})", "standard", std::nullopt, 0},
      {R"({"level":"guided","name":"   "})", "guided", std::nullopt, 2},
      {"{\"level\":\"simple\",\"name\":\" \\u00a0Ana Marija\\t\"}", "simple", "Ana Marija", 1},
      {R"({"name":"Ana","other":{"x":[1,2]},"level":"simple"})", "simple", "Ana", 1},
      {R"(["simple","Ana"])", "simple", "Ana", 1},
      {R"(["guided",null])", "guided", std::nullopt, 2},
      {"\n {\"level\":\"simple\"} \r\n\t", "simple", std::nullopt, 1},
      {"{\n  \"level\": \"simple\",\n  \"name\": \"Đorđe\"\n}", "simple", "Đorđe", 1},
  };
  for (const auto& c : cases) {
    auto files = with_settings(c.text);
    auto s = read_settings(&files);
    ASSERT_TRUE(s) << c.text << ": " << s.error().reason;
    EXPECT_EQ(s->level, c.level) << c.text;
    EXPECT_EQ(s->name, c.name) << c.text;
    EXPECT_EQ(support_level(&files), c.support) << c.text;
  }
}

TEST(ReadSettings, DamagedFilesFailAndCountAsGuided) {
  struct Case {
    const char* text;
    const char* reason_part;
  };
  const Case cases[] = {
      {"[1,2]", "expected a string"},
      {R"(["simple"])", "expected struct Settings with 2 elements"},
      {R"(["simple","Ana","x"])", "expected struct Settings with 2 elements"},
      {R"("simple")", "expected struct Settings"},
      {"42", "expected struct Settings"},
      {R"({"name":"Ana"})", "missing field `level`"},
      {R"({"level":"simple","level":"guided"})", "duplicate field `level`"},
      {R"({"level":"simple","x":{"a":1,"a":2}})", "duplicate field `a`"},
      {R"({"level":null})", "expected a string"},
      {R"({"level":3})", "expected a string"},
      {R"({"level":"simple","name":5})", "expected a string"},
      {R"({"level":"simple"} x)", ""},
      {R"({"level":"simple"}{})", ""},
      {R"({"level":"simple",})", ""},
      {"", ""},
      {"\xEF\xBB\xBF{\"level\":\"simple\"}", ""},
      {"{\"level\":\"simple\",\"name\":\"\xC3\x28\"}", ""},
  };
  for (const auto& c : cases) {
    auto files = with_settings(c.text);
    auto s = read_settings(&files);
    ASSERT_FALSE(s) << c.text;
    EXPECT_TRUE(s.error().is(records::ErrorKind::damaged)) << c.text;
    EXPECT_EQ(s.error().file, "app/settings.json");
    EXPECT_THAT(s.error().reason, ::testing::HasSubstr(c.reason_part)) << c.text;
    EXPECT_FALSE(s.error().reason.empty());
    EXPECT_EQ(support_level(&files), 2) << c.text;
  }
}

TEST(SettingsToStore, LevelAndNameChecks) {
  auto bad_level = settings_to_store({"Guided", std::nullopt});
  ASSERT_FALSE(bad_level);
  EXPECT_TRUE(bad_level.error().is(records::ErrorKind::invalid));
  EXPECT_THAT(bad_level.error().problems, ElementsAre("level: must be standard, simple, or guided, not Guided"));

  std::string emoji30;
  for (int i = 0; i < 30; ++i) emoji30 += "😀";
  struct Case {
    std::string name;
    bool ok;
  };
  const Case cases[] = {
      {std::string(60, 'a'), true},
      {std::string(61, 'a'), false},
      {"  " + std::string(60, 'a') + "\u3000", true},  // trimmed before counting
      {emoji30, true},
      {emoji30 + "😀", false},
      {emoji30 + "a", false},
      {std::string(60, 'a').replace(0, 1, "Ж"), true},
  };
  for (const auto& c : cases) {
    auto s = settings_to_store({"simple", c.name});
    EXPECT_EQ(static_cast<bool>(s), c.ok) << c.name;
    if (!s) {
      EXPECT_THAT(s.error().problems, ElementsAre("name: can be at most 60 characters"));
    }
  }
  auto blanks = settings_to_store({"guided", "   \t"});
  ASSERT_TRUE(blanks);
  EXPECT_EQ(blanks->name, std::nullopt);
  auto padded = settings_to_store({"guided", " Ana "});
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->name, "Ana");
}

TEST(SettingsText, ByteExact) {
  EXPECT_EQ(settings_text({"standard", std::nullopt}), "{\n  \"level\": \"standard\",\n  \"name\": null\n}");
  EXPECT_EQ(settings_text({"simple", "Ана \"Ж\"\\\n\x01"}),
            "{\n  \"level\": \"simple\",\n  \"name\": \"Ана \\\"Ж\\\"\\\\\\n\\u0001\"\n}");
}

// Python's json module, with indent 2 and non-ASCII kept, writes this same
// layout: it judges the escaping of random names. One run for all names: each
// goes in as hex, each answer comes back NUL-terminated.
std::vector<std::string> python_json(const std::string& level, const std::vector<std::string>& names) {
  std::string cmd =
      "python3 -c 'import json,sys\n"
      "for h in sys.argv[1:]: sys.stdout.write(json.dumps({\"level\": \"" + level +
      "\", \"name\": bytes.fromhex(h).decode()}, indent=2, ensure_ascii=False) + \"\\0\")'";
  for (const auto& name : names) {
    cmd += " ";
    for (unsigned char c : name) {
      char b[3];
      std::snprintf(b, sizeof b, "%02x", c);
      cmd += b;
    }
  }
  std::vector<std::string> out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  std::string all;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
  pclose(p);
  for (std::size_t pos = 0, nul; (nul = all.find('\0', pos)) != std::string::npos; pos = nul + 1)
    out.push_back(all.substr(pos, nul - pos));
  return out;
}

TEST(SettingsText, MatchesPythonJsonAndReadsBack) {
  const char32_t pool[] = {U'a', U'"', U'\\', U'\n', U'\t', 0x01, 0x1F, 0x7F, U'/', 0xE9, 0x0416, 0x1F600, 0x2028};
  std::mt19937 rng(5);
  std::vector<std::string> names;
  for (int n = 0; n < 200; ++n) {
    std::string name = "x";
    for (int i = static_cast<int>(rng() % 10); i > 0; --i) base::append_utf8(name, pool[rng() % std::size(pool)]);
    names.push_back(name + "y");
  }
  std::vector<std::string> judged = python_json("guided", names);
  ASSERT_EQ(judged.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    Settings s{"guided", names[i]};
    std::string text = settings_text(s);
    EXPECT_EQ(text, judged[i]) << names[i];
    auto back = parse_settings(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
  }
}

}  // namespace
}  // namespace quen::settings
