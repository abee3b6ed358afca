/*
 * Reads recipient lists and rewrites them as text. Both parsers trim lines and skip comments,
 * while the rewrites compare whole untrimmed lines with two marker comments, so an indented marker
 * counts as an ordinary line there. The split lines are views into the caller's text, which must
 * stay alive until the result is built.
 */
#include "core/codes/recipients_file.h"

#include "core/base/text.h"
#include "core/base/utf8.h"

namespace quen::codes {
namespace {

using base::ErrorKind;

// Lines split at each line feed, a carriage return just before it going with
// it; a text ending in a line feed has no empty line after it.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      // Without a line feed a final carriage return stays: "a\r\nb\r" gives "a" and "b\r".
      lines.push_back(text.substr(start));
      break;
    }
    std::size_t end = nl;
    // The `end > start` test keeps an empty first line from reading before the text.
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = nl + 1;
  }
  return lines;
}

constexpr std::string_view kDailyLine = "# daily";
constexpr std::string_view kReplacedLine = "# daily, being replaced";

std::string write_lines(const std::vector<std::string_view>& lines, std::size_t reserve) {
  std::string out;
  out.reserve(reserve);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == kReplacedLine) {
      // If the marker is the last line, this steps past the end and the loop simply stops.
      ++i;  // the recipient under the marker goes with it
      continue;
    }
    out += lines[i];
    out += '\n';
  }
  return out;
}

}  // namespace

Result<std::optional<Recipient>> parse_recipient_line(std::string_view& rest) {
  while (!rest.empty()) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // `rest` moves on before the line is parsed, so after an error the bad line is already
    // consumed.
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = base::trim_white_space(line);
    if (line.empty() || line[0] == '#') continue;
    auto r = parse_x25519_recipient(line);
    if (!r) return base::fail(base::invalid_code_error());
    return std::optional<Recipient>(*r);
  }
  return std::optional<Recipient>();
}

Result<std::vector<Recipient>> parse_recipients(std::optional<std::span<const std::uint8_t>> bytes) {
  auto none = [] { return base::fail(base::no_recipients_error()); };
  if (!bytes) return none();
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!base::is_valid_utf8(text)) return none();
  std::vector<Recipient> result;
  for (std::string_view line : split_lines(text)) {
    line = base::trim_white_space(line);
    if (line.empty() || line[0] == '#') continue;
    auto r = parse_x25519_recipient(line);
    // One bad line rejects the whole list, so no recipient is silently left out.
    if (!r) return none();
    result.push_back(*r);
  }
  if (result.empty()) return none();
  return result;
}

// With B new, "# daily", A becomes "# daily", B, "# daily, being replaced", A. Adding C to that
// puts C on top, marks B as being replaced and drops A, so an unfinished change leaves no older
// recipient behind.
std::string add_new_daily_recipient(std::string_view old_text, const Recipient& new_daily) {
  std::vector<std::string_view> lines = split_lines(old_text);
  std::string out;
  out.reserve(old_text.size() + 128);
  out += kDailyLine;
  out += '\n';
  out += new_daily.text();
  out += '\n';
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == kReplacedLine) {
      ++i;
      continue;
    }
    out += lines[i] == kDailyLine ? kReplacedLine : lines[i];
    out += '\n';
  }
  return out;
}

std::string drop_replaced_daily_recipient(std::string_view text) {
  // The extra byte is for a line feed added to an unterminated last line.
  return write_lines(split_lines(text), text.size() + 1);
}

}  // namespace quen::codes
