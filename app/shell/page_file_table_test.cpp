/*
 * Checks the table built into the executable against a fixed list of files, and checks with small
 * hand-made tables that corrupt data ends the process. Build hashes are part of most file names,
 * so without_hash reduces a key to a stable shape, expected_keys lists those shapes and key_like
 * finds the real key for one. The tests of the embedded table read files through lookup and
 * compare the start page, stylesheet, icon and script hashes with one another or with fixed text.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <set>

#include "app/shell/page_file_table.h"

namespace quen::shell {
namespace {

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Builds a policy source from the SHA-256 of the bytes. The 32-byte digest encodes to 44 base64
// characters, and EVP_EncodeBlock adds a NUL that its return value does not count, hence the
// buffer of 45.
std::string sha256_source(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[32];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr), 1);
  unsigned char base64[45];
  const int n = EVP_EncodeBlock(base64, digest, 32);
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), static_cast<std::size_t>(n)) + "'";
}

// The key with its 8-character build hash replaced by "H", or "" when the
// key has no such hash.
std::string without_hash(std::string_view key) {
  const auto dot = key.rfind('.');
  // The search runs backwards from the dot, so the dash found is the last one before the
  // extension: "/assets/index-Ab12Cd34.js" has 8 characters between the two and becomes
  // "/assets/index-H.js".
  const auto dash = key.rfind('-', dot);
  if (dot == std::string_view::npos || dash == std::string_view::npos || dot - dash - 1 != 8) return "";
  for (std::size_t i = dash + 1; i < dot; ++i)
    if (!std::isalnum(static_cast<unsigned char>(key[i]))) return "";
  return std::string(key.substr(0, dash + 1)) + "H" + std::string(key.substr(dot));
}

// The shapes add up to 113: 5 fixed files, then 5 faces x 7 subsets x 2 formats = 70, 2 x 6 x 2 =
// 24 and 1 x 7 x 2 = 14.
std::set<std::string> expected_keys() {
  std::set<std::string> keys = {"/index.html", "/favicon.svg", "/assets/index-H.js", "/assets/App-H.js",
                                "/assets/index-H.css"};
  const std::vector<std::string> all = {"latin", "latin-ext", "cyrillic", "cyrillic-ext", "greek", "greek-ext",
                                        "vietnamese"};
  std::vector<std::string> no_greek_ext = all;
  std::erase(no_greek_ext, "greek-ext");
  const auto add = [&](std::string family, std::vector<std::string> faces, const std::vector<std::string>& subsets) {
    for (const std::string& face : faces)
      for (const std::string& subset : subsets)
        for (const char* ext : {".woff2", ".woff"}) keys.insert("/assets/" + family + "-" + subset + "-" + face + "-H" + ext);
  };
  add("source-sans-3", {"400-normal", "400-italic", "500-normal", "600-normal", "700-normal"}, all);
  add("source-serif-4", {"400-normal", "600-normal"}, no_greek_ext);
  add("source-code-pro", {"400-normal"}, all);
  return keys;
}

// Returns the first key with the given shape, or an empty string when none matches. The start page
// and the icon have an empty shape, so they cannot be found by name this way.
std::string key_like(const PageFileTable& table, std::string_view pattern) {
  for (std::string_view key : table.keys())
    if (without_hash(key) == pattern) return std::string(key);
  return "";
}

TEST(EmbeddedPageTable, HoldsExactlyTheExpectedFiles) {
  const PageFileTable table = PageFileTable::embedded();
  const auto keys = table.keys();
  ASSERT_EQ(keys.size(), 113u);
  std::set<std::string> found;
  for (std::string_view key : keys) {
    // The start page and the icon carry no build hash and stand for themselves.
    const std::string shape = (key == "/index.html" || key == "/favicon.svg") ? std::string(key) : without_hash(key);
    EXPECT_FALSE(shape.empty()) << key << " has no 8-character build hash";
    // A failed insert names a key whose shape was already seen, such as a second build of the same
    // chunk.
    EXPECT_TRUE(found.insert(shape).second) << key;
  }
  const std::set<std::string> expected = expected_keys();
  EXPECT_EQ(expected.size(), 113u);
  EXPECT_EQ(found, expected);
}

TEST(EmbeddedPageTable, EveryEntryDecompressesToItsRecordedSize) {
  const PageFileTable table = PageFileTable::embedded();
  for (const page_files::Entry& e : page_files::entries()) {
    EXPECT_LE(e.offset + e.compressed_size, page_files::blob().size()) << e.key;
    const auto bytes = table.lookup(e.key);
    // Stops here on an unknown key, because the next line dereferences the result.
    ASSERT_TRUE(bytes) << e.key;
    EXPECT_EQ(bytes->size(), e.size) << e.key;
    EXPECT_GT(e.size, 0u) << e.key;
  }
  EXPECT_FALSE(table.lookup("/nope.html"));
  EXPECT_FALSE(table.lookup("index.html"));
}

TEST(EmbeddedPageTable, ScriptHashesAreTheChunksSha256) {
  const PageFileTable table = PageFileTable::embedded();
  const std::string entry = key_like(table, "/assets/index-H.js");
  const std::string screens = key_like(table, "/assets/App-H.js");
  ASSERT_FALSE(entry.empty());
  ASSERT_FALSE(screens.empty());
  ASSERT_EQ(table.script_hashes().size(), 2u);
  // The hash covers the uncompressed bytes, and the order matters: entry chunk first, then the
  // screens chunk.
  EXPECT_EQ(table.script_hashes()[0], sha256_source(*table.lookup(entry)));
  EXPECT_EQ(table.script_hashes()[1], sha256_source(*table.lookup(screens)));
  // The entry chunk loads the screens chunk by its hashed name.
  EXPECT_NE(text_of(*table.lookup(entry)).find(screens.substr(std::string("/assets/").size())), std::string::npos);
}

TEST(EmbeddedPageTable, PageHashesOnlyForTheStartPage) {
  const PageFileTable table = PageFileTable::embedded();
  ASSERT_TRUE(table.page_hashes("/index.html"));
  // Equal because the constructor gives an HTML page an empty list of its own hashes.
  EXPECT_EQ(*table.page_hashes("/index.html"), table.script_hashes());
  EXPECT_FALSE(table.page_hashes("/favicon.svg"));
  EXPECT_FALSE(table.page_hashes(key_like(table, "/assets/index-H.js")));
  EXPECT_FALSE(table.page_hashes("/other.html"));
}

TEST(EmbeddedPageTable, StylesheetHoldsOnlyTheFontFaces) {
  const PageFileTable table = PageFileTable::embedded();
  const std::string css = text_of(*table.lookup(key_like(table, "/assets/index-H.css")));
  std::size_t faces = 0;
  for (auto at = css.find("@font-face"); at != std::string::npos; at = css.find("@font-face", at + 1)) ++faces;
  // Each face comes in two formats, so the 108 expected font files make 54 faces: 35 + 12 + 7.
  EXPECT_EQ(faces, 54u);
  EXPECT_EQ(css.find("data:"), std::string::npos);
  // Every font file of the table is named by the stylesheet.
  for (std::string_view key : table.keys()) {
    if (key.ends_with(".woff") || key.ends_with(".woff2")) {
      // The closing parenthesis ends the name, so a ".woff" key is not matched by the ".woff2"
      // name that begins with it.
      EXPECT_NE(css.find(std::string(key) + ")"), std::string::npos) << key;
    }
  }
}

TEST(EmbeddedPageTable, StartPageHasTheHeadItemsAndNamesExistingFiles) {
  const PageFileTable table = PageFileTable::embedded();
  const std::string html = text_of(*table.lookup("/index.html"));
  // The body item includes its line breaks and indentation, so a change of white space there fails
  // the test too.
  for (const char* item : {"<!doctype html>", "<html lang=\"en\">", "<meta charset=\"UTF-8\"",
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"",
                           "<meta name=\"referrer\" content=\"no-referrer\"",
                           "<meta name=\"robots\" content=\"noindex, nofollow\"",
                           "<link rel=\"icon\" type=\"image/svg+xml\" href=\"/favicon.svg\"",
                           "<title>Quenmarrow</title>", "<body>\n    <div id=\"root\"></div>\n  </body>"})
    EXPECT_NE(html.find(item), std::string::npos) << item << "\n" << html;
  const std::string entry = key_like(table, "/assets/index-H.js");
  const std::string css = key_like(table, "/assets/index-H.css");
  EXPECT_NE(html.find("<script type=\"module\" crossorigin src=\"" + entry + "\"></script>"), std::string::npos);
  EXPECT_NE(html.find("<link rel=\"stylesheet\" crossorigin href=\"" + css + "\">"), std::string::npos);
  EXPECT_TRUE(table.contains(entry));
  EXPECT_TRUE(table.contains(css));
  EXPECT_EQ(html.find("<style"), std::string::npos);
}

TEST(EmbeddedPageTable, IconIsTheOpenRingAndDot) {
  const PageFileTable table = PageFileTable::embedded();
  const std::string svg = text_of(*table.lookup("/favicon.svg"));
  for (const char* item : {"viewBox=\"0 0 24 24\"", "fill=\"none\"", "d=\"M20 12a8 8 0 1 1-2.4-5.7\"",
                           "cx=\"12\" cy=\"12\" r=\"2.4\" fill=\"#24546A\"", "stroke=\"#24546A\"",
                           "stroke-width=\"1.9\"", "stroke-linecap=\"round\""})
    EXPECT_NE(svg.find(item), std::string::npos) << item;
}

std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_EQ(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                  reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()),
            BROTLI_TRUE);
  // Cuts the buffer to the bytes written, so blob.size() can serve as the entry's exact compressed
  // size.
  out.resize(size);
  return out;
}

TEST(PageFileTableDeathTest, ASizeMismatchIsFatal) {
  const auto blob = brotli("<!doctype html><p>hello</p>");
  const std::size_t real = 27;
  // The text is 27 bytes long. With 26 recorded the output buffer is too small and decompression
  // fails; with 28 it succeeds but writes only 27, which the size check catches. The constructor
  // accepts both, since it does not look at the recorded size.
  for (const std::size_t recorded : {real - 1, real + 1}) {
    const std::vector<page_files::Entry> entries = {{"/index.html", 0, blob.size(), recorded}};
    const PageFileTable table(entries, blob, {"'sha256-a'", "'sha256-b'"});
    EXPECT_DEATH((void)table.lookup("/index.html"), "the embedded page table is corrupt: /index.html");
  }
  const std::vector<page_files::Entry> good = {{"/index.html", 0, blob.size(), real}};
  EXPECT_EQ(text_of(*PageFileTable(good, blob, {}).lookup("/index.html")), "<!doctype html><p>hello</p>");
}

TEST(PageFileTableDeathTest, BytesOutsideTheBlobOrUnsortedKeysAreFatal) {
  const auto blob = brotli("x");
  // Starting at 1 with the full length runs one byte past the end of the blob.
  const std::vector<page_files::Entry> outside = {{"/a", 1, blob.size(), 1}};
  EXPECT_DEATH(PageFileTable(outside, blob, {}), "bytes outside the blob");
  // Both entries name the same valid range, so only the order of the keys can fail.
  const std::vector<page_files::Entry> unsorted = {{"/b", 0, blob.size(), 1}, {"/a", 0, blob.size(), 1}};
  EXPECT_DEATH(PageFileTable(unsorted, blob, {}), "keys out of order");
}

}  // namespace
}  // namespace quen::shell
