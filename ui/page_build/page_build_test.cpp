/*
 * Runs the checks and the table maker on a fake build made in memory. good_build() returns a map
 * from key to text that the checks should accept; a test changes at most a few entries, and
 * check_folder() writes the map to a temporary folder, reads it back and checks it, so the folder
 * reader is exercised along with the rules. Refusals are tested by searching the error text for
 * expected parts, which leaves room for further lines about the same change. The link test goes to
 * the reader directly, and the hash test needs no folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "core/base/test_support.h"
#include "ui/page_build/page_build.h"
#include "ui/page_build/page_table.h"

namespace quen::page_build {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// The three names carry hashes of exactly kHashLength (8) characters. The refusal cases below
// repeat these names as literals, so a change here has to be made there too.
constexpr std::string_view kEntry = "/assets/index-a1b2c3d4.js";
constexpr std::string_view kScreens = "/assets/App-e5f6g7h8.js";
constexpr std::string_view kStylesheet = "/assets/index-i9j0k1l2.css";

// head_extra lands just before </head>, after the regular script and stylesheet tags, so a case
// adds one tag to a page that is otherwise accepted. entry changes only the script's src; the
// stylesheet link stays at kStylesheet.
std::string start_page(std::string_view head_extra = "", std::string_view entry = kEntry) {
  return "<!doctype html>\n<html lang=\"en\">\n  <head>\n    <meta charset=\"UTF-8\" />\n"
         "    <link rel=\"icon\" type=\"image/svg+xml\" href=\"/favicon.svg\" />\n"
         "    <title>Quenmarrow</title>\n"
         "    <script type=\"module\" crossorigin src=\"" +
         std::string(entry) + "\"></script>\n    <link rel=\"stylesheet\" crossorigin href=\"" +
         std::string(kStylesheet) + "\">\n" + std::string(head_extra) +
         "  </head>\n  <body>\n    <div id=\"root\"></div>\n  </body>\n</html>\n";
}

// A build of fake files shaped like the real one: 113 files, 54 faces.
Files good_build() {
  Files files;
  files["/index.html"] = start_page();
  files["/favicon.svg"] = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  files[std::string(kEntry)] = "import(\"./App-e5f6g7h8.js\");";
  files[std::string(kScreens)] = "export const App = 1;";
  std::string css;
  // n numbers the faces in the order expected_font_faces() returns them, which ties each .woff2
  // name to that order: the 53rd face gets h1000052.
  int n = 0;
  for (const std::string& face : expected_font_faces()) {
    // Starting at 1000000 keeps the number at seven digits, so with the letter in front the hash
    // has the required 8 characters for all 54 faces (h1000000 to h1000053).
    const std::string hash = "h" + std::to_string(1000000 + n++);
    files["/assets/" + face + "-" + hash + ".woff2"] = "wOF2 fake " + face;
    // The .woff name swaps the "h" for an "x", as in x1000052 beside h1000052, so the two files of
    // a face have different hashes, as files with different content would. With two files per face
    // this gives 108 fonts, and the five other files bring the total to 113.
    files["/assets/" + face + "-x" + hash.substr(1) + ".woff"] = "wOFF fake " + face;
    css += "@font-face{font-family:x;src:url(/assets/" + face + "-" + hash + ".woff2)}";
  }
  files[std::string(kStylesheet)] = css;
  return files;
}

void write_folder(const fs::path& root, const Files& files) {
  for (const auto& [key, text] : files) {
    // The leading "/" has to go: joining a path that starts with "/" would discard root and write
    // outside the temporary folder.
    const fs::path path = root / key.substr(1);
    fs::create_directories(path.parent_path());
    test_support::write_bytes(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
}

// Errors of the reader and of the checks come back the same way, so a caller sees only the text.
// The result owns its bytes and does not need the folder after the return.
base::Expected<CheckedBuild, std::string> check_folder(const Files& files) {
  test_support::TempDir dir;
  write_folder(dir.path, files);
  auto read = read_output_folder(dir.path);
  if (!read) return base::fail(read.error());
  return check_build(std::move(*read));
}

TEST(PageBuild, FontSetIsTheFiftyFourFaces) {
  const auto faces = expected_font_faces();
  EXPECT_EQ(faces.size(), 54u);
  const auto count = [&](std::string_view prefix) {
    return std::count_if(faces.begin(), faces.end(), [&](const std::string& f) { return f.starts_with(prefix); });
  };
  // 35 + 12 + 7 = 54, so these three prefixes account for the whole set and no other family can
  // slip in.
  EXPECT_EQ(count("source-sans-3-"), 35);
  EXPECT_EQ(count("source-serif-4-"), 12);
  EXPECT_EQ(count("source-code-pro-"), 7);
  EXPECT_EQ(std::count(faces.begin(), faces.end(), "source-serif-4-greek-ext-400-normal"), 0);
  EXPECT_EQ(std::count(faces.begin(), faces.end(), "source-sans-3-vietnamese-400-italic"), 1);
  EXPECT_EQ(std::count(faces.begin(), faces.end(), "source-code-pro-greek-ext-400-normal"), 1);
}

TEST(PageBuild, AcceptsTheExpectedBuild) {
  auto build = check_folder(good_build());
  ASSERT_TRUE(build) << build.error();
  EXPECT_EQ(build->files.size(), 113u);
  EXPECT_EQ(build->entry_chunk, kEntry);
  EXPECT_EQ(build->screens_chunk, kScreens);
  EXPECT_EQ(build->stylesheet, kStylesheet);
  // The order has to come from the code under test: the map is sorted, but that order is lost on
  // disk, where a directory listing has no specified order.
  EXPECT_TRUE(std::is_sorted(build->files.begin(), build->files.end(),
                             [](const BuiltFile& a, const BuiltFile& b) { return a.key < b.key; }));
}

TEST(PageBuild, RefusesEveryDifferenceByName) {
  struct Case {
    std::string what;
    std::function<void(Files&)> change;
    // Each text must occur somewhere in the refusal; lines beyond these do not fail the case.
    std::vector<std::string> messages;
  };
  // The number 52 depends on this face's place in expected_font_faces(). If the order changes, the
  // erase in the first case finds nothing and its assertion reports it.
  const std::string font = "/assets/source-code-pro-greek-ext-400-normal-h1000052.woff2";
  // Added tags point at files that exist, such as /favicon.svg, unless the missing reference is
  // itself the point. The upper-case STYLE shows that attribute names are matched regardless of
  // case. Erasing 11 characters removes exactly "@font-face{", leaving 53 rules.
  const std::vector<Case> cases = {
      {"a font missing",
       [&](Files& f) { ASSERT_EQ(f.erase(font), 1u); },
       {"missing font file /assets/source-code-pro-greek-ext-400-normal-<hash>.woff2", "112 files, not 113"}},
      {"an extra file", [](Files& f) { f["/robots.txt"] = "x"; }, {"unexpected file /robots.txt", "114 files"}},
      {"an extra file in assets", [](Files& f) { f["/assets/notes-abcd1234.txt"] = "x"; },
       {"unexpected file /assets/notes-abcd1234.txt"}},
      {"a font of another face", [](Files& f) { f["/assets/source-sans-3-latin-300-normal-abcd1234.woff2"] = "x"; },
       {"unexpected font file /assets/source-sans-3-latin-300-normal-abcd1234.woff2"}},
      {"a third chunk", [](Files& f) { f["/assets/vendor-abcd1234.js"] = "x"; },
       {"a third script chunk /assets/vendor-abcd1234.js"}},
      {"a stylesheet of the screens", [](Files& f) { f["/assets/App-abcd1234.css"] = "p{}"; },
       {"a stylesheet other than the font faces: /assets/App-abcd1234.css"}},
      {"a data: URL in the stylesheet",
       [](Files& f) { f[std::string(kStylesheet)] += "a{background:url(data:image/png;base64,AAAA)}"; },
       {"the stylesheet /assets/index-i9j0k1l2.css holds a data: URL"}},
      {"a face too few", [](Files& f) { f[std::string(kStylesheet)].erase(0, 11); },
       {"holds 53 @font-face rules, not 54"}},
      {"an inline script", [](Files& f) { f["/index.html"] = start_page("<script>alert(1)</script>\n"); },
       {"index.html holds an inline script"}},
      {"a module script with content",
       [](Files& f) { f["/index.html"] = start_page("<script type=\"module\" src=\"/favicon.svg\">go()</script>\n"); },
       {"index.html holds an inline script"}},
      {"an inline style", [](Files& f) { f["/index.html"] = start_page("<style>p{}</style>\n"); },
       {"index.html holds a <style> element"}},
      {"a style attribute", [](Files& f) { f["/index.html"] = start_page("<meta name=\"x\" STYLE=\"color:red\">\n"); },
       {"index.html holds a style= attribute on <meta>"}},
      {"an event handler", [](Files& f) { f["/index.html"] = start_page("<link rel=\"x\" href=\"/favicon.svg\" onload=\"go()\">\n"); },
       {"index.html holds an event handler attribute onload="}},
      {"a nonce placeholder", [](Files& f) { f["/index.html"] = start_page("<meta name=\"n\" content=\"%NONCE%\">\n"); },
       {"index.html holds a nonce placeholder"}},
      {"a reference to a missing file",
       [](Files& f) { f["/index.html"] = start_page("<link rel=\"modulepreload\" href=\"/assets/gone-abcd1234.js\">\n"); },
       {"index.html names /assets/gone-abcd1234.js, which is not in the build"}},
      {"the screens chunk loaded as a second script",
       [](Files& f) { f["/index.html"] = start_page("<script type=\"module\" src=\"/assets/App-e5f6g7h8.js\"></script>\n"); },
       {"index.html must load exactly the entry chunk /assets/index-a1b2c3d4.js"}},
      {"a 7-character hash",
       [](Files& f) {
         // The entry chunk is renamed in both the folder and the start page, so the count stays
         // 113 and the page's reference resolves. The short hash is then reported itself, and the
         // file does not count as the entry chunk either.
         f.erase(std::string(kEntry));
         f["/assets/index-a1b2c3d.js"] = "x";
         f["/index.html"] = start_page("", "/assets/index-a1b2c3d.js");
       },
       {"the build hash \"a1b2c3d\" of /assets/index-a1b2c3d.js has 7 characters, not 8",
        "missing the entry chunk /assets/index-<hash>.js"}},
      {"no start page", [](Files& f) { f.erase("/index.html"); }, {"missing /index.html"}},
      {"no screens chunk", [](Files& f) { f.erase(std::string(kScreens)); },
       {"missing the screens chunk /assets/App-<hash>.js"}},
  };
  for (const Case& c : cases) {
    // A fresh build per case keeps one change from leaking into the next.
    Files files = good_build();
    c.change(files);
    auto build = check_folder(files);
    ASSERT_FALSE(build) << c.what;
    for (const std::string& message : c.messages)
      EXPECT_NE(build.error().find(message), std::string::npos) << c.what << "\n" << build.error();
  }
}

TEST(PageBuild, RefusesALinkInTheOutputFolder) {
  test_support::TempDir dir;
  write_folder(dir.path, good_build());
  // The link points to a regular file of the same build, so a reader that followed links would
  // take it for an ordinary file.
  fs::create_symlink(dir.path / "favicon.svg", dir.path / "assets" / "icon-abcd1234.svg");
  auto read = read_output_folder(dir.path);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find("/assets/icon-abcd1234.svg is neither a file nor a folder"), std::string::npos);
}

TEST(PageTable, ScriptHashIsBase64WithPaddingOfSha256) {
  const auto bytes = [](std::string_view s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  EXPECT_EQ(script_hash(bytes("")), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  // This digest contains "+", "/" and a closing "=", so it tells standard Base64 from the URL-safe
  // alphabet and from output without padding.
  EXPECT_EQ(script_hash(bytes("abc")), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(PageTable, SourceNamesEveryKeyAndTheBlob) {
  auto build = check_folder(good_build());
  ASSERT_TRUE(build) << build.error();
  // The quotes in the path test two layers of escaping: once for the assembler's string, giving
  // \", and again for the C++ literal around it, giving \\\".
  auto table = make_page_table(*build, "/tmp/with \"quote\"/blob.bin");
  ASSERT_TRUE(table) << table.error();
  // The brace, quotes and comma are part of the search, so a key must open a table row and not
  // merely appear somewhere in the source.
  for (const BuiltFile& file : build->files) EXPECT_NE(table->source.find("{\"" + file.key + "\", "), std::string::npos);
  EXPECT_NE(table->source.find(".incbin \\\"/tmp/with \\\\\\\"quote\\\\\\\"/blob.bin\\\""), std::string::npos)
      << table->source.substr(0, 800);
  // In byte order "A" sorts before the lower-case letters, so the first file is
  // /assets/App-e5f6g7h8.js and this looks for the hash of the screens chunk.
  EXPECT_NE(table->source.find(script_hash(build->files.front().bytes)), std::string::npos);
}

}  // namespace
}  // namespace quen::page_build
