/*
 * Reads a finished page build from disk and decides whether it holds exactly the expected files.
 * read_output_folder turns a folder into a list of keyed files; check_build then gives each file a
 * role by its name and afterwards looks inside the stylesheet and the start page. The content
 * checks come second because they compare against the keys and chunk names gathered from the whole
 * list. Mismatches do not stop the check: they are collected and returned together as one error
 * text. Only a list without problems yields a CheckedBuild, which then owns the files.
 */
#include "ui/page_build/page_build.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

namespace quen::page_build {
namespace {

struct Family {
  std::string_view name;
  std::vector<std::string_view> faces;  // "weight-style"
  bool greek_ext;
};

// The view borrows the bytes, so the vector must outlive it and stay unchanged.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Works byte by byte and keeps the length, which scan_tags relies on when it uses an offset found
// in the lowered text on the original. The cast is needed because tolower is undefined for
// negative char values.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The needle must not be empty,
// or the search would never advance.
std::size_t count_of(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

bool is_hash_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The result keeps its dot and starts at the last one: "a.b.js" gives ".js". A name without a dot
// gives an empty view.
std::string_view extension_of(std::string_view file) {
  const auto dot = file.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : file.substr(dot);
}

// One tag of the start page with its attributes (names lower-cased).
struct Tag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  // A view into the scanned html, valid only as long as that text is.
  std::string_view content;  // the text of a <script> or <style> element

  // Null means the attribute is absent, which differs from present but empty. The first of several
  // equal names wins, and wanted must be lower case because the stored names are.
  const std::string* attribute(std::string_view wanted) const {
    for (const auto& [name, value] : attributes)
      if (name == wanted) return &value;
    return nullptr;
  }
};

// A small tokenizer for the build's start page: enough to find every element
// and attribute; the raw text of script and style elements is skipped whole.
std::vector<Tag> scan_tags(std::string_view html) {
  std::vector<Tag> tags;
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    // Comments are handled before other "<!" forms because they may contain ">", which would end
    // the generic skip too early.
    if (html.substr(i, 4) == "<!--") {
      const auto end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    if (i + 1 < html.size() && (html[i + 1] == '!' || html[i + 1] == '/' || html[i + 1] == '?')) {
      const auto end = html.find('>', i);
      i = end == std::string_view::npos ? html.size() : end + 1;
      continue;
    }
    ++i;
    std::size_t start = i;
    while (i < html.size() && (std::isalnum(static_cast<unsigned char>(html[i])) || html[i] == '-')) ++i;
    if (i == start) continue;  // a bare "<" in text
    Tag tag;
    tag.name = lower(html.substr(start, i - start));
    while (i < html.size() && html[i] != '>') {
      // A slash between attributes is treated as space, so <link href="/x" /> gets no extra
      // attribute.
      if (space(html[i]) || html[i] == '/') {
        ++i;
        continue;
      }
      start = i;
      while (i < html.size() && !space(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/') ++i;
      std::string name = lower(html.substr(start, i - start));
      while (i < html.size() && space(html[i])) ++i;
      std::string value;
      if (i < html.size() && html[i] == '=') {
        ++i;
        while (i < html.size() && space(html[i])) ++i;
        if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
          const char quote = html[i++];
          // A quoted value runs to the same kind of quote, so ">" or the other quote inside it
          // does not end the tag.
          const auto end = html.find(quote, i);
          const auto stop = end == std::string_view::npos ? html.size() : end;
          value = std::string(html.substr(i, stop - i));
          i = end == std::string_view::npos ? html.size() : end + 1;
        } else {
          start = i;
          while (i < html.size() && !space(html[i]) && html[i] != '>') ++i;
          value = std::string(html.substr(start, i - start));
        }
      }
      tag.attributes.emplace_back(std::move(name), std::move(value));
    }
    if (i < html.size()) ++i;  // '>'
    if (tag.name == "script" || tag.name == "style") {
      const std::string close = "</" + tag.name;
      // The closing tag is searched in lowered text so that </SCRIPT> ends the element too.
      // Scanning resumes at that closing tag, which the end-tag branch then skips.
      const auto end = lower(html.substr(i)).find(close);
      const auto stop = end == std::string::npos ? html.size() : i + end;
      tag.content = html.substr(i, stop - i);
      i = stop;
    }
    tags.push_back(std::move(tag));
  }
  return tags;
}

bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

void check_start_page(std::string_view html, const CheckedBuild& build, const std::set<std::string>& keys,
                      std::vector<std::string>& problems) {
  std::vector<std::string> scripts;
  std::vector<std::string> stylesheets;
  // Keeps a repeated finding, such as style= on several <p> elements, to a single line in the
  // error.
  std::set<std::string> reported;
  const auto report = [&](std::string text) {
    if (reported.insert(text).second) problems.push_back(std::move(text));
  };
  for (const Tag& tag : scan_tags(html)) {
    if (tag.name == "script") {
      const std::string* src = tag.attribute("src");
      // A script needs a src and may hold nothing but whitespace; one with both a src and code
      // counts as inline.
      if (src == nullptr || !blank(tag.content))
        report("index.html holds an inline script");
      else
        scripts.push_back(*src);
    }
    if (tag.name == "style") report("index.html holds a <style> element");
    if (tag.name == "link") {
      const std::string* rel = tag.attribute("rel");
      const std::string* href = tag.attribute("href");
      if (rel != nullptr && lower(*rel) == "stylesheet" && href != nullptr) stylesheets.push_back(*href);
    }
    for (const auto& [name, value] : tag.attributes) {
      if (name == "style") report("index.html holds a style= attribute on <" + tag.name + ">");
      if (name.size() > 2 && name.starts_with("on")) report("index.html holds an event handler attribute " + name + "=");
      if (name == "nonce") report("index.html holds a nonce placeholder");
      // Keys start with "/", so a relative path or an outside address is reported as well as a
      // missing file. The match is exact, so a query suffix also fails.
      if ((name == "src" || name == "href") && !value.empty() && !keys.contains(value))
        report("index.html names " + value + ", which is not in the build");
    }
  }
  // Searches the whole text, including comments and script bodies that the attribute loop does not
  // see. The shared wording lets report drop the duplicate.
  if (lower(html).find("nonce") != std::string::npos) report("index.html holds a nonce placeholder");
  // Comparing whole lists refuses a missing script, an extra one and the same one loaded twice.
  // When no entry chunk was found, check_build has already said so and this is skipped.
  if (!build.entry_chunk.empty() && scripts != std::vector<std::string>{build.entry_chunk})
    report("index.html must load exactly the entry chunk " + build.entry_chunk + " as its one script");
  if (!build.stylesheet.empty() && stylesheets != std::vector<std::string>{build.stylesheet})
    report("index.html must link exactly the stylesheet " + build.stylesheet);
}

void check_stylesheet(std::string_view css, const std::string& key, std::vector<std::string>& problems) {
  const std::size_t faces = count_of(css, "@font-face");
  if (faces != kFontFaceCount)
    problems.push_back("the stylesheet " + key + " holds " + std::to_string(faces) + " @font-face rules, not " +
                       std::to_string(kFontFaceCount));
  if (lower(css).find("data:") != std::string::npos)
    problems.push_back("the stylesheet " + key + " holds a data: URL (an inlined asset)");
}

}  // namespace

// Builds names such as "source-serif-4-latin-400-normal", which must equal the font file names up
// to the hash. The table gives 5 × 7 + 2 × 6 + 1 × 7 = 54 names, since the serif family has no
// greek-ext subset.
std::vector<std::string> expected_font_faces() {
  static const std::vector<std::string_view> subsets = {"latin", "latin-ext", "cyrillic", "cyrillic-ext",
                                                        "greek", "greek-ext", "vietnamese"};
  static const std::vector<Family> families = {
      {"source-sans-3", {"400-normal", "400-italic", "500-normal", "600-normal", "700-normal"}, true},
      {"source-serif-4", {"400-normal", "600-normal"}, false},
      {"source-code-pro", {"400-normal"}, true},
  };
  std::vector<std::string> faces;
  for (const Family& family : families)
    for (std::string_view face : family.faces)
      for (std::string_view subset : subsets) {
        if (subset == "greek-ext" && !family.greek_ext) continue;
        faces.push_back(std::string(family.name) + "-" + std::string(subset) + "-" + std::string(face));
      }
  return faces;
}

// Walks the tree with a stack instead of recursion and stops at the first entry it cannot list,
// inspect or read. Anything that is neither file nor folder is an error, so nothing is skipped
// silently.
base::Expected<std::vector<BuiltFile>, std::string> read_output_folder(const platform::Path& folder) {
  std::vector<BuiltFile> files;
  std::vector<std::pair<platform::Path, std::string>> pending = {{folder, ""}};
  while (!pending.empty()) {
    // The entry is moved out before pop_back because the loop below adds to pending, which may
    // reallocate it.
    auto [path, prefix] = std::move(pending.back());
    pending.pop_back();
    auto names = platform::list_folder(path);
    if (!names) return base::fail("cannot list " + path.string() + ": " + names.error().message());
    for (const std::string& name : *names) {
      const platform::Path child = path / name;
      // The root has an empty prefix, so its children become "/assets", and theirs "/assets/name".
      const std::string key = prefix + "/" + name;
      auto kind = platform::entry_kind(child);
      if (!kind) return base::fail("cannot inspect " + child.string() + ": " + kind.error().message());
      if (*kind == platform::EntryKind::folder) {
        pending.emplace_back(child, key);
      } else if (*kind == platform::EntryKind::file) {
        auto bytes = platform::read_file(child);
        if (!bytes) return base::fail("cannot read " + child.string() + ": " + bytes.error().message());
        files.push_back({key, std::move(*bytes)});
      } else {
        return base::fail(key + " is neither a file nor a folder");
      }
    }
  }
  // Folder listing and stack order do not matter to the caller, as the result is ordered by key.
  std::sort(files.begin(), files.end(), [](const BuiltFile& a, const BuiltFile& b) { return a.key < b.key; });
  return files;
}

base::Expected<CheckedBuild, std::string> check_build(std::vector<BuiltFile> files) {
  // Sorted again because the list may come from elsewhere. It makes the order of problems
  // repeatable and decides which of two competing files takes a slot: the first by key.
  std::sort(files.begin(), files.end(), [](const BuiltFile& a, const BuiltFile& b) { return a.key < b.key; });
  std::vector<std::string> problems;
  CheckedBuild build;
  std::set<std::string> keys;
  // Each expected font face, with the hashed file found for each format.
  std::map<std::string, std::map<std::string, std::string>> fonts;
  // Creates an empty entry for each face, so a later lookup can tell an unexpected font from an
  // expected one, and missing formats can be listed.
  for (const std::string& face : expected_font_faces()) fonts[face];
  bool has_index = false;
  bool has_icon = false;

  for (const BuiltFile& file : files) {
    keys.insert(file.key);
    if (file.key == "/index.html") {
      has_index = true;
      continue;
    }
    if (file.key == "/favicon.svg") {
      has_icon = true;
      continue;
    }
    constexpr std::string_view assets = "/assets/";
    // The min keeps substr from throwing when a key is shorter than "/assets/"; such a key then
    // fails the prefix test.
    const std::string_view rest = std::string_view(file.key).substr(std::min(file.key.size(), assets.size()));
    if (!file.key.starts_with(assets) || rest.find('/') != std::string_view::npos) {
      problems.push_back("unexpected file " + file.key);
      continue;
    }
    const std::string_view ext = extension_of(rest);
    const std::string_view stem = rest.substr(0, rest.size() - ext.size());
    // The last dash separates name and hash, because font names hold dashes themselves:
    // "source-code-pro-latin-400-normal-<hash>" must keep everything before the hash as its name.
    const auto dash = stem.rfind('-');
    if (dash == std::string_view::npos) {
      problems.push_back("unexpected file " + file.key + " (no build hash in its name)");
      continue;
    }
    const std::string name(stem.substr(0, dash));
    const std::string hash(stem.substr(dash + 1));
    if (hash.size() != kHashLength || !std::all_of(hash.begin(), hash.end(), is_hash_char)) {
      problems.push_back("the build hash \"" + hash + "\" of " + file.key + " has " + std::to_string(hash.size()) +
                         " characters, not " + std::to_string(kHashLength) + " letters or digits");
      continue;
    }
    if (ext == ".js") {
      // A slot is filled once. A second index or App chunk falls through to the same problem as a
      // script with any other name.
      std::string* slot = name == "index" ? &build.entry_chunk : name == "App" ? &build.screens_chunk : nullptr;
      if (slot != nullptr && slot->empty())
        *slot = file.key;
      else
        problems.push_back("a third script chunk " + file.key + " (only the entry chunk and the screens chunk App)");
    } else if (ext == ".css") {
      if (name == "index" && build.stylesheet.empty())
        build.stylesheet = file.key;
      else
        problems.push_back("a stylesheet other than the font faces: " + file.key +
                           " (only the entry module may import CSS)");
    } else if (ext == ".woff2" || ext == ".woff") {
      const auto face = fonts.find(name);
      if (face == fonts.end())
        problems.push_back("unexpected font file " + file.key);
      else if (!face->second.emplace(std::string(ext), file.key).second)
        problems.push_back("a second font file " + file.key + " for " + name + std::string(ext));
    } else {
      problems.push_back("unexpected file " + file.key);
    }
  }

  if (!has_index) problems.push_back("missing /index.html");
  if (!has_icon) problems.push_back("missing /favicon.svg");
  if (build.entry_chunk.empty()) problems.push_back("missing the entry chunk /assets/index-<hash>.js");
  if (build.screens_chunk.empty()) problems.push_back("missing the screens chunk /assets/App-<hash>.js");
  if (build.stylesheet.empty()) problems.push_back("missing the stylesheet /assets/index-<hash>.css");
  for (const auto& [face, found] : fonts)
    for (const std::string_view ext : {".woff2", ".woff"})
      if (!found.contains(std::string(ext)))
        problems.push_back("missing font file /assets/" + face + "-<hash>" + std::string(ext));
  // Also catches what the role checks accept, such as a list that holds /index.html twice.
  if (files.size() != kFileCount)
    problems.push_back(std::to_string(files.size()) + " files, not " + std::to_string(kFileCount));

  for (const BuiltFile& file : files) {
    if (file.key == build.stylesheet) check_stylesheet(as_text(file.bytes), file.key, problems);
    if (file.key == "/index.html") check_start_page(as_text(file.bytes), build, keys, problems);
  }

  if (!problems.empty()) {
    std::string text = "the page build differs from the embedded page table's expectations:";
    for (const std::string& p : problems) text += "\n  " + p;
    return base::fail(std::move(text));
  }
  // Moved only now, after the last use of the text views into the file bytes. The chunk names in
  // build are copies and stay valid.
  build.files = std::move(files);
  return build;
}

}  // namespace quen::page_build
