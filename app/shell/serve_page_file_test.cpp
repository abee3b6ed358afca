/*
 * Checks the answers of serve_page_file for real table keys and for odd or unknown paths. The
 * first two tests share one context, and hashed file names are found by prefix and suffix; the
 * last test swaps in an empty table to reach the case where even the start page is missing.
 */
#include <gtest/gtest.h>

#include "app/shell/serve_page_file.h"

namespace quen::shell {
namespace {

// Built on first use and then shared, since a function's static is set up only once.
const Context& context() {
  static const Context c = generate_context();
  return c;
}

std::string key_of(std::string_view prefix, std::string_view suffix) {
  for (std::string_view key : context().page_files.keys())
    if (key.starts_with(prefix) && key.ends_with(suffix)) return std::string(key);
  return "";
}

TEST(ServePageFile, AnswersEachPathAsExpected) {
  const std::string entry = key_of("/assets/index-", ".js");
  const std::string screens = key_of("/assets/App-", ".js");
  const std::string css = key_of("/assets/index-", ".css");
  const std::string woff2 = key_of("/assets/source-sans-3-latin-400-normal-", ".woff2");
  const std::string woff = key_of("/assets/source-code-pro-greek-ext-400-normal-", ".woff");
  // An empty key would turn its case into a request for the start page, so the test stops before
  // the cases are made.
  ASSERT_FALSE(entry.empty() || screens.empty() || css.empty() || woff2.empty() || woff.empty());
  struct Case {
    std::string path;
    std::string key;
    std::string type;
  };
  // The hashed keys come from the table at run time; the other rows cover slashes, percent
  // encoding and the fallback. For example, "//" loses one slash at the end and one at the front
  // and is served as the start page.
  const std::vector<Case> cases = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index.html/", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},
      {"/records/01JABC", "/index.html", "text/html"},
      {"/records/01JABC/", "/index.html", "text/html"},
      {"/assets/nope.js", "/index.html", "text/html"},
      {"/assets/x.png", "/index.html", "text/html"},
      {"/assets/nope.css", "/index.html", "text/html"},
      {"/a%2Fb", "/index.html", "text/html"},
      {"/%FF", "/index.html", "text/html"},
      {"/%", "/index.html", "text/html"},
      {"/%zz%4", "/index.html", "text/html"},
      {"//", "/index.html", "text/html"},
      {"/favicon.svg", "/favicon.svg", "image/svg+xml"},
      {"/favicon%2Esvg", "/favicon.svg", "image/svg+xml"},
      {"/%66avicon.svg", "/favicon.svg", "image/svg+xml"},
      {"/favicon.svg/", "/favicon.svg", "image/svg+xml"},
      {woff2, woff2, "application/font-woff"},
      {woff, woff, "application/font-woff"},
      {entry, entry, "text/javascript"},
      {screens, screens, "text/javascript"},
      {css, css, "text/css"},
      {entry.substr(1), entry, "text/javascript"},  // without the leading "/"
  };
  for (const Case& c : cases) {
    const auto response = serve_page_file(context(), c.path);
    ASSERT_TRUE(response) << c.path;
    EXPECT_EQ(response->key, c.key) << c.path;
    EXPECT_EQ(response->content_type, c.type) << c.path;
    // The start page also passes through the UTF-8 step, so this holds for it only if that step
    // changes nothing.
    EXPECT_EQ(response->bytes, *context().page_files.lookup(c.key)) << c.path;
    EXPECT_EQ(response->content_security_policy.has_value(), c.key == "/index.html") << c.path;
  }
}

TEST(ServePageFile, StartPageCarriesTheExactPolicy) {
  const auto& hashes = context().page_files.script_hashes();
  ASSERT_EQ(hashes.size(), 2u);
  // The script hashes keep the table's order, entry chunk first, directly after 'self'.
  const std::string expected = "default-src 'none'; script-src 'self' " + hashes[0] + " " + hashes[1] +
                               "; style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self' blob: data:; "
                               "connect-src ipc: ipc://localhost; base-uri 'none'; form-action 'none'; "
                               "frame-src 'none'; object-src 'none'";
  for (const char* path : {"", "/", "/records/01JABC", "/index"}) {
    const auto response = serve_page_file(context(), path);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->content_security_policy, expected) << path;
  }
  // A 32-byte digest leaves 2 bytes for its last base64 group, so the text ends with exactly one
  // "=".
  EXPECT_TRUE(hashes[0].starts_with("'sha256-") && hashes[0].ends_with("='"));
}

TEST(ServePageFile, TableWithoutStartPageFailsUnknownPaths) {
  Context c = generate_context();
  const std::vector<page_files::Entry> none;
  c.page_files = PageFileTable(none, {}, {});
  // No candidate key exists in the empty table, so the last fallback fails as well.
  EXPECT_FALSE(serve_page_file(c, "/"));
  EXPECT_FALSE(serve_page_file(c, "/records/1"));
}

}  // namespace
}  // namespace quen::shell
