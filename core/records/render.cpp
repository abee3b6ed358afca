/*
 * Turns a front matter map and a body into file text, and patches one date line in existing text.
 * render_record picks the order of the keys and sends each pair through write_line;
 * write_flow_value recurses through lists and maps and hands keys and strings to write_scalar.
 * That function splits the text into code points once and uses them to choose between plain,
 * single-quoted and double-quoted form. set_last_verified works apart from this: it splices bytes
 * and does not parse or re-render the YAML.
 */
#include "core/records/render.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "core/base/pattern.h"
#include "core/base/utf8.h"
#include "core/records/record.h"
#include "core/records/schema.h"

namespace quen::records {

namespace {

// Lies above 0x10FFFF, the last Unicode code point, so no decoded character can be mistaken for
// it.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// The code points of a text; a byte that starts no valid sequence becomes
// kInvalid (such a text is written as it is and fails the UTF-8 check when it
// is read back).
std::vector<std::pair<char32_t, std::string_view>> code_points(std::string_view text) {
  std::vector<std::pair<char32_t, std::string_view>> out;
  // Each entry covers at least one byte, so the byte count is an upper bound and the vector does
  // not reallocate. The views point into `text`, which must outlive the result.
  out.reserve(text.size());
  bool valid = base::is_valid_utf8(text);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    if (valid) {
      char32_t cp = base::next_code_point(text, pos);
      out.emplace_back(cp, text.substr(start, pos - start));
      continue;
    }
    // Slow path for a text with invalid bytes: the shortest valid sequence
    // starting here, else one invalid byte.
    std::size_t len = 1;
    while (len <= 4 && start + len <= text.size() && !base::is_valid_utf8(text.substr(start, len))) ++len;
    // The loop ran out of lengths without finding a valid sequence. In "a\xFF" "b" the byte at
    // index 1 fails at lengths 1 and 2, length 3 passes the end, so that byte alone becomes
    // kInvalid and decoding resumes at "b".
    if (len > 4 || start + len > text.size()) {
      out.emplace_back(kInvalid, text.substr(start, 1));
      ++pos;
      continue;
    }
    std::string_view one = text.substr(start, len);
    std::size_t p = 0;
    out.emplace_back(base::next_code_point(one, p), one);
    pos += len;
  }
  return out;
}

// The gaps are the control characters 0x7F to 0x9F, the surrogates 0xD800 to 0xDFFF, and 0xFFFE
// and 0xFFFF. kInvalid falls outside all the ranges too.
bool is_printable(char32_t c) {
  return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool needs_double_quotes(char32_t c) {
  // U+2028, U+2029 and U+FEFF lie inside the printable ranges and so have to be named here; tab,
  // the line ends and U+0085 would fail is_printable anyway.
  return c == '\t' || c == '\n' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029 || c == 0xFEFF ||
         !is_printable(c);
}

// Space, tab, line feed, NUL, NEL, LS, PS: what makes "-" or "#" an indicator.
bool is_break_or_blank(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == 0 || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool has_indicator(const std::vector<std::pair<char32_t, std::string_view>>& cps) {
  if (cps.empty()) return false;
  char32_t first = cps[0].first;
  switch (first) {
    case '#': case ',': case '[': case ']': case '{': case '}': case '&': case '*': case '!':
    case '|': case '>': case '\'': case '"': case '%': case '@': case '`': case '?': case ':':
      return true;
    default:
      break;
  }
  // A dash counts only when alone or before a blank: "-" and "- x" are indicators, "-x" is not.
  if (first == '-' && (cps.size() == 1 || is_break_or_blank(cps[1].first))) return true;
  // Starts at 1 because the switch already covers these characters in first place, which also
  // keeps cps[i - 1] in range. Flow punctuation counts wherever it stands, so "x:y" gets quoted,
  // while "#" needs a blank before it: "x #y" counts, "a#b" does not.
  for (std::size_t i = 1; i < cps.size(); ++i) {
    char32_t c = cps[i].first;
    if (c == ',' || c == '?' || c == '[' || c == ']' || c == '{' || c == '}' || c == ':') return true;
    if (c == '#' && is_break_or_blank(cps[i - 1].first)) return true;
  }
  return false;
}

// Texts the loader would resolve to something other than a string (and more).
bool matches_yaml11_scalar(std::string_view text) {
  // The patterns are anchored and list exact spellings, so "OFF" matches but "yEs" does not. As
  // function statics they are built once, on the first call.
  static const base::Pattern booleans(
      "^(?:yes|Yes|YES|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF)$");
  static const base::Pattern floats(
      "^(?:[-+]?[0-9][0-9_]*\\.[0-9_]*(?:[eE][-+]?[0-9]+)?|[-+]?[0-9][0-9_]*[eE][-+]?[0-9]+|"
      "[-+]?\\.[0-9_]+(?:[eE][-+]?[0-9]+)?|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\\.[0-9_]*|"
      "[-+]?\\.(?:inf|Inf|INF)|\\.(?:nan|NaN|NAN))$");
  // Covers binary, octal, decimal, hexadecimal and base-60 forms. "017" matches as octal and
  // "1:30" as base 60; "09" matches no branch, since 9 is no octal digit and a decimal may not
  // start with 0, so it stays plain.
  static const base::Pattern integers(
      "^(?:[-+]?0b_*[01][01_]*|[-+]?0_*[0-7][0-7_]*|[-+]?(?:0|[1-9][0-9_]*)|"
      "[-+]?0x_*[0-9a-fA-F][0-9a-fA-F_]*|[-+]?[1-9][0-9_]*(?::[0-5]?[0-9])+)$");
  static const base::Pattern nulls("^(?:<<|~|null|Null|NULL|!|&|\\*|=)$");
  for (const base::Pattern* p : {&booleans, &floats, &integers, &nulls}) {
    auto hit = p->test(text);
    // An engine failure cannot say "plain is safe": quote.
    if (!hit || *hit) return true;
  }
  return false;
}

void append_hex(std::string& out, const char* prefix, unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%0*X", prefix, digits, value);
  out += buf;
}

void write_double_quoted(std::string& out, const std::vector<std::pair<char32_t, std::string_view>>& cps) {
  out.push_back('"');
  for (const auto& [c, bytes] : cps) {
    switch (c) {
      case 0x00: out += "\\0"; continue;
      case 0x07: out += "\\a"; continue;
      case 0x08: out += "\\b"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case 0x0B: out += "\\v"; continue;
      case 0x0C: out += "\\f"; continue;
      case '\r': out += "\\r"; continue;
      case 0x1B: out += "\\e"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case 0x85: out += "\\N"; continue;
      case 0xA0: out += "\\_"; continue;
      case 0x2028: out += "\\L"; continue;
      case 0x2029: out += "\\P"; continue;
      default: break;
    }
    if (c == kInvalid || (is_printable(c) && c != 0xFEFF)) {
      out.append(bytes);
    } else if (c < 0x100) {
      append_hex(out, "\\x", static_cast<unsigned>(c), 2);
    } else {
      // Four digits are enough: each valid code point above 0xFFFF is printable and was copied
      // above, which leaves 0xFEFF, 0xFFFE and 0xFFFF for this branch.
      append_hex(out, "\\u", static_cast<unsigned>(c), 4);
    }
  }
  out.push_back('"');
}

bool fits_the_reader(const FieldValue& value) {
  // Unsigned values must be tested before signed ones: converted to int64, 18446744073709551615
  // would become -1 and pass as fitting.
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  }
  if (value.is_number_integer()) return value.get<std::int64_t>() != std::numeric_limits<std::int64_t>::min();
  return true;
}

void write_line(std::string& out, std::string_view key, const FieldValue& value) {
  write_scalar(out, key);
  out += ": ";
  write_flow_value(out, value);
  out.push_back('\n');
}

}  // namespace

bool has_yaml_indicator(std::string_view text) { return has_indicator(code_points(text)); }

void write_scalar(std::string& out, std::string_view text) {
  auto cps = code_points(text);
  // One such character anywhere decides the form of the whole text, because single quotes offer no
  // escapes for control characters or line breaks.
  for (const auto& cp : cps) {
    if (cp.first == kInvalid || needs_double_quotes(cp.first)) {
      write_double_quoted(out, cps);
      return;
    }
  }
  // The empty test comes first, since front() and back() are undefined on an empty view. Outer
  // spaces would be stripped from a plain scalar, and "---" or "..." could read as a document
  // marker.
  bool single = text.empty() || text.front() == ' ' || text.back() == ' ' || text.starts_with("---") ||
                text.starts_with("...") || has_indicator(cps) || matches_yaml11_scalar(text);
  if (!single) {
    out.append(text);
    return;
  }
  out.push_back('\'');
  // Doubling is the one escape in this style: 'x' with its quotes becomes '''x'''. Going byte by
  // byte is enough, as the quote's byte does not occur inside a multi-byte UTF-8 sequence.
  for (char c : text) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
}

void write_flow_value(std::string& out, const FieldValue& value) {
  switch (value.type()) {
    case FieldValue::value_t::null:
      out += "null";
      return;
    case FieldValue::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case FieldValue::value_t::number_integer:
    case FieldValue::value_t::number_unsigned:
      if (!fits_the_reader(value)) {
        // The tag and the space go before the digits, so the number itself remains visible in the
        // file.
        out += kUnwritableIntegerTag;
        out.push_back(' ');
      }
      out += json_text(value);
      return;
    case FieldValue::value_t::number_float:
      out += json_text(value);
      return;
    case FieldValue::value_t::string:
      write_scalar(out, value.get_ref<const std::string&>());
      return;
    case FieldValue::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const FieldValue& item : value) {
        if (!first) out += ", ";
        first = false;
        write_flow_value(out, item);
      }
      out.push_back(']');
      return;
    }
    case FieldValue::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        write_scalar(out, it.key());
        out += ": ";
        write_flow_value(out, it.value());
      }
      out.push_back('}');
      return;
    }
    default:
      // Binary and discarded values never occur in a front matter.
      out += "null";
      return;
  }
}

std::string render_record(const SchemaSet& schemas, const FrontMatter& meta, std::string_view body) {
  // These four bytes are what the size test further down compares with to find out whether any key
  // was written.
  std::string out = "---\n";
  if (meta.is_object()) {
    auto type_it = meta.find("type");
    std::string type = field_text(type_it == meta.end() ? nullptr : &*type_it).value_or("");
    std::vector<std::string> own = type_only_fields(schemas, type);
    // Holds views into FRONT_MATTER_KEY_ORDER and `own`, so `own` must not change while this list
    // is in use. The list keeps a key named in both from being written twice.
    std::vector<std::string_view> written;
    written.reserve(FRONT_MATTER_KEY_ORDER.size() + own.size());
    auto write_known = [&](std::string_view key) {
      auto it = meta.find(key);
      if (it == meta.end() || key == "compartment") return;
      for (std::string_view w : written) {
        if (w == key) return;
      }
      write_line(out, key, *it);
      written.push_back(key);
    };
    for (std::string_view key : FRONT_MATTER_KEY_ORDER) write_known(key);
    for (const std::string& key : own) write_known(key);
    for (auto it = meta.begin(); it != meta.end(); ++it) {
      const std::string& key = it.key();
      if (key == "compartment") continue;
      bool done = false;
      for (std::string_view w : written) {
        if (w == key) {
          done = true;
          break;
        }
      }
      if (!done) write_line(out, key, it.value());
    }
  }
  // With no line at all the two fences would touch, and "---" directly
  // followed by "---" is no front matter: write the empty map instead, so
  // that the file still reads back as the same (empty) front matter.
  if (out.size() == 4) out += "{}\n";
  out += "---\n";
  if (!body.empty()) {
    // Ensures a blank line after the fence without adding a second one when a read-back body is
    // rendered again: "Text" becomes "\nText", and "\nText" stays. Only a line feed counts, so
    // "\r\nText" still gets one in front.
    if (body.front() != '\n') out.push_back('\n');
    out.append(body);
  }
  return out;
}

std::optional<std::string> set_last_verified(std::string_view text, Day day) {
  auto split = split_front_matter(text);
  if (!split) return std::nullopt;
  std::string_view fm = split->front_matter;
  constexpr std::string_view kKey = "last_verified:";
  // Line starts as the multi-line rule with CR, LF or CR LF ends sees them:
  // the start of the front matter, after a line feed, and after a carriage
  // return not followed by a line feed.
  std::size_t line = 0;
  // `line` can equal fm.size() after a final line break; substr accepts that position and returns
  // an empty view, so the loop ends without a throw.
  while (line <= fm.size()) {
    if (fm.substr(line).starts_with(kKey)) {
      // The end stops before the line break, so CR, LF or CR LF is kept, while the old value and a
      // trailing comment are replaced.
      std::size_t end = fm.find_first_of("\r\n", line);
      if (end == std::string_view::npos) end = fm.size();
      // Relies on the front matter being a view into `text`: the pointer difference is its byte
      // offset. With an offset of 4 and the line at 6, the first 10 bytes are copied.
      std::size_t base = static_cast<std::size_t>(fm.data() - text.data());
      std::string out;
      out.reserve(text.size() + 16);
      out.append(text.substr(0, base + line));
      out += "last_verified: ";
      out += day_text(day);
      out.append(text.substr(base + end));
      return out;
    }
    std::size_t next = fm.find_first_of("\r\n", line);
    if (next == std::string_view::npos) break;
    if (fm[next] == '\r' && next + 1 < fm.size() && fm[next + 1] == '\n') ++next;
    line = next + 1;
  }
  return std::nullopt;
}

}  // namespace quen::records
