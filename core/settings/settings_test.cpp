/*
 * Tests reading, checking, writing out and saving the settings. The reading tests put raw text
 * into an in-memory file map and compare both the parsed value and the support level drawn from
 * it. The text tests compare the written JSON with fixed strings and with the output of Python's
 * json module. The saving tests run real transactions on a test vault and look at the stored text,
 * the audit entries and the vault revision, both after a success and after a refusal.
 */
#include "core/settings/settings.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/error_messages.h"
#include "core/base/sha256.h"

#include "core/base/secure_bytes.h"
#include "core/base/utf8.h"
#include "core/audit/audit.h"
#include "core/index/index.h"
#include "core/index/refresh.h"
#include "core/records/schema.h"
#include "core/records/timestamp.h"
#include "core/vault/file_map.h"
#include "core/vault/vault.h"
#include "core/vault/vault_test_util.h"

namespace quen::settings {
namespace {

using ::testing::ElementsAre;

// Builds loaded state by hand, with the settings file as its only file and no store behind it;
// that is enough for the reading functions, which look only at the file map.
vault::LoadedVault with_settings(std::string_view text) {
  vault::LoadedVault loaded;
  loaded.files.put(*vault::vault_path(kSettingsPath), base::secure_copy(text));
  return loaded;
}

// The two kinds of absence part ways here: a vault without the file is standard by both functions,
// while a null vault reads as standard settings but counts as guided for support_level.
TEST(ReadSettings, MissingFileAndUnreadableVault) {
  vault::LoadedVault empty;
  auto s = read_settings(&empty);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (Settings{SupportLevel::standard, std::nullopt}));
  EXPECT_EQ(support_level(&empty), SupportLevel::standard);
  auto u = read_settings(nullptr);
  ASSERT_TRUE(u);
  EXPECT_EQ(*u, (Settings{SupportLevel::standard, std::nullopt}));
  EXPECT_EQ(support_level(nullptr), SupportLevel::guided);
}

TEST(ReadSettings, ValuesThatRead) {
  struct Case {
    const char* text;
    // The level the reader should give, not the one in the text: "expert" in the file is expected
    // as "standard".
    const char* level;
    std::optional<std::string> name;
    SupportLevel support;
  };
  const Case cases[] = {
      {R"({"level":"simple","name":"Ana"})", "simple", "Ana", SupportLevel::simple},
      {R"({"level":"guided"})", "guided", std::nullopt, SupportLevel::guided},
      {R"({"level":"standard","name":null})", "standard", std::nullopt, SupportLevel::standard},
      {R"({"level":"Simple"})", "standard", std::nullopt, SupportLevel::standard},
      {R"({"level":"expert"})", "standard", std::nullopt, SupportLevel::standard},
      {R"({"level":" simple"})", "standard", std::nullopt, SupportLevel::standard},
      {R"({"level":"guided","name":"   "})", "guided", std::nullopt, SupportLevel::guided},
      {"{\"level\":\"simple\",\"name\":\" \\u00a0Ana Marija\\t\"}", "simple", "Ana Marija", SupportLevel::simple},
      {R"({"name":"Ana","other":{"x":[1,2]},"level":"simple"})", "simple", "Ana", SupportLevel::simple},
      {R"(["simple","Ana"])", "simple", "Ana", SupportLevel::simple},
      {R"(["guided",null])", "guided", std::nullopt, SupportLevel::guided},
      {"\n {\"level\":\"simple\"} \r\n\t", "simple", std::nullopt, SupportLevel::simple},
      {"{\n  \"level\": \"simple\",\n  \"name\": \"Đorđe\"\n}", "simple", "Đorđe", SupportLevel::simple},
  };
  for (const auto& c : cases) {
    auto files = with_settings(c.text);
    auto s = read_settings(&files);
    ASSERT_TRUE(s) << c.text << ": " << s.error().reason;
    EXPECT_EQ(level_text(s->level), c.level) << c.text;
    EXPECT_EQ(s->name, c.name) << c.text;
    EXPECT_EQ(support_level(&files), c.support) << c.text;
  }
}

// Contrast with the unknown level above, which reads as standard: here the file cannot be read as
// settings at all, so the error is `damaged` and the support level is guided.
TEST(ReadSettings, DamagedFilesFailAndCountAsGuided) {
  struct Case {
    const char* text;
    const char* reason_part;
  };
  // "[1,2]" has the right length and so gets as far as the level's type check. The repeated `a`
  // sits inside an ignored key and is still refused, because the reader checks the whole document.
  // The last two cases are a byte order mark before the object and broken UTF-8: 0xC3 opens a
  // two-byte character, but 0x28 cannot continue one.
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
    EXPECT_TRUE(s.error().is(base::ErrorKind::damaged)) << c.text;
    EXPECT_EQ(s.error().file, "app/settings.json");
    EXPECT_THAT(s.error().reason, ::testing::HasSubstr(c.reason_part)) << c.text;
    // Whatever part a case looks for, there must be some reason to show.
    EXPECT_FALSE(s.error().reason.empty());
    EXPECT_EQ(support_level(&files), SupportLevel::guided) << c.text;
  }
}

// A reader that called itself once per level could run out of stack on 200000 nested arrays.
// Closed and under an ignored key, they must parse and leave the level readable; left open, they
// must give an ordinary error.
TEST(ReadSettings, DeepNestingIsAnErrorNotACrash) {
  std::string deep = "{\"level\":\"simple\",\"x\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
  auto nested = parse_settings(deep);
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->level, SupportLevel::simple);
  EXPECT_FALSE(parse_settings(std::string(200000, '[')));
}

TEST(SettingsToStore, LevelAndNameChecks) {
  // Saving is stricter than reading: a file holding "Guided" would read as standard, but choosing
  // it is refused, and the message repeats the text given.
  auto bad_level = settings_to_store({"Guided", std::nullopt});
  ASSERT_FALSE(bad_level);
  EXPECT_TRUE(bad_level.error().is(base::ErrorKind::invalid));
  EXPECT_THAT(bad_level.error().problems, ElementsAre("level: must be standard, simple, or guided, not Guided"));

  // This emoji lies outside the basic plane and takes two UTF-16 units, so thirty of them make
  // exactly 60, the limit. One more letter gives 61 and one more emoji 62, both refused, although
  // either name has only 31 code points.
  std::string emoji30;
  for (int i = 0; i < 30; ++i) emoji30 += "😀";
  struct Case {
    std::string name;
    bool ok;
  };
  // The last case tells units from bytes: replacing one letter with "Ж" leaves 60 units but 61
  // bytes of UTF-8, and it must pass.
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
  EXPECT_EQ(settings_text({SupportLevel::standard, std::nullopt}), "{\n  \"level\": \"standard\",\n  \"name\": null\n}");
  EXPECT_EQ(settings_text({SupportLevel::simple, "Ана \"Ж\"\\\n\x01"}),
            "{\n  \"level\": \"simple\",\n  \"name\": \"Ана \\\"Ж\\\"\\\\\\n\\u0001\"\n}");
}

// Python's json module, with indent 2 and non-ASCII kept, writes this same
// layout: it judges the escaping of random names. One run for all names: each
// goes in as hex, each answer comes back NUL-terminated.
std::vector<std::string> python_json(const std::string& level, const std::vector<std::string>& names) {
  // `level` is pasted into the script unescaped, so it must be a plain word without quotes. The
  // names may hold anything, since their hex digits mean nothing to the shell.
  std::string cmd =
      "python3 -c 'import json,sys\n"
      "for h in sys.argv[1:]: sys.stdout.write(json.dumps({\"level\": \"" + level +
      "\", \"name\": bytes.fromhex(h).decode()}, indent=2, ensure_ascii=False) + \"\\0\")'";
  for (const auto& name : names) {
    cmd += " ";
    // Needs unsigned char: a negative char would be widened to ffffffc3 and cut down to "ff" by
    // the small buffer.
    for (unsigned char c : name) {
      // Two digits and the terminating NUL.
      char b[3];
      std::snprintf(b, sizeof b, "%02x", c);
      cmd += b;
    }
  }
  std::vector<std::string> out;
  FILE* p = popen(cmd.c_str(), "r");
  // The empty list makes the caller's size check fail, so a missing judge cannot pass for
  // agreement.
  if (p == nullptr) return out;
  std::string all;
  // The output is appended by byte count, as it contains the NULs that separate the answers.
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
  pclose(p);
  // Each NUL ends one answer, so "a\0b\0" gives "a" and "b"; anything after the last NUL is
  // dropped.
  for (std::size_t pos = 0, nul; (nul = all.find('\0', pos)) != std::string::npos; pos = nul + 1)
    out.push_back(all.substr(pos, nul - pos));
  return out;
}

TEST(SettingsText, MatchesPythonJsonAndReadsBack) {
  // Holds both sides of the escaping rule: 0x01 and 0x1F must be escaped, while 0x7F, the slash,
  // the line separator 0x2028 and the other non-ASCII characters must come out unchanged.
  const char32_t pool[] = {U'a', U'"', U'\\', U'\n', U'\t', 0x01, 0x1F, 0x7F, U'/', 0xE9, 0x0416, 0x1F600, 0x2028};
  // The fixed seed gives the same names on every run, so a failure can be repeated.
  std::mt19937 rng(5);
  std::vector<std::string> names;
  for (int n = 0; n < 200; ++n) {
    // The "x" in front and the "y" behind keep a newline or tab from ending up at the edge of a
    // name, where parse_settings would trim it and the value read back would differ.
    std::string name = "x";
    for (int i = static_cast<int>(rng() % 10); i > 0; --i) base::append_utf8(name, pool[rng() % std::size(pool)]);
    names.push_back(name + "y");
  }
  std::vector<std::string> judged = python_json("guided", names);
  // Stops the test here on a mismatch, since the loop indexes `judged` by the position in `names`.
  ASSERT_EQ(judged.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    Settings s{SupportLevel::guided, names[i]};
    std::string text = settings_text(s);
    EXPECT_EQ(text, judged[i]) << names[i];
    auto back = parse_settings(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
  }
}

// Built on first use and shared by the tests that save.
const records::SchemaSet& schemas() {
  static const records::SchemaSet s = records::build_schema_set();
  return s;
}

records::Timestamp noon() {
  using namespace std::chrono;
  return sys_days(year(2026) / January / 31) + hours(12);
}

std::string stored_text(const vault::LoadedVault& loaded) {
  const auto* bytes = loaded.files.find(kSettingsPath);
  return bytes ? std::string(base::as_text(*bytes)) : std::string("<none>");
}

TEST(WriteSettings, StoresTheCheckedSettingsThroughATransaction) {
  vault::test::TestVault v;
  base::FixedClock clock(noon());
  index::Index index = index::rebuild_index(&v.loaded, schemas());
  auto written = write_settings(*v.store, &v.loaded, index, schemas(), clock, {"simple", "  Ana  "});
  ASSERT_TRUE(written) << base::error_text(written.error());
  // The name comes back trimmed, and the stored text below holds that same trimmed form.
  EXPECT_EQ(*written, (Settings{SupportLevel::simple, "Ana"}));
  EXPECT_EQ(stored_text(v.loaded), "{\n  \"level\": \"simple\",\n  \"name\": \"Ana\"\n}");
  auto read = read_settings(&v.loaded);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, *written);
  EXPECT_EQ(support_level(&v.loaded), SupportLevel::simple);
  auto entries = audit::read_audit_entries(&v.loaded);
  ASSERT_TRUE(entries);
  ASSERT_FALSE(entries->empty());
  EXPECT_EQ(entries->back().action, "settings");
  // The first save has no "before"; its "after" is the stored file's hash.
  EXPECT_EQ(entries->back().id, "settings");
  EXPECT_EQ(entries->back().source, "app/settings.json");
  EXPECT_EQ(entries->back().before, std::nullopt);
  EXPECT_EQ(entries->back().after, base::sha256_hex(stored_text(v.loaded)));
  // Saving refreshes the index for the changed path, but the settings file must not turn into an
  // entry of it.
  EXPECT_TRUE(index.entries().empty());

  // What was saved is what a fresh load reads, byte for byte.
  std::string before = stored_text(v.loaded);
  v.reload();
  EXPECT_EQ(stored_text(v.loaded), before);

  // A second save over an existing file: the blank name is stored as null, and this time there is
  // earlier content for the audit entry to refer to.
  auto blank = write_settings(*v.store, &v.loaded, index, schemas(), clock, {"standard", "   "});
  ASSERT_TRUE(blank);
  EXPECT_EQ(stored_text(v.loaded), "{\n  \"level\": \"standard\",\n  \"name\": null\n}");
  EXPECT_EQ(support_level(&v.loaded), SupportLevel::standard);
  auto later = audit::read_audit_entries(&v.loaded);
  ASSERT_TRUE(later);
  // Links the two saves: the hash recorded as "before" is that of the first save's text.
  EXPECT_EQ(later->back().before, base::sha256_hex(before));
}

TEST(WriteSettings, RefusalsLeaveTheVaultAsItWas) {
  vault::test::TestVault v;
  base::FixedClock clock(noon());
  index::Index index;
  // Compared after each refusal to show that no commit took place.
  std::string revision = v.loaded.revision;

  auto bad = write_settings(*v.store, &v.loaded, index, schemas(), clock, {"Guided", std::nullopt});
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().problems, ElementsAre("level: must be standard, simple, or guided, not Guided"));
  auto long_name = write_settings(*v.store, &v.loaded, index, schemas(), clock, {"guided", std::string(61, 'x')});
  ASSERT_FALSE(long_name);
  EXPECT_TRUE(long_name.error().is(base::ErrorKind::invalid));
  EXPECT_EQ(v.loaded.revision, revision);
  EXPECT_EQ(stored_text(v.loaded), "<none>");

  // A failing save: the error as it is, nothing changed in memory.
  v.fs->reset();
  // The choice below is valid and passes the checks, so the failure comes from storing it: the
  // first rename reports a full disk.
  v.fs->fail_call(vault::FsOp::rename, 1, std::make_error_code(std::errc::no_space_on_device));
  auto failed = write_settings(*v.store, &v.loaded, index, schemas(), clock, {"guided", std::nullopt});
  ASSERT_FALSE(failed);
  EXPECT_EQ(v.loaded.revision, revision);
  EXPECT_EQ(stored_text(v.loaded), "<none>");
}

TEST(WriteSettings, UnreadableVault) {
  vault::test::TestVault v;
  base::FixedClock clock(noon());
  index::Index index;
  // Both the level and the vault are wrong here; `invalid` must win, because the choice is checked
  // before the transaction is tried.
  auto checked_first = write_settings(*v.store, nullptr, index, schemas(), clock, {"expert", std::nullopt});
  ASSERT_FALSE(checked_first);
  EXPECT_TRUE(checked_first.error().is(base::ErrorKind::invalid));
  auto not_open = write_settings(*v.store, nullptr, index, schemas(), clock, {"simple", std::nullopt});
  ASSERT_FALSE(not_open);
  EXPECT_TRUE(not_open.error().is(base::ErrorKind::not_open));
  EXPECT_EQ(*read_settings(nullptr), (Settings{SupportLevel::standard, std::nullopt}));
  EXPECT_EQ(support_level(nullptr), SupportLevel::guided);
}

TEST(WriteSettings, ThroughTheVault) {
  vault::test::TestVault v;
  base::FixedClock clock(noon());
  index::Index index;
  // Takes the store and the loaded state out of `v`, so from here on only `loaded` may be used.
  vault::Vault loaded{std::move(v.store), std::move(v.loaded), ""};
  ASSERT_TRUE(write_settings({loaded, index, schemas(), clock}, {"guided", "Ana"}));
  EXPECT_EQ(*read_settings(loaded), (Settings{SupportLevel::guided, "Ana"}));
  EXPECT_EQ(support_level(loaded), SupportLevel::guided);
  ASSERT_TRUE(write_settings({loaded, index, schemas(), clock}, {"standard", std::nullopt}));
  EXPECT_EQ(support_level(loaded), SupportLevel::standard);

  // The store is still there and only the loaded state is missing, so the refusal below comes from
  // the missing state and not from a missing store.
  vault::Vault unreadable{std::move(loaded.store), std::nullopt, "vault.tar.age is missing"};
  EXPECT_EQ(*read_settings(unreadable), (Settings{SupportLevel::standard, std::nullopt}));
  EXPECT_EQ(support_level(unreadable), SupportLevel::guided);
  auto refused = write_settings({unreadable, index, schemas(), clock}, {"simple", std::nullopt});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(base::ErrorKind::not_open));
  EXPECT_TRUE(index::rebuild_index(unreadable, schemas()).entries().empty());
}

}  // namespace
}  // namespace quen::settings
