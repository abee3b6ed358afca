/*
 * Checks the profile functions, mostly against real files in temporary folders. The usual path is
 * to put text on disk, or let a save function write it, and then compare what the load functions
 * return, the exact bytes, the modes and whether a ".new" sibling remains. Some tests rewrite a
 * file between two calls and rely on the second call seeing the new text. The language tag and
 * layout normalising tests touch no files.
 */
#include "app/profile/profile.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/base/test_support.h"

namespace quen::profile {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_text;

std::string read_text(const fs::path& path) {
  auto bytes = test_support::read_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Uses lstat, so for a link the result describes the link itself and not its target; the mask
// keeps the nine permission bits and drops the file type.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// An empty text still gives a set data_folder holding an empty path, which is not equal to a
// Stored without a folder.
Stored with_folder(std::string folder) {
  Stored s;
  s.data_folder = fs::path(std::move(folder));
  return s;
}

struct LoadCase {
  const char* name;
  const char* text;
  Stored expected;
};

// Many rejected cases carry a valid "/data" folder and still expect Stored{}: one bad member must
// discard the good ones too, so no half-read profile reaches the caller. The array form gives the
// members by position: folder, appearance, language, layout.
TEST(LoadProfile, ReadsLenientlyAndAnyErrorGivesTheDefaults) {
  // The C++ literal here and the JSON text below both double the backslash, so each stands for the
  // path D:\Vault.
  Stored dark_in_d = with_folder("D:\\Vault");
  dark_in_d.appearance = Appearance::dark;
  Stored full = with_folder("/data");
  full.appearance = Appearance::light;
  full.language = "pt-BR";
  full.home_layout = HomeLayout{{"important"}, {"toCheck"}};
  Stored layout_only;
  // Only hidden is given, so order must come back empty: loading does not fill in the missing
  // section names.
  layout_only.home_layout = HomeLayout{{}, {"glance"}};
  Stored empty_folder = with_folder("");
  const LoadCase cases[] = {
      {"extra member ignored", R"({"dataFolder":"/data","extra":1})", with_folder("/data")},
      {"windows path and object appearance", R"({"dataFolder":"D:\\Vault","appearance":{"dark":null}})",
       dark_in_d},
      {"every member",
       R"({"dataFolder":"/data","appearance":"light","language":"pt-BR","homeLayout":{"order":["important"],"hidden":["toCheck"],"x":2}})",
       full},
      {"array form", R"(["/data","light","pt-BR",[["important"],["toCheck"]]])", full},
      {"layout lists may be absent", R"({"homeLayout":{"hidden":["glance"]}})", layout_only},
      {"empty folder text is a path", R"({"dataFolder":""})", empty_folder},
      {"nulls", R"({"dataFolder":null,"language":null,"homeLayout":null})", Stored{}},
      {"trailing white space", "{\"dataFolder\":\"/data\"} \t\r\n", with_folder("/data")},
      {"unknown member twice is fine", R"({"dataFolder":"/data","x":1,"x":2})", with_folder("/data")},
      {"appearance Dark", R"({"dataFolder":"/data","appearance":"Dark"})", Stored{}},
      {"appearance null", R"({"dataFolder":"/data","appearance":null})", Stored{}},
      {"second value", R"({"dataFolder":"/data"} {})", Stored{}},
      {"trailing text", R"({"dataFolder":"/data"} x)", Stored{}},
      {"known member twice", R"({"dataFolder":"/data","dataFolder":"/other"})", Stored{}},
      {"layout member twice", R"({"dataFolder":"/data","homeLayout":{"order":[],"order":[]}})", Stored{}},
      {"wrong type in a layout", R"({"dataFolder":"/data","homeLayout":{"order":[1]}})", Stored{}},
      {"folder a number", R"({"dataFolder":1})", Stored{}},
      {"not an object", R"("text")", Stored{}},
      {"empty array", R"([])", Stored{}},
      {"array too long", R"(["/data","light",null,null,5])", Stored{}},
      {"broken", R"({"dataFolder":)", Stored{}},
      {"invalid UTF-8", "{\"dataFolder\":\"/d\xff\"}", Stored{}},
      {"comment", "{\"dataFolder\":\"/data\"} // note", Stored{}},
  };
  for (const LoadCase& c : cases) {
    TempDir dir;
    write_text(dir.path / "settings.json", c.text);
    EXPECT_EQ(load_profile(dir.path), c.expected) << c.name;
  }
  TempDir none;
  EXPECT_EQ(load_profile(none.path / "missing"), Stored{});
}

TEST(SaveProfile, WritesThePrettyTextAndCreatesAPrivateFolder) {
  TempDir dir;
  const fs::path folder = dir.path / "a" / "profile";
  Stored stored = with_folder("C:\\Users\\Ana\\Vault");
  stored.appearance = Appearance::dark;
  stored.language = "sr-Latn";
  stored.home_layout = HomeLayout{{"toCheck", "glance", "comingUp", "important"}, {}};
  ASSERT_TRUE(save_profile(folder, stored));
  // Each backslash of the path is doubled once by JSON and again by the C++ literal, hence four
  // here for one in the path. The empty list stays on one line, and the text ends at the brace
  // without a line feed.
  EXPECT_EQ(read_text(folder / "settings.json"),
            "{\n"
            "  \"dataFolder\": \"C:\\\\Users\\\\Ana\\\\Vault\",\n"
            "  \"appearance\": \"dark\",\n"
            "  \"language\": \"sr-Latn\",\n"
            "  \"homeLayout\": {\n"
            "    \"order\": [\n"
            "      \"toCheck\",\n"
            "      \"glance\",\n"
            "      \"comingUp\",\n"
            "      \"important\"\n"
            "    ],\n"
            "    \"hidden\": []\n"
            "  }\n"
            "}");
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(load_profile(folder), stored);
  EXPECT_FALSE(fs::exists(folder / "settings.new"));

  ASSERT_TRUE(save_profile(folder, Stored{}));
  // An unset folder is written as null, while an unset language and layout are left out
  // altogether.
  EXPECT_EQ(read_text(folder / "settings.json"), "{\n  \"dataFolder\": null,\n  \"appearance\": \"system\"\n}");
}

TEST(SaveProfile, AnExistingFolderKeepsItsMode) {
  TempDir dir;
  // 0755 differs from the 0700 a new folder gets, so a save that set the mode on an existing
  // folder would fail here.
  fs::permissions(dir.path, fs::perms(0755));
  ASSERT_TRUE(save_profile(dir.path, Stored{}));
  EXPECT_EQ(mode_of(dir.path), 0755u);
}

TEST(WriteAtomically, AStaleTemporaryIsReplacedNotFollowedAndTheNewFileIsPrivate) {
  TempDir dir;
  const fs::path target = dir.path / "daily-code.txt";
  const fs::path elsewhere = dir.path / "elsewhere.txt";
  write_text(elsewhere, "keep me");
  // A stale temporary that is a link to another file.
  fs::create_symlink(elsewhere, dir.path / "daily-code.new");
  ASSERT_TRUE(write_atomically(target, base::as_bytes(std::string_view("one\n"))));
  EXPECT_EQ(read_text(target), "one\n");
  EXPECT_EQ(read_text(elsewhere), "keep me");
  EXPECT_EQ(mode_of(target), 0600u);
  // symlink_status looks at the name itself, so even a link whose target is gone would count as
  // left behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path / "daily-code.new")));

  // A stale temporary with a wider mode.
  write_text(dir.path / "daily-code.new", "stale stale stale");
  // Reusing the stale file would carry 0644 over to the target with the rename; the 0600 below
  // shows that a new one was made.
  fs::permissions(dir.path / "daily-code.new", fs::perms(0644));
  ASSERT_TRUE(write_atomically(target, base::as_bytes(std::string_view("two\n"))));
  EXPECT_EQ(read_text(target), "two\n");
  EXPECT_EQ(mode_of(target), 0600u);

  // A name without an extension gets ".new" appended.
  write_text(dir.path / "plain.new", "stale");
  ASSERT_TRUE(write_atomically(dir.path / "plain", base::as_bytes(std::string_view("x"))));
  EXPECT_EQ(read_text(dir.path / "plain"), "x");
  EXPECT_FALSE(fs::exists(dir.path / "plain.new"));
}

TEST(WriteAtomically, AFailedWriteLeavesTheFileAndTheTemporary) {
  TempDir dir;
  ASSERT_TRUE(save_profile(dir.path, with_folder("/data")));
  const std::string before = read_text(dir.path / "settings.json");
  // A temporary that cannot be taken away (a folder with content).
  write_text(dir.path / "settings.new" / "inside", "x");
  // Removing the stale sibling fails first, so the save stops before settings.json is touched.
  auto failed = save_profile(dir.path, Stored{});
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().message().empty());
  EXPECT_EQ(read_text(dir.path / "settings.json"), before);
  EXPECT_TRUE(fs::exists(dir.path / "settings.new"));

  fs::remove_all(dir.path / "settings.new");
  write_text(dir.path / "settings.new", "left by a failed write");
  ASSERT_TRUE(save_profile(dir.path, Stored{}));
  EXPECT_EQ(load_profile(dir.path), Stored{});
  EXPECT_FALSE(fs::exists(dir.path / "settings.new"));
}

// Only the form counts, not whether the language exists: "zz-abcdefgh" passes with a further part
// of exactly 8 characters, "en-abcdefghi" fails with 9, and "en-a" fails with 1. "x-abcdefgh"
// fails because its first part has one letter, and "en--US" because a part is empty.
TEST(LanguageTag, ShapeCheckOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"en", true},       {"es", true},     {"pt-BR", true},    {"sr-Cyrl", true}, {"sr-Latn", true},
      {"fil", true},      {"de-1996", true}, {"x-abcdefgh", false}, {"zz-abcdefgh", true},
      {"EN", false},      {"e", false},     {"engl", false},    {"en-", false},    {"en--US", false},
      {"pt_BR", false},   {"", false},      {"en-a", false},    {"en-abcdefghi", false}, {"en-U$", false},
      {"-en", false},
  };
  for (auto [tag, ok] : cases) EXPECT_EQ(check_language_tag(tag), ok) << tag;
}

// In the first case the second "glance" and the unknown "notASection" are dropped, leaving
// important, glance; comingUp and toCheck then follow in default order. "Glance" and "IMPORTANT"
// match nothing because case counts, so that layout falls back to the default. Hiding all four
// sections is kept and is not the default.
TEST(HomeLayout, NormalisesAndKnowsTheDefault) {
  struct Case {
    HomeLayout given;
    HomeLayout expected;
    bool is_default;
  };
  const std::vector<std::string> all = {"glance", "comingUp", "toCheck", "important"};
  const Case cases[] = {
      {{{"important", "glance", "glance", "notASection"}, {"toCheck", "toCheck"}},
       {{"important", "glance", "comingUp", "toCheck"}, {"toCheck"}},
       false},
      {{all, {}}, {all, {}}, true},
      {{{}, {}}, {all, {}}, true},
      {{{}, {"important", "toCheck", "comingUp", "glance"}}, {all, all}, false},
      {{{"Glance"}, {"IMPORTANT"}}, {all, {}}, true},
  };
  for (const Case& c : cases) {
    HomeLayout got = normalise_home_layout(c.given);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(is_default_home_layout(got), c.is_default);
  }
  // Normalising would turn both of these into the default, so the two false answers show that the
  // check compares the layout as given; a caller has to normalise first.
  EXPECT_FALSE(is_default_home_layout({{"glance", "comingUp", "toCheck"}, {}}));
  EXPECT_FALSE(is_default_home_layout({{"glance", "comingUp", "toCheck", "important", "glance"}, {}}));
}

TEST(HomeLayout, StoredLayoutIsNormalisedOnRead) {
  TempDir dir;
  EXPECT_EQ(stored_home_layout(dir.path), std::nullopt);
  write_text(dir.path / "settings.json", R"({"homeLayout":{"order":["toCheck","x"],"hidden":[]}})");
  EXPECT_EQ(stored_home_layout(dir.path), (HomeLayout{{"toCheck", "glance", "comingUp", "important"}, {}}));
  write_text(dir.path / "settings.json", R"({"homeLayout":{"order":["glance"],"hidden":[]}})");
  // A lone "glance" is filled up to the default order, and a layout equal to the default is
  // reported as none.
  EXPECT_EQ(stored_home_layout(dir.path), std::nullopt);
}

TEST(DataFolder, SetKeepsTheOtherMembersAndForgetNeedsAFile) {
  TempDir dir;
  ASSERT_TRUE(forget_data_folder(dir.path / "never"));
  EXPECT_FALSE(fs::exists(dir.path / "never"));
  write_text(dir.path / "settings.json", R"({"appearance":"dark","extra":true})");
  ASSERT_TRUE(set_data_folder(dir.path, "/data"));
  Stored expected = with_folder("/data");
  expected.appearance = Appearance::dark;
  EXPECT_EQ(load_profile(dir.path), expected);
  // The file is written again from a Stored, so a member that Stored has no field for does not
  // survive the change.
  EXPECT_EQ(read_text(dir.path / "settings.json").find("extra"), std::string::npos);
  ASSERT_TRUE(forget_data_folder(dir.path));
  expected.data_folder.reset();
  EXPECT_EQ(load_profile(dir.path), expected);
  // A broken file is replaced by the defaults plus the one change.
  write_text(dir.path / "settings.json", "{broken");
  ASSERT_TRUE(set_data_folder(dir.path, "/x"));
  EXPECT_EQ(load_profile(dir.path), with_folder("/x"));
}

// Errors are told apart by variant: text that reads but is no code gives a VaultError, while bytes
// that are not UTF-8 and a missing file both give DailyCodeUnreadable.
TEST(DailyCode, WrittenPrivatelyReadLenientlyRemovedIdempotently) {
  TempDir dir;
  const fs::path folder = dir.path / "profile";
  codes::CodeKey key = codes::new_code();
  ASSERT_TRUE(write_daily_code(folder, key));
  const std::string text = read_text(folder / "daily-code.txt");
  EXPECT_EQ(text, std::string(base::as_text(codes::code_text(key))) + "\n");
  EXPECT_EQ(mode_of(folder / "daily-code.txt"), 0600u);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_FALSE(fs::exists(folder / "daily-code.new"));
  auto read = read_daily_code(folder);
  ASSERT_TRUE(read);
  EXPECT_TRUE(*read == key);

  // Another editor: lower case, carriage return, spaces, blank lines.
  std::string edited;
  // Drops the final line feed and lower-cases the rest; tolower needs a value in the unsigned char
  // range, since a negative char could be undefined behaviour.
  for (char c : text.substr(0, text.size() - 1)) edited += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // insert throws when the position lies past the end, so the code text must have at least 20
  // characters.
  edited.insert(20, "  ");
  write_text(folder / "daily-code.txt", "\r\n" + edited + "\r\n\r\n");
  read = read_daily_code(folder);
  ASSERT_TRUE(read);
  EXPECT_TRUE(*read == key);

  write_text(folder / "daily-code.txt", "not a code\n");
  read = read_daily_code(folder);
  ASSERT_FALSE(read);
  ASSERT_TRUE(std::holds_alternative<base::VaultError>(read.error()));
  EXPECT_TRUE(std::get<base::VaultError>(read.error()).has_code("invalidCode"));

  write_text(folder / "daily-code.txt", "\xff\xfe");
  read = read_daily_code(folder);
  ASSERT_FALSE(read);
  EXPECT_TRUE(std::holds_alternative<DailyCodeUnreadable>(read.error()));

  ASSERT_TRUE(remove_daily_code(folder));
  EXPECT_FALSE(fs::exists(folder / "daily-code.txt"));
  ASSERT_TRUE(remove_daily_code(folder));
  read = read_daily_code(folder);
  ASSERT_FALSE(read);
  EXPECT_TRUE(std::holds_alternative<DailyCodeUnreadable>(read.error()));
}

}  // namespace
}  // namespace quen::profile
