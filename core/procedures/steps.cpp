/*
 * Turns the body of a procedure into its numbered steps. Comments are removed from the whole text
 * first, then one pass over the lines finds the steps heading, gathers each item with the lines
 * below it and stops at the next heading. An item is closed when the next one begins or the
 * section ends, and only then are its title cleaned, its prefix read and its details de-indented.
 * The scanners work on lines whose carriage returns are gone and whose tabs are already spaces.
 */
#include "core/procedures/steps.h"

#include "core/base/text.h"
#include "core/base/utf8.h"

// The line patterns of the steps grammar are matched by hand: each is a
// fixed, anchored shape, and a hand scanner keeps parsing linear for any
// input (no backtracking, no match limits to run into).

namespace quen::procedures {

namespace {

bool ascii_space(char c) { return base::is_ascii_space(c); }

// `^#{1,6}((?-u:\s).*)?$`
bool is_heading(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == '#') ++n;
  // Seven hashes are too many, so such a line stays ordinary text.
  if (n < 1 || n > 6) return false;
  return n == line.size() || ascii_space(line[n]);
}

// One letter of a case-insensitive fixed word: ASCII either case, and the
// long s (U+017F) for "s", as Unicode simple case folding gives.
bool match_folded_letter(std::string_view s, std::size_t& pos, char lower) {
  if (pos >= s.size()) return false;
  char c = s[pos];
  // Holds only for a letter a to z: its ASCII capital lies 32 lower, as 's' 115 and 'S' 83.
  if (c == lower || c == lower - 32) {
    ++pos;
    return true;
  }
  if (lower == 's' && s.compare(pos, 2, "\xC5\xBF") == 0) {
    // The long s takes two bytes, so a match can consume more bytes than the word has letters.
    pos += 2;
    return true;
  }
  return false;
}

bool match_folded_word(std::string_view s, std::size_t& pos, std::string_view word) {
  // Works on a copy, so the caller's position moves only when the whole word matches.
  std::size_t p = pos;
  for (char w : word) {
    if (w >= 'a' && w <= 'z') {
      if (!match_folded_letter(s, p, w)) return false;
    } else {
      if (p >= s.size() || s[p] != w) return false;
      ++p;
    }
  }
  pos = p;
  return true;
}

// `(?i)^##(?-u:\s)+steps(?-u:\s)*$`
bool is_steps_heading(std::string_view line) {
  if (line.size() < 3 || line[0] != '#' || line[1] != '#' || !ascii_space(line[2])) return false;
  // Starts at the white space just checked, not after it.
  std::size_t pos = 2;
  while (pos < line.size() && ascii_space(line[pos])) ++pos;
  if (!match_folded_word(line, pos, "steps")) return false;
  while (pos < line.size() && ascii_space(line[pos])) ++pos;
  // Anything left over refuses the line, such as the colon in "## Steps:".
  return pos == line.size();
}

// `^ {0,3}[0-9]+[.)](?:(?-u:\s)+(.*))?$`; gives the item text (group 1, or empty).
std::optional<std::string_view> numbered_item(std::string_view line) {
  // At most three spaces are skipped. In "    2. b" the fourth space stands where a digit is
  // needed, so the line is no item.
  std::size_t pos = 0;
  while (pos < line.size() && pos < 3 && line[pos] == ' ') ++pos;
  std::size_t digits = pos;
  while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
  if (pos == digits) return std::nullopt;
  if (pos >= line.size() || (line[pos] != '.' && line[pos] != ')')) return std::nullopt;
  ++pos;
  // An empty view is still an item, unlike nullopt: "2." closes the step before it.
  if (pos == line.size()) return std::string_view();
  // Keeps "1.2 text" and "1.text" from counting as items.
  if (!ascii_space(line[pos])) return std::nullopt;
  while (pos < line.size() && ascii_space(line[pos])) ++pos;
  return line.substr(pos);
}

bool is_blank(std::string_view line) { return base::trim_white_space(line).empty(); }

// Number of leading Unicode White_Space characters, and their byte length.
std::size_t leading_space_chars(std::string_view line, std::size_t* bytes = nullptr) {
  // Counts characters, not bytes, so a no-break space is one column although it takes two bytes.
  // drop_chars removes the same unit.
  std::size_t pos = 0, count = 0;
  while (pos < line.size()) {
    std::size_t next = pos;
    char32_t c = base::next_code_point(line, next);
    if (!base::is_white_space(c)) break;
    pos = next;
    ++count;
  }
  if (bytes) *bytes = pos;
  return count;
}

std::string_view drop_chars(std::string_view line, std::size_t chars) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < chars && pos < line.size(); ++i) base::next_code_point(line, pos);
  return line.substr(pos);
}

std::string collapse_ascii_space(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    // Only ASCII white space is collapsed, so a no-break space inside a title stays.
    if (ascii_space(s[i])) {
      out.push_back(' ');
      while (i < s.size() && ascii_space(s[i])) ++i;
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

}  // namespace

std::string strip_html_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t open = text.find("<!--", pos);
    if (open == std::string_view::npos) break;
    // The search starts behind the opener, so "<!-->" does not close itself but "<!---->" does.
    std::size_t close = text.find("-->", open + 4);
    if (close == std::string_view::npos) break;  // no later comment can close either
    out.append(text.substr(pos, open - pos));
    pos = close + 3;
  }
  out.append(text.substr(pos));
  return out;
}

void finish_step(std::vector<Step>& steps, const std::optional<std::string>& item_text,
                 const std::vector<std::string>& body_lines) {
  if (!item_text) return;
  std::string title = collapse_ascii_space(base::trim_white_space(*item_text));
  bool destructive = false;
  std::size_t pos = 0;
  if (match_folded_word(title, pos, "destructive:")) {
    destructive = true;
    while (pos < title.size() && ascii_space(title[pos])) ++pos;
    title = std::string(base::trim_white_space(std::string_view(title).substr(pos)));
  }
  // An item without a title is dropped with its details and uses up no number, so the next kept
  // step moves up.
  if (title.empty()) return;

  std::size_t first = 0, last = body_lines.size();
  while (first < last && is_blank(body_lines[first])) ++first;
  while (last > first && is_blank(body_lines[last - 1])) --last;
  // The largest value stands for no indent seen yet, and the first line that is not blank replaces
  // it.
  std::size_t common = static_cast<std::size_t>(-1);
  for (std::size_t i = first; i < last; ++i) {
    // Blank lines are left out, or one empty line would bring the common indent down to 0. Indents
    // of 6, 8 and 6 give 6, so the middle line keeps two spaces.
    if (!is_blank(body_lines[i])) common = std::min(common, leading_space_chars(body_lines[i]));
  }
  if (common == static_cast<std::size_t>(-1)) common = 0;
  std::string details;
  for (std::size_t i = first; i < last; ++i) {
    // Added before the blank check, so blank lines between details survive as empty lines.
    if (i > first) details.push_back('\n');
    if (is_blank(body_lines[i])) continue;
    details.append(base::trim_white_space_end(drop_chars(body_lines[i], common)));
  }
  // Numbers follow the kept steps, not the written ones: items 5, 5 and 9 become 1, 2 and 3.
  steps.push_back(Step{steps.size() + 1, std::move(title), std::move(details), destructive});
}

std::vector<Step> parse_steps(std::string_view body) {
  // Done before splitting into lines, so a comment that spans a line break joins the two lines.
  const std::string text = strip_html_comments(body);
  std::vector<Step> steps;
  bool open = false;
  std::optional<std::string> item;
  std::vector<std::string> item_lines;
  std::string line;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    std::string_view raw = std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
    line.clear();
    for (char c : raw) {
      if (c == '\r') continue;
      // A tab becomes four spaces wherever it stands, so a line indented by one tab can't be an
      // item.
      if (c == '\t') {
        line.append(4, ' ');
      } else {
        line.push_back(c);
      }
    }
    if (is_heading(line)) {
      // Any heading ends the section, even a second steps heading or a # line inside a code fence.
      if (open) break;
      open = is_steps_heading(line);
    } else if (open) {
      if (auto text_of_item = numbered_item(line)) {
        // Must run before item and item_lines are overwritten. For the first item there is nothing
        // to close and the call returns at once.
        finish_step(steps, item, item_lines);
        item = std::string(*text_of_item);
        item_lines.clear();
      } else if (item) {
        item_lines.push_back(line);
      }
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Closes the last item, whether the loop ended at a heading or at the end of the text.
  finish_step(steps, item, item_lines);
  return steps;
}

}  // namespace quen::procedures
