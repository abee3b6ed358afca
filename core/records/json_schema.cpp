/*
 * Compiles JSON Schema documents into a flat list of nodes and checks JSON values against them.
 * SchemaRegistry::add stores a document and indexes its subschemas by address, base URI and
 * location. JsonSchemaValidator::compile then starts from a registered URI, and Compiler turns
 * each schema it reaches into a Node whose links to other nodes are indexes, so recursive schemas
 * are possible. Documents that are referred to must be registered before compile runs. validate
 * and is_valid both walk the nodes through Impl::eval; a null error list makes it stop at the
 * first failure. Keywords the compiler does not know fail the build.
 */
#include "core/records/json_schema.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/base/pattern.h"
#include "core/base/utf8.h"
#include "core/records/front_matter.h"

namespace quen::records {

using Json = nlohmann::ordered_json;

namespace {

constexpr std::string_view kMetaSchema = "https://json-schema.org/draft/2020-12/schema";

// ---------------------------------------------------------------------------
// URIs

struct UriParts {
  // An absent part differs from an empty one: "a#" has an empty fragment and "a" has none, and
  // compose writes the "#" back for the first alone.
  std::optional<std::string_view> scheme, authority, query, fragment;
  std::string_view path;
};

// Cuts a URI reference into its parts from the outside in. The parts are views into u, so the text
// behind it must outlive the result.
UriParts split_uri(std::string_view u) {
  UriParts p;
  // The fragment goes first, then the query: a "?" after "#" belongs to the fragment, and a ":" or
  // "/" in either must not be taken for a scheme or path delimiter.
  if (auto hash = u.find('#'); hash != std::string_view::npos) {
    p.fragment = u.substr(hash + 1);
    u = u.substr(0, hash);
  }
  if (auto q = u.find('?'); q != std::string_view::npos) {
    p.query = u.substr(q + 1);
    u = u.substr(0, q);
  }
  // A scheme is ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) followed by ":".
  std::size_t i = 0;
  if (!u.empty() && std::isalpha(static_cast<unsigned char>(u[0]))) {
    i = 1;
    while (i < u.size() && (std::isalnum(static_cast<unsigned char>(u[i])) || u[i] == '+' || u[i] == '-' ||
                            u[i] == '.'))
      ++i;
    // Without the colon the scanned characters were the start of a relative path, so u is left
    // whole.
    if (i < u.size() && u[i] == ':') {
      p.scheme = u.substr(0, i);
      u = u.substr(i + 1);
    }
  }
  if (u.substr(0, 2) == "//") {
    u = u.substr(2);
    auto slash = u.find('/');
    // With no slash, slash is npos and substr takes the whole rest as the authority, leaving an
    // empty path.
    p.authority = u.substr(0, slash);
    u = slash == std::string_view::npos ? std::string_view() : u.substr(slash);
  }
  p.path = u;
  return p;
}

// Resolves "." and ".." by moving segments from input to out. For "/a/b/../c", "/a" and "/b" are
// moved, "/../c" becomes "/c" and drops "/b" from out, and the result is "/a/c". A ".." with
// nothing left to drop is discarded.
std::string remove_dot_segments(std::string_view in) {
  std::string input(in), out;
  while (!input.empty()) {
    if (input.rfind("../", 0) == 0) {
      input.erase(0, 3);
    } else if (input.rfind("./", 0) == 0) {
      input.erase(0, 2);
    } else if (input.rfind("/./", 0) == 0) {
      // Erases two characters of three, so that the slash that begins the next segment stays.
      input.erase(0, 2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.rfind("/../", 0) == 0 || input == "/..") {
      // "/.." at the very end turns into "/", which keeps the trailing slash; "/../x" turns into
      // "/x". The last segment in out goes together with its leading slash.
      input = input.size() == 3 ? std::string("/") : input.substr(3);
      auto last = out.rfind('/');
      out.erase(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      // Moves one segment with its leading slash, up to but not including the next slash. The
      // search starts past a leading slash, otherwise nothing would be moved and the loop would
      // not end.
      std::size_t start = input[0] == '/' ? 1 : 0;
      auto next = input.find('/', start);
      out += input.substr(0, next);
      input.erase(0, next == std::string::npos ? input.size() : next);
    }
  }
  return out;
}

// Joins the parts again, writing a delimiter exactly when its part is present, even if that part
// is empty.
std::string compose(const std::optional<std::string_view>& scheme, const std::optional<std::string>& authority,
                    const std::string& path, const std::optional<std::string_view>& query,
                    const std::optional<std::string_view>& fragment) {
  std::string r;
  if (scheme) r.append(*scheme).push_back(':');
  if (authority) r.append("//").append(*authority);
  r += path;
  if (query) r.append("?").append(*query);
  if (fragment) r.append("#").append(*fragment);
  return r;
}

std::string without_fragment(std::string_view uri) { return std::string(uri.substr(0, uri.find('#'))); }

// Percent-decodes a fragment; malformed escapes stay as written.
std::string percent_decode(std::string_view s) {
  std::string r;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both hex digits must lie inside the text. "%24defs" gives "$defs", while "%2" and "%zz" pass
    // through unchanged.
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      r.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      r.push_back(s[i]);
    }
  }
  return r;
}

bool is_absolute_uri(std::string_view u) { return split_uri(u).scheme.has_value(); }

// ---------------------------------------------------------------------------
// JSON helpers

// Compact JSON text of a value, for messages.
std::string compact(const Json& v) { return json_text(v); }

// Escapes a key for use in a JSON Pointer, where "/" separates tokens and "~" starts an escape:
// "a/b~c" becomes "a~1b~0c". resolve_ref undoes this.
std::string pointer_escape(std::string_view token) {
  std::string r;
  for (char c : token) {
    if (c == '~') {
      r += "~0";
    } else if (c == '/') {
      r += "~1";
    } else {
      r.push_back(c);
    }
  }
  return r;
}

bool is_number(const Json& v) { return v.is_number(); }

// Numbers as long double: exact for every 64-bit integer on the targets we
// build for (80-bit extended precision), and for every double.
long double as_long_double(const Json& v) {
  // The unsigned test must come first, because is_number_integer is also true for unsigned values,
  // and reading a large one as int64 would change it.
  if (v.is_number_unsigned()) return static_cast<long double>(v.get<std::uint64_t>());
  if (v.is_number_integer()) return static_cast<long double>(v.get<std::int64_t>());
  return static_cast<long double>(v.get<double>());
}

// Returns -1, 0 or 1. Two unsigned or two signed values are compared in their own type; mixed
// kinds go through long double, since a cast of -1 to unsigned would make it huge.
int compare_numbers(const Json& a, const Json& b) {
  if (a.is_number_unsigned() && b.is_number_unsigned()) {
    auto x = a.get<std::uint64_t>(), y = b.get<std::uint64_t>();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (a.is_number_integer() && b.is_number_integer() && !a.is_number_unsigned() && !b.is_number_unsigned()) {
    auto x = a.get<std::int64_t>(), y = b.get<std::int64_t>();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  long double x = as_long_double(a), y = as_long_double(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

bool json_equal(const Json& a, const Json& b) {
  // Numbers come before the type check because 1 and 1.0 have different JSON types in the library
  // but are equal in JSON Schema.
  if (is_number(a) && is_number(b)) return compare_numbers(a, b) == 0;
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::null:
      return true;
    case Json::value_t::boolean:
      return a.get<bool>() == b.get<bool>();
    case Json::value_t::string:
      return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!json_equal(a[i], b[i])) return false;
      return true;
    }
    case Json::value_t::object: {
      // With equal sizes, finding each key of a in b is enough for the key sets to agree. Lookup
      // is by key, so member order does not matter although the objects keep it.
      if (a.size() != b.size()) return false;
      for (auto it = a.begin(); it != a.end(); ++it) {
        auto other = b.find(it.key());
        if (other == b.end() || !json_equal(*it, *other)) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

bool is_integral(const Json& v) {
  if (v.is_number_integer()) return true;
  if (!v.is_number_float()) return false;
  double d = v.get<double>();
  // Infinity equals its own floor, so finiteness has to be tested separately.
  return std::isfinite(d) && std::floor(d) == d;
}

// A non-negative integer keyword value (5 or 5.0).
std::optional<std::uint64_t> as_count(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // The upper bound stays below 2^64, about 1.845e19, where the cast would be undefined. 5.0 gives
  // 5, while 5.5 and -1.0 give no value.
  if (v.is_number_float() && is_integral(v) && v.get<double>() >= 0 && v.get<double>() < 1.8e19)
    return static_cast<std::uint64_t>(v.get<double>());
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Types

enum TypeBit : std::uint8_t {
  // One bit per type name, so that a "type" array becomes a single mask: ["string", "null"] is 32
  // + 1 = 33.
  kNull = 1,
  kBoolean = 2,
  kObject = 4,
  kArray = 8,
  kNumber = 16,
  kString = 32,
  kInteger = 64,
};

std::optional<std::uint8_t> type_bit(std::string_view name) {
  if (name == "null") return kNull;
  if (name == "boolean") return kBoolean;
  if (name == "object") return kObject;
  if (name == "array") return kArray;
  if (name == "number") return kNumber;
  if (name == "string") return kString;
  if (name == "integer") return kInteger;
  return std::nullopt;
}

// Tells whether the value has one of the types in the mask. "integer" is judged by value and not
// by storage, so 5.0 matches it and 5.5 matches "number" alone.
bool type_matches(std::uint8_t mask, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return mask & kNull;
    case Json::value_t::boolean:
      return mask & kBoolean;
    case Json::value_t::object:
      return mask & kObject;
    case Json::value_t::array:
      return mask & kArray;
    case Json::value_t::string:
      return mask & kString;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return (mask & kNumber) || ((mask & kInteger) && is_integral(v));
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Calendar dates

bool is_calendar_date(std::string_view t) {
  // The length check comes first because the fixed positions below are read without further bounds
  // checks.
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  auto digits = [&](std::size_t from, std::size_t n, int& out) {
    out = 0;
    for (std::size_t i = from; i < from + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      out = out * 10 + (t[i] - '0');
    }
    return true;
  };
  int y = 0, m = 0, d = 0;
  if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d)) return false;
  // The month has to be in range before it indexes kDays.
  if (m < 1 || m > 12 || d < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // "2024-02-29" passes with a last day of 29. "2023-02-29" and "1900-02-29" fail with 28, as 1900
  // is divisible by 100 but not by 400.
  int last = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
  return d <= last;
}

// ---------------------------------------------------------------------------
// URI resolution

std::string resolve_uri(std::string_view base_text, std::string_view ref_text) {
  // Resolves a reference against a base in the manner of RFC 3986: the first part present in the
  // reference decides how much of the base is used. The fragment comes from the reference alone.
  UriParts r = split_uri(ref_text);
  UriParts b = split_uri(base_text);
  std::optional<std::string_view> scheme, query;
  std::optional<std::string> authority;
  std::string path;
  // A reference with its own scheme is complete, and nothing of the base is used.
  if (r.scheme) {
    scheme = r.scheme;
    if (r.authority) authority = std::string(*r.authority);
    path = remove_dot_segments(r.path);
    query = r.query;
  } else {
    scheme = b.scheme;
    if (r.authority) {
      authority = std::string(*r.authority);
      path = remove_dot_segments(r.path);
      query = r.query;
    } else {
      if (b.authority) authority = std::string(*b.authority);
      // A reference that is empty or just a fragment, such as "#/$defs/x", stays in the same
      // document, so it keeps the base path, and the base query unless it brings its own.
      if (r.path.empty()) {
        path = std::string(b.path);
        query = r.query ? r.query : b.query;
      } else {
        if (r.path[0] == '/') {
          path = remove_dot_segments(r.path);
        } else {
          std::string merged;
          // A base with an authority and no path acts as if its path were "/"; otherwise the
          // reference would run into the host name.
          if (b.authority && b.path.empty()) {
            merged = "/" + std::string(r.path);
          } else {
            // The reference replaces what follows the last slash of the base path: "/a/b.json"
            // with "c.json" gives "/a/c.json".
            auto last = b.path.rfind('/');
            merged = (last == std::string_view::npos ? std::string() : std::string(b.path.substr(0, last + 1))) +
                     std::string(r.path);
          }
          path = remove_dot_segments(merged);
        }
        query = r.query;
      }
    }
  }
  return compose(scheme, authority, path, query, r.fragment);
}

// ---------------------------------------------------------------------------
// ECMA-262 patterns

namespace {

// The ECMA-262 WhiteSpace and LineTerminator code points, as PCRE2 class
// members.
constexpr std::string_view kEcmaSpaceMembers =
    "\\t\\n\\x0B\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";

// Maps the text between the braces of \p{...} to a name PCRE2 takes, or gives no value if it is
// refused. "General_Category=Letter" becomes "L" and "Script=Greek" becomes "Greek".
std::optional<std::string> short_property_name(std::string_view name) {
  static const std::pair<std::string_view, std::string_view> kNames[] = {
      {"Letter", "L"},
      {"Cased_Letter", "L&"},
      {"Uppercase_Letter", "Lu"},
      {"Lowercase_Letter", "Ll"},
      {"Titlecase_Letter", "Lt"},
      {"Modifier_Letter", "Lm"},
      {"Other_Letter", "Lo"},
      {"Mark", "M"},
      {"Combining_Mark", "M"},
      {"Nonspacing_Mark", "Mn"},
      {"Spacing_Mark", "Mc"},
      {"Enclosing_Mark", "Me"},
      {"Number", "N"},
      {"Decimal_Number", "Nd"},
      {"digit", "Nd"},
      {"Letter_Number", "Nl"},
      {"Other_Number", "No"},
      {"Punctuation", "P"},
      {"punct", "P"},
      {"Connector_Punctuation", "Pc"},
      {"Dash_Punctuation", "Pd"},
      {"Open_Punctuation", "Ps"},
      {"Close_Punctuation", "Pe"},
      {"Initial_Punctuation", "Pi"},
      {"Final_Punctuation", "Pf"},
      {"Other_Punctuation", "Po"},
      {"Symbol", "S"},
      {"Math_Symbol", "Sm"},
      {"Currency_Symbol", "Sc"},
      {"Modifier_Symbol", "Sk"},
      {"Other_Symbol", "So"},
      {"Separator", "Z"},
      {"Space_Separator", "Zs"},
      {"Line_Separator", "Zl"},
      {"Paragraph_Separator", "Zp"},
      {"Other", "C"},
      {"Control", "Cc"},
      {"cntrl", "Cc"},
      {"Format", "Cf"},
      {"Surrogate", "Cs"},
      {"Private_Use", "Co"},
      {"Unassigned", "Cn"},
  };
  std::string_view value = name;
  if (auto eq = name.find('='); eq != std::string_view::npos) {
    auto key = name.substr(0, eq);
    value = name.substr(eq + 1);
    // Script and Script_Extensions both come out as the bare script name, without a lookup in the
    // table.
    if (key == "Script" || key == "sc" || key == "Script_Extensions" || key == "scx") return std::string(value);
    if (key != "General_Category" && key != "gc") return std::nullopt;
  }
  // Runs before the character check below, which would refuse the "&" of "L&".
  for (const auto& [l, s] : kNames)
    if (l == value) return std::string(s);
  // Short category names, script names and binary properties PCRE2 knows
  // under the same spelling.
  for (char c : value)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return std::nullopt;
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

void append_code_point_escape(std::string& out, std::uint32_t cp) {
  // Eight hex digits with the wrapping and the terminator take 13 bytes, so a 32-bit value fits.
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\x{%X}", cp);
  out += buf;
}

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// Translates the pattern in one pass from left to right, tracking whether it is inside a character
// class. Constructs that PCRE2 reads differently are rewritten as explicit code points or sets;
// syntax outside ECMA-262's unicode mode that is recognised here gives an error text, which the
// compiler reports as a bad "pattern" value.
base::Expected<std::string, std::string> ecma_pattern_to_pcre2(std::string_view p) {
  std::string out;
  bool in_class = false;
  bool class_start = false;  // just after "[" or "[^"
  std::size_t i = 0;
  // Reads exactly n hex digits, or gives no value if the text ends early or holds another
  // character. Callers pass at most 6 digits, so v cannot overflow.
  auto read_hex = [&](std::size_t from, std::size_t n) -> std::optional<std::uint32_t> {
    if (from + n > p.size()) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t k = from; k < from + n; ++k) {
      if (!is_hex(p[k])) return std::nullopt;
      char h = p[k];
      // Setting bit 0x20 folds upper case to lower, so "A" and "a" both give 10.
      v = v * 16 + static_cast<std::uint32_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
    }
    return v;
  };
  while (i < p.size()) {
    char c = p[i];
    // The flag describes the current character alone. Clearing it here means that the "]" in "[a]"
    // closes the class in the normal way.
    bool was_class_start = class_start;
    class_start = false;
    if (c == '\\') {
      if (i + 1 >= p.size()) return base::fail(std::string("pattern ends in a backslash"));
      char e = p[i + 1];
      // From here on i points past the escape letter. Cases that read more must advance i
      // themselves, because the continue after the switch skips the ++i at the end of the loop.
      i += 2;
      switch (e) {
        case 'd':
        case 'D':
        case 'w':
        case 'W':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          out.push_back('\\');
          out.push_back(e);
          break;
        case 'b':
        case 'B':
          // Inside a class \b is a backspace in ECMA-262; outside it is a word boundary.
          if (in_class) {
            if (e == 'B') return base::fail(std::string("\\B inside a class"));
            out += "\\x08";
          } else {
            out.push_back('\\');
            out.push_back(e);
          }
          break;
        case 'v':
          // Written as a code point because \v in PCRE2 matches a whole set of vertical whitespace
          // characters.
          out += "\\x0B";
          break;
        case 's':
          // Inside a class the members are added to the surrounding brackets; outside they need
          // brackets of their own.
          if (in_class) {
            out += kEcmaSpaceMembers;
          } else {
            out.append("[").append(kEcmaSpaceMembers).append("]");
          }
          break;
        case 'S':
          // A negated set cannot be written as a list of members within another class, so this is
          // refused.
          if (in_class) return base::fail(std::string("\\S inside a class"));
          out.append("[^").append(kEcmaSpaceMembers).append("]");
          break;
        case '0':
          // A digit after \0 would make PCRE2 read an octal number, so \0 has to stand alone.
          if (i < p.size() && std::isdigit(static_cast<unsigned char>(p[i])))
            return base::fail(std::string("octal escape"));
          out += "\\x{0}";
          break;
        case 'c':
          if (i >= p.size() || !std::isalpha(static_cast<unsigned char>(p[i])))
            return base::fail(std::string("bad control escape"));
          // A letter modulo 32 gives its control code in either case: "J" is 74 and "j" is 106,
          // and both give 10, the line feed.
          append_code_point_escape(out, static_cast<std::uint32_t>(p[i]) % 32);
          ++i;
          break;
        case 'x': {
          auto v = read_hex(i, 2);
          if (!v) return base::fail(std::string("bad \\x escape"));
          append_code_point_escape(out, *v);
          i += 2;
          break;
        }
        case 'u': {
          std::uint32_t cp = 0;
          if (i < p.size() && p[i] == '{') {
            auto close = p.find('}', i);
            // Checks that the braces hold one to six digits before they are read; the range test
            // after it refuses values above 0x10FFFF.
            if (close == std::string_view::npos || close == i + 1 || close - i - 1 > 6)
              return base::fail(std::string("bad \\u{} escape"));
            auto v = read_hex(i + 1, close - i - 1);
            if (!v || *v > 0x10FFFF) return base::fail(std::string("bad \\u{} escape"));
            cp = *v;
            i = close + 1;
          } else {
            auto v = read_hex(i, 4);
            if (!v) return base::fail(std::string("bad \\u escape"));
            cp = *v;
            i += 4;
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 <= p.size() && p[i] == '\\' && p[i + 1] == 'u') {
              auto low = read_hex(i + 2, 4);
              if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                // Joins the halves into one code point: D83D and DE00 give 0x10000 + (0x3D << 10)
                // + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                i += 6;
              }
            }
          }
          // A surrogate that is still here had no partner and is not a character that UTF-8 text
          // can hold.
          if (cp >= 0xD800 && cp <= 0xDFFF) return base::fail(std::string("lone surrogate"));
          append_code_point_escape(out, cp);
          break;
        }
        case 'p':
        case 'P': {
          if (i >= p.size() || p[i] != '{') return base::fail(std::string("bad property escape"));
          auto close = p.find('}', i);
          if (close == std::string_view::npos) return base::fail(std::string("bad property escape"));
          auto name = short_property_name(p.substr(i + 1, close - i - 1));
          if (!name) return base::fail(std::string("unknown property"));
          out.push_back('\\');
          out.push_back(e);
          out.append("{").append(*name).append("}");
          i = close + 1;
          break;
        }
        case 'k': {
          if (in_class || i >= p.size() || p[i] != '<') return base::fail(std::string("bad \\k escape"));
          auto close = p.find('>', i);
          if (close == std::string_view::npos) return base::fail(std::string("bad \\k escape"));
          out.append("\\k").append(p.substr(i, close - i + 1));
          i = close + 1;
          break;
        }
        case '-':
          if (!in_class) return base::fail(std::string("\\- outside a class"));
          out += "\\-";
          break;
        default:
          // A back-reference is copied with its digits. Inside a class a digit escape falls
          // through to the error below.
          if (e >= '1' && e <= '9' && !in_class) {
            out.push_back('\\');
            out.push_back(e);
            while (i < p.size() && std::isdigit(static_cast<unsigned char>(p[i]))) out.push_back(p[i++]);
          } else if (std::strchr("^$\\.*+?()[]{}|/", e) != nullptr) {
            out.push_back('\\');
            out.push_back(e);
          } else {
            return base::fail(std::string("escape not allowed in unicode mode"));
          }
      }
      continue;
    }
    if (in_class) {
      // A "]" right after "[" or "[^" is the empty class in ECMA-262, while PCRE2 would take it as
      // a literal member. That case is handled by the next branch.
      if (c == ']' && !was_class_start) {
        in_class = false;
        out.push_back(']');
      } else if (c == ']' && was_class_start) {
        // "[]" matches nothing and "[^]" anything.
        bool negated = out.size() >= 2 && out.compare(out.size() - 2, 2, "[^") == 0;
        // Takes the opening "[" or "[^" back out of the output, since the replacement is a
        // complete expression of its own.
        out.erase(out.size() - (negated ? 2 : 1));
        out += negated ? "[\\s\\S]" : "(?!)";
        in_class = false;
      } else if (c == '[') {
        // Escaped because PCRE2 would read a sequence such as "[:alpha:]" inside a class as a
        // POSIX class.
        out += "\\[";
      } else {
        out.push_back(c);
      }
      ++i;
      continue;
    }
    switch (c) {
      case '[':
        in_class = true;
        class_start = true;
        out.push_back('[');
        // The "^" is consumed together with the bracket, so class_start still holds when the next
        // character is read and "[^]" is recognised.
        if (i + 1 < p.size() && p[i + 1] == '^') {
          out.push_back('^');
          ++i;
        }
        break;
      case '.':
        // Spelled out because the ECMA-262 dot excludes these four line terminators, a set that
        // PCRE2's own dot need not share.
        out += "[^\\n\\r\\x{2028}\\x{2029}]";
        break;
      case '(':
        if (i + 1 < p.size() && p[i + 1] == '?') {
          std::string_view rest = p.substr(i + 2);
          // Lets through non-capturing groups, lookahead, lookbehind and named groups. Other "(?"
          // forms, such as inline options or atomic groups, have no counterpart in the ECMA-262
          // syntax accepted here.
          bool ok = rest.rfind(":", 0) == 0 || rest.rfind("=", 0) == 0 || rest.rfind("!", 0) == 0 ||
                    rest.rfind("<=", 0) == 0 || rest.rfind("<!", 0) == 0 ||
                    (rest.rfind("<", 0) == 0 && rest.size() > 1 &&
                     (std::isalpha(static_cast<unsigned char>(rest[1])) || rest[1] == '_' || rest[1] == '$'));
          if (!ok) return base::fail(std::string("group syntax not in ECMA-262"));
        }
        out.push_back(c);
        break;
      case '*':
      case '+':
      case '?':
      case '}':
        out.push_back(c);
        // PCRE2 reads "a*+" as a possessive quantifier, whereas ECMA-262 has no such form. "a*?"
        // still passes, as the next character is "?".
        if (i + 1 < p.size() && p[i + 1] == '+') return base::fail(std::string("possessive quantifier"));
        break;
      default:
        out.push_back(c);
    }
    ++i;
  }
  if (in_class) return base::fail(std::string("unterminated class"));
  return out;
}

// ---------------------------------------------------------------------------
// Registry

struct SchemaRegistry::Impl {
  std::deque<Json> documents;                                  // stable addresses
  std::unordered_map<std::string, const Json*> resources;     // absolute URI without fragment -> resource root
  std::unordered_map<const Json*, std::string> base_of;       // schema node -> its base URI
  std::unordered_map<const Json*, std::string> location_of;   // schema node -> URI#pointer, for messages

  base::Expected<void, SchemaBuildError> index(const Json& node, std::string base, const std::string& location);
};

namespace {

// Keywords whose value is one subschema, an object of subschemas or an array
// of subschemas. Used to find embedded resources; the compiler decides later
// which of them it supports.
bool is_single_schema_keyword(std::string_view k) {
  return k == "items" || k == "additionalProperties" || k == "unevaluatedProperties" || k == "not" || k == "if" ||
         k == "then" || k == "else" || k == "contains" || k == "propertyNames" || k == "unevaluatedItems" ||
         k == "additionalItems";
}
// "definitions" and "patternProperties" are indexed here, although Compiler::build refuses them as
// keywords.
bool is_schema_map_keyword(std::string_view k) {
  return k == "properties" || k == "$defs" || k == "definitions" || k == "patternProperties" ||
         k == "dependentSchemas";
}
bool is_schema_list_keyword(std::string_view k) {
  return k == "allOf" || k == "oneOf" || k == "anyOf" || k == "prefixItems";
}

SchemaBuildError build_error(SchemaBuildError::Kind kind, std::string keyword, std::string location,
                             std::string detail) {
  return SchemaBuildError{kind, std::move(keyword), std::move(location), std::move(detail)};
}

}  // namespace

// Walks a schema and the subschemas below it, recording the base URI and location of each by
// address. Values under other keywords, such as "const" or "enum", are not entered, so an "$id"
// inside plain data does not create a resource.
base::Expected<void, SchemaBuildError> SchemaRegistry::Impl::index(const Json& node, std::string base,
                                                                   const std::string& location) {
  // Boolean schemas have no members but still need entries, because resolve_ref accepts just those
  // targets that are in base_of.
  if (!node.is_object()) {
    base_of.emplace(&node, base);
    location_of.emplace(&node, location);
    return {};
  }
  std::string here = location;
  if (auto id = node.find("$id"); id != node.end()) {
    if (!id->is_string())
      return base::fail(build_error(SchemaBuildError::Kind::kRegister, "$id", location, "$id is not a string"));
    const std::string& text = id->get_ref<const std::string&>();
    auto hash = text.find('#');
    // An empty fragment, as in "a.json#", is allowed and dropped by without_fragment below.
    if (hash != std::string::npos && hash + 1 != text.size())
      return base::fail(build_error(SchemaBuildError::Kind::kRegister, "$id", location, "$id has a fragment"));
    // base is a by-value copy, so the new base holds for this schema and what lies below it, not
    // for its siblings.
    base = without_fragment(resolve_uri(base, text));
    if (!is_absolute_uri(base))
      return base::fail(build_error(SchemaBuildError::Kind::kRegister, "$id", location, "$id is not absolute"));
    auto [it, inserted] = resources.emplace(base, &node);
    // A root whose $id equals the URI given to add finds its own entry and passes. The same URI on
    // a different node is a duplicate.
    if (!inserted && it->second != &node)
      return base::fail(build_error(SchemaBuildError::Kind::kRegister, "$id", location, "duplicate $id " + base));
    // Locations restart at the embedded resource: below an "$id" the pointer is counted from that
    // schema and not from the document root.
    here = base + "#";
  }
  // Recorded after "$id" was applied, so a "$ref" next to an "$id" resolves against the new base.
  base_of.emplace(&node, base);
  location_of.emplace(&node, here);
  for (auto it = node.begin(); it != node.end(); ++it) {
    const std::string& k = it.key();
    std::string at = here + "/" + pointer_escape(k);
    if (is_single_schema_keyword(k)) {
      auto r = index(*it, base, at);
      if (!r) return r;
    } else if (is_schema_map_keyword(k) && it->is_object()) {
      for (auto sub = it->begin(); sub != it->end(); ++sub) {
        auto r = index(*sub, base, at + "/" + pointer_escape(sub.key()));
        if (!r) return r;
      }
    } else if (is_schema_list_keyword(k) && it->is_array()) {
      for (std::size_t n = 0; n < it->size(); ++n) {
        auto r = index((*it)[n], base, at + "/" + std::to_string(n));
        if (!r) return r;
      }
    }
  }
  return {};
}

SchemaRegistry::SchemaRegistry() : impl_(std::make_unique<Impl>()) {}
SchemaRegistry::~SchemaRegistry() = default;
SchemaRegistry::SchemaRegistry(SchemaRegistry&&) noexcept = default;
SchemaRegistry& SchemaRegistry::operator=(SchemaRegistry&&) noexcept = default;

// Registers a document under an absolute URI without fragment and indexes it. The references in it
// are not looked up until a validator is compiled, so documents that refer to each other can be
// added in either order.
base::Expected<void, SchemaBuildError> SchemaRegistry::add(std::string_view uri, Json document) {
  std::string key(uri);
  if (!is_absolute_uri(key) || key.find('#') != std::string::npos)
    return base::fail(build_error(SchemaBuildError::Kind::kRegister, "", key, "not an absolute URI"));
  // resources also holds the "$id" URIs of embedded schemas, so a clash with one of those is
  // refused too.
  if (impl_->resources.count(key))
    return base::fail(build_error(SchemaBuildError::Kind::kRegister, "", key, "already registered"));
  impl_->documents.push_back(std::move(document));
  // The address must be taken after the move into the deque, because the index maps are keyed by
  // the final node addresses.
  const Json& doc = impl_->documents.back();
  // Entered before index runs, so that the root's own "$id" can be recognised as the same
  // resource.
  impl_->resources.emplace(key, &doc);
  return impl_->index(doc, key, key + "#");
}

// ---------------------------------------------------------------------------
// Compiled form

namespace {

// One check that eval performs. A node lists its steps in the order of the schema's keywords,
// except that kUnevaluatedProperties comes last.
enum class Step : std::uint8_t {
  kRef,
  kType,
  kConst,
  kEnum,
  kPattern,
  kMinLength,
  kMaxLength,
  kMinItems,
  kUniqueItems,
  kMinimum,
  kItems,
  kProperties,
  kRequired,
  kAdditionalProperties,
  kAllOf,
  kOneOf,
  kNot,
  kIf,
  kFormatDate,
  kUnevaluatedProperties,
};

// One compiled schema. The int fields are indexes into Impl::nodes, with -1 for an absent
// subschema. Values are copied from the schema document, so a node does not point into the
// registry.
struct Node {
  enum class Kind : std::uint8_t { kAlwaysValid, kAlwaysInvalid, kSchema } kind = Kind::kSchema;
  std::vector<Step> steps;
  int ref = -1;
  std::uint8_t types = 0;
  // Kept beside the mask for error messages, in the order the schema gives them.
  std::vector<std::string> type_names;
  Json const_value;
  Json enum_values;  // array
  std::unique_ptr<base::Pattern> pattern;
  std::string pattern_source;
  std::uint64_t min_length = 0, max_length = 0, min_items = 0;
  Json minimum;
  int items = -1;
  std::vector<std::pair<std::string, int>> properties;
  // The same names as in properties, held as a set for the lookup that additionalProperties makes
  // for each key.
  std::unordered_set<std::string> property_names;
  std::vector<std::string> required;
  int additional = -1;
  std::vector<int> all_of, one_of;
  int not_schema = -1, if_schema = -1, then_schema = -1, else_schema = -1;
  int unevaluated = -1;
  std::string schema_text;  // compact text, for the "not" message
};

// Path of the instance being validated; turned into a pointer only for errors.
struct PathToken {
  // Points at a key inside the instance, which must stay unchanged during the run. Null means that
  // index is the position in an array.
  const std::string* key = nullptr;
  std::size_t index = 0;
};

using Evaluated = std::vector<unsigned char>;

// The k-th entry of an ordered object.
const std::pair<const std::string, Json>& entry(const Json::object_t& obj, std::size_t k) {
  return *(obj.begin() + static_cast<std::ptrdiff_t>(k));
}  // one flag per key of the object instance

std::string plural(std::uint64_t n, std::string_view word) {
  std::string r = std::to_string(n) + " " + std::string(word);
  if (n != 1) r.push_back('s');
  return r;
}

std::string join_unexpected(const std::vector<std::string>& names) {
  std::string r;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) r += ", ";
    r += compact(Json(names[i]));
  }
  r += names.size() == 1 ? " was unexpected" : " were unexpected";
  return r;
}

// Shortens long lists: three options read "a, b or c", and four read "a, b or 2 other candidates".
std::string enum_options_text(const Json& options) {
  std::size_t n = options.size();
  std::string r;
  if (n == 0) return r;
  if (n == 1) return compact(options[0]);
  if (n <= 3) {
    for (std::size_t i = 0; i < n; ++i) {
      if (i) r += i + 1 == n ? " or " : ", ";
      r += compact(options[i]);
    }
    return r;
  }
  return compact(options[0]) + ", " + compact(options[1]) + " or " + std::to_string(n - 2) + " other candidates";
}

}  // namespace

struct JsonSchemaValidator::Impl {
  std::vector<Node> nodes;
  int root = -1;

  // The changing state of one validation: the place in the instance and the nesting depth. It is
  // passed along, so eval can be const.
  struct Run {
    std::vector<PathToken> path;
    int depth = 0;
    Run() { path.reserve(16); }
  };

  // Builds the JSON Pointer of the current value: key "a/b" and then index 3 give "/a~1b/3". The
  // root is the empty string.
  std::string location(const Run& run) const {
    std::string r;
    for (const auto& t : run.path) {
      r.push_back('/');
      if (t.key) {
        r += pointer_escape(*t.key);
      } else {
        r += std::to_string(t.index);
      }
    }
    return r;
  }

  void report(Run& run, std::vector<SchemaValidationError>* errors, const char* keyword, Json params,
              std::string message) const {
    // Call sites test errors as well, because their arguments would otherwise be built, including
    // the instance's text, before this check is reached.
    if (!errors) return;
    errors->push_back(SchemaValidationError{keyword, location(run), std::move(params), std::move(message)});
  }

  bool eval(int index, const Json& inst, Run& run, std::vector<SchemaValidationError>* errors,
            Evaluated* evaluated) const;
};

// Checks one value against one node. With an error list it runs through the steps and gathers
// failures; without one it returns at the first. If evaluated is given, inst is an object and the
// record has one flag per key, which eval sets for the keys that this schema covers.
bool JsonSchemaValidator::Impl::eval(int index, const Json& inst, Run& run,
                                     std::vector<SchemaValidationError>* errors, Evaluated* evaluated) const {
  const Node& n = nodes[static_cast<std::size_t>(index)];
  if (n.kind == Node::Kind::kAlwaysValid) return true;
  if (n.kind == Node::Kind::kAlwaysInvalid) {
    if (errors) report(run, errors, "false", Json::object(), "False schema does not allow " + compact(inst));
    return false;
  }
  // depth counts nested eval calls, through properties and items as well as "$ref". A schema such
  // as {"$ref": "#"} would otherwise recurse until the stack runs out.
  if (run.depth > 256) {
    if (errors) report(run, errors, "$ref", Json::object(), "the schema refers to itself without end");
    return false;
  }
  // Restores the depth on each of the early returns below.
  struct DepthGuard {
    int& d;
    explicit DepthGuard(int& x) : d(x) { ++d; }
    ~DepthGuard() { --d; }
  } guard(run.depth);

  const bool is_object = inst.is_object();
  // A schema with unevaluatedProperties keeps its own record of evaluated
  // keys; otherwise keys are marked straight into the caller's record.
  Evaluated local;
  Evaluated* marks = evaluated;
  if (n.unevaluated >= 0 && is_object) {
    local.assign(inst.size(), 0);
    marks = &local;
  }
  bool ok = true;
  auto fail_fast = [&] { return errors == nullptr && !ok; };

  for (Step step : n.steps) {
    switch (step) {
      case Step::kRef:
        // &= does not short-circuit, so the call is made even if ok is already false, and its
        // errors are still gathered. marks goes along because keys covered by the referenced
        // schema count for this one.
        ok &= eval(n.ref, inst, run, errors, marks);
        break;
      case Step::kType:
        if (!type_matches(n.types, inst)) {
          ok = false;
          if (n.type_names.size() == 1) {
            if (errors) report(run, errors, "type", Json{{"type", n.type_names[0]}},
                   compact(inst) + " is not of type \"" + n.type_names[0] + "\"");
          } else {
            std::string list;
            for (std::size_t i = 0; i < n.type_names.size(); ++i) {
              if (i) list += ", ";
              list += "\"" + n.type_names[i] + "\"";
            }
            if (errors) report(run, errors, "type", Json{{"type", n.type_names}}, compact(inst) + " is not of types " + list);
          }
        }
        break;
      case Step::kConst:
        if (!json_equal(inst, n.const_value)) {
          ok = false;
          if (errors) report(run, errors, "const", Json{{"expected", n.const_value}}, compact(n.const_value) + " was expected");
        }
        break;
      case Step::kEnum: {
        bool found = false;
        for (const auto& option : n.enum_values)
          if (json_equal(inst, option)) {
            found = true;
            break;
          }
        if (!found) {
          ok = false;
          if (errors) report(run, errors, "enum", Json{{"options", n.enum_values}},
                 compact(inst) + " is not one of " + enum_options_text(n.enum_values));
        }
        break;
      }
      case Step::kPattern:
        if (inst.is_string()) {
          // A match that yields no result is treated as a mismatch.
          auto matched = n.pattern->test(inst.get_ref<const std::string&>());
          if (!matched || !*matched) {
            ok = false;
            if (errors) report(run, errors, "pattern", Json{{"pattern", n.pattern_source}},
                   compact(inst) + " does not match " + compact(Json(n.pattern_source)));
          }
        }
        break;
      case Step::kMinLength:
        // Length is counted in code points and not in bytes, so "é" has length 1. Values that are
        // not strings pass, as they do for the other string keywords.
        if (inst.is_string() && base::count_code_points(inst.get_ref<const std::string&>()) < n.min_length) {
          ok = false;
          if (errors) report(run, errors, "minLength", Json{{"limit", n.min_length}},
                 compact(inst) + " is shorter than " + plural(n.min_length, "character"));
        }
        break;
      case Step::kMaxLength:
        if (inst.is_string() && base::count_code_points(inst.get_ref<const std::string&>()) > n.max_length) {
          ok = false;
          if (errors) report(run, errors, "maxLength", Json{{"limit", n.max_length}},
                 compact(inst) + " is longer than " + plural(n.max_length, "character"));
        }
        break;
      case Step::kMinItems:
        if (inst.is_array() && inst.size() < n.min_items) {
          ok = false;
          if (errors) report(run, errors, "minItems", Json{{"limit", n.min_items}},
                 compact(inst) + " has less than " + plural(n.min_items, "item"));
        }
        break;
      case Step::kUniqueItems:
        if (inst.is_array()) {
          // Compares pairs with json_equal, so [1, 1.0] is not unique. The cost grows with the
          // square of the array length.
          bool unique = true;
          for (std::size_t a = 0; a < inst.size() && unique; ++a)
            for (std::size_t b = a + 1; b < inst.size(); ++b)
              if (json_equal(inst[a], inst[b])) {
                unique = false;
                break;
              }
          if (!unique) {
            ok = false;
            if (errors) report(run, errors, "uniqueItems", Json::object(), compact(inst) + " has non-unique elements");
          }
        }
        break;
      case Step::kMinimum:
        if (inst.is_number() && compare_numbers(inst, n.minimum) < 0) {
          ok = false;
          if (errors) report(run, errors, "minimum", Json{{"limit", n.minimum}},
                 compact(inst) + " is less than the minimum of " + compact(n.minimum));
        }
        break;
      case Step::kItems:
        if (inst.is_array()) {
          for (std::size_t i = 0; i < inst.size(); ++i) {
            run.path.push_back(PathToken{nullptr, i});
            // Passes no record: the element is a different value, and marks belongs to the keys of
            // inst itself.
            ok &= eval(n.items, inst[i], run, errors, nullptr);
            run.path.pop_back();
            // The path token is popped before any return, so that run.path again names the parent.
            if (fail_fast()) return false;
          }
        }
        break;
      case Step::kProperties:
        if (is_object) {
          const auto& obj = inst.get_ref<const Json::object_t&>();
          for (const auto& [name, child] : n.properties) {
            std::size_t k = 0;
            for (; k < obj.size(); ++k)
              if (entry(obj, k).first == name) break;
            // A property that the instance lacks is fine here; "required" checks for presence.
            if (k == obj.size()) continue;
            // Marked by position before the value is checked: a key counts as covered because it
            // is named, whatever its value's verdict is.
            if (marks) (*marks)[k] = 1;
            run.path.push_back(PathToken{&entry(obj, k).first, 0});
            ok &= eval(child, entry(obj, k).second, run, errors, nullptr);
            run.path.pop_back();
            if (fail_fast()) return false;
          }
        }
        break;
      case Step::kRequired:
        if (is_object) {
          for (const auto& name : n.required) {
            if (inst.find(name) == inst.end()) {
              ok = false;
              if (errors) report(run, errors, "required", Json{{"property", name}},
                     compact(Json(name)) + " is a required property");
              if (fail_fast()) return false;
            }
          }
        }
        break;
      case Step::kAdditionalProperties:
      case Step::kUnevaluatedProperties:
        if (is_object) {
          const bool additional = step == Step::kAdditionalProperties;
          const int child = additional ? n.additional : n.unevaluated;
          // For a false subschema the offending keys are gathered into one error on the object, in
          // place of a separate "false" error for each key.
          const bool refuse_all = nodes[static_cast<std::size_t>(child)].kind == Node::Kind::kAlwaysInvalid;
          const auto& obj = inst.get_ref<const Json::object_t&>();
          std::vector<std::string> unexpected;
          for (std::size_t k = 0; k < obj.size(); ++k) {
            // additionalProperties looks at the names in "properties" of the same schema alone.
            // unevaluatedProperties looks at the marks, which also include keys covered through
            // $ref, allOf, oneOf and if.
            bool covered = additional ? n.property_names.count(entry(obj, k).first) > 0 : (marks && (*marks)[k]);
            if (covered) continue;
            if (refuse_all) {
              unexpected.push_back(entry(obj, k).first);
              continue;
            }
            run.path.push_back(PathToken{&entry(obj, k).first, 0});
            bool child_ok = eval(child, entry(obj, k).second, run, errors, nullptr);
            run.path.pop_back();
            ok &= child_ok;
            // A key checked by this keyword is covered too, so an enclosing unevaluatedProperties
            // will not see it as left over.
            if (marks) (*marks)[k] = 1;
            if (fail_fast()) return false;
          }
          if (!unexpected.empty()) {
            ok = false;
            Json names = unexpected;
            if (errors) report(run, errors, additional ? "additionalProperties" : "unevaluatedProperties",
                   Json{{"unexpected", names}},
                   std::string(additional ? "Additional" : "Unevaluated") + " properties are not allowed (" +
                       join_unexpected(unexpected) + ")");
          }
        }
        break;
      case Step::kAllOf:
        for (int sub : n.all_of) {
          ok &= eval(sub, inst, run, errors, marks);
          if (fail_fast()) return false;
        }
        break;
      case Step::kOneOf: {
        // Verdicts first; the branches' errors are gathered only when no
        // branch holds, so valid data never builds error texts here.
        std::size_t valid = 0;
        Evaluated winner;
        for (int sub : n.one_of) {
          Evaluated sub_marks;
          // Each branch writes to a record of its own, because the keys of a branch that fails
          // must not count as covered.
          if (marks) sub_marks.assign(inst.size(), 0);
          if (eval(sub, inst, run, nullptr, marks ? &sub_marks : nullptr)) {
            ++valid;
            if (marks) winner = std::move(sub_marks);
          }
          // Two matches already settle the verdict, and the message does not say how many there
          // were.
          if (valid > 1) break;
        }
        if (valid == 1) {
          if (marks)
            for (std::size_t k = 0; k < winner.size(); ++k) (*marks)[k] |= winner[k];
        } else if (valid == 0) {
          ok = false;
          // The branches are known to fail; they are run a second time just for their errors.
          if (errors)
            for (int sub : n.one_of) eval(sub, inst, run, errors, nullptr);
        } else {
          ok = false;
          if (errors) report(run, errors, "oneOf", Json::object(),
                 compact(inst) + " is valid under more than one of the schemas listed in the 'oneOf' keyword");
        }
        break;
      }
      case Step::kNot:
        // Runs without an error list, since failures inside the negated schema are the wanted
        // outcome. No record is passed either, so "not" covers no keys.
        if (eval(n.not_schema, inst, run, nullptr, nullptr)) {
          ok = false;
          if (errors) report(run, errors, "not", Json::object(),
                 compact(inst) + " should not be valid under " +
                     nodes[static_cast<std::size_t>(n.not_schema)].schema_text);
        }
        break;
      case Step::kIf: {
        Evaluated if_marks;
        // The condition gets its own record, merged just when it holds. A condition that fails is
        // no error in itself and selects "else".
        if (marks) if_marks.assign(inst.size(), 0);
        if (eval(n.if_schema, inst, run, nullptr, marks ? &if_marks : nullptr)) {
          if (marks)
            for (std::size_t k = 0; k < if_marks.size(); ++k) (*marks)[k] |= if_marks[k];
          // then_schema and else_schema are read at run time, so "then" may stand before "if" in
          // the schema.
          if (n.then_schema >= 0) ok &= eval(n.then_schema, inst, run, errors, marks);
        } else if (n.else_schema >= 0) {
          ok &= eval(n.else_schema, inst, run, errors, marks);
        }
        break;
      }
      case Step::kFormatDate:
        if (inst.is_string() && !is_calendar_date(inst.get_ref<const std::string&>())) {
          ok = false;
          if (errors) report(run, errors, "format", Json{{"format", "date"}}, compact(inst) + " is not a \"date\"");
        }
        break;
    }
    // Covers the steps that do not return early themselves.
    if (fail_fast()) return false;
  }
  // Hands the private record up, so that an outer unevaluatedProperties also sees the keys covered
  // here.
  if (marks == &local && evaluated) {
    for (std::size_t k = 0; k < local.size(); ++k) (*evaluated)[k] |= local[k];
  }
  return ok;
}

// ---------------------------------------------------------------------------
// Compiler

namespace {

// Turns registered schemas into nodes by recursive descent. It works on references to the registry
// and the node list, so both must outlive it.
class Compiler {
 public:
  Compiler(const SchemaRegistry::Impl& registry, std::vector<Node>& nodes) : reg_(registry), nodes_(nodes) {}

  // Returns the node index for a schema and builds it on the first request. The index is entered
  // in done_ before build runs, so a schema that refers back to itself gets the index at once and
  // the recursion ends.
  base::Expected<int, SchemaBuildError> compile(const Json& schema) {
    if (auto it = done_.find(&schema); it != done_.end()) return it->second;
    int index = static_cast<int>(nodes_.size());
    nodes_.emplace_back();
    done_.emplace(&schema, index);
    auto built = build(schema);
    if (!built) return base::fail(std::move(built).error());
    // Stored by index, because nested compile calls may have grown the vector and moved its
    // elements.
    nodes_[static_cast<std::size_t>(index)] = std::move(*built);
    return index;
  }

 private:
  std::string base_of(const Json& s) const {
    auto it = reg_.base_of.find(&s);
    return it == reg_.base_of.end() ? std::string() : it->second;
  }
  std::string location_of(const Json& s) const {
    auto it = reg_.location_of.find(&s);
    return it == reg_.location_of.end() ? std::string("(unindexed schema)") : it->second;
  }

  SchemaBuildError bad(const Json& s, std::string keyword, std::string detail) const {
    return build_error(SchemaBuildError::Kind::kBadKeywordValue, std::move(keyword), location_of(s),
                       std::move(detail));
  }

  // Finds the schema that a "$ref" names: resolves it against the base URI of s, looks up the
  // document, then follows the fragment as a JSON Pointer. "#/$defs/x" goes from the resource root
  // to "$defs" and then to "x".
  base::Expected<const Json*, SchemaBuildError> resolve_ref(const Json& s, const std::string& ref) const {
    std::string target = resolve_uri(base_of(s), ref);
    auto hash = target.find('#');
    std::string resource = target.substr(0, hash);
    // Percent escapes are decoded before the text is split at "/"; the "~" escapes are decoded
    // after that, token by token, so "~1" does not act as a separator.
    std::string fragment = hash == std::string::npos ? std::string() : percent_decode(target.substr(hash + 1));
    auto it = reg_.resources.find(resource);
    auto unresolved = [&](std::string why) {
      return build_error(SchemaBuildError::Kind::kUnresolvedRef, "$ref", location_of(s), ref + ": " + why);
    };
    if (it == reg_.resources.end()) return base::fail(unresolved("no such document " + resource));
    const Json* node = it->second;
    if (fragment.empty()) return node;
    if (fragment[0] != '/')  // a plain-name fragment names an $anchor, which is not supported
      return base::fail(build_error(SchemaBuildError::Kind::kUnsupportedKeyword, "$anchor", location_of(s),
                                    ref + ": anchors are not supported"));
    std::size_t pos = 1;
    while (true) {
      auto next = fragment.find('/', pos);
      std::string token = fragment.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
      std::string key;
      for (std::size_t i = 0; i < token.size(); ++i) {
        // Decodes in one pass: "~01" becomes "~1" and not "/", which two successive replacements
        // could produce.
        if (token[i] == '~' && i + 1 < token.size() && (token[i + 1] == '0' || token[i + 1] == '1')) {
          key.push_back(token[i + 1] == '0' ? '~' : '/');
          ++i;
        } else {
          key.push_back(token[i]);
        }
      }
      if (node->is_object()) {
        auto child = node->find(key);
        if (child == node->end()) return base::fail(unresolved("no such location"));
        node = &*child;
      } else if (node->is_array()) {
        if (key.empty() || key.find_first_not_of("0123456789") != std::string::npos)
          return base::fail(unresolved("no such location"));
        std::size_t i = std::stoul(key);
        if (i >= node->size()) return base::fail(unresolved("no such location"));
        node = &(*node)[i];
      } else {
        return base::fail(unresolved("no such location"));
      }
      if (next == std::string::npos) break;
      pos = next + 1;
    }
    // The pointer may land on something that is not a schema, such as the map under "properties"
    // or a string. Just the nodes that index recorded are accepted.
    if (!reg_.base_of.count(node)) return base::fail(unresolved("the location is not a schema"));
    return node;
  }

  // Compiles a subschema after checking that it is an object or a boolean, so the error names the
  // keyword that holds it.
  base::Expected<int, SchemaBuildError> sub(const Json& s, const std::string& keyword, const Json& value) {
    if (!value.is_object() && !value.is_boolean()) return base::fail(bad(s, keyword, "not a schema"));
    return compile(value);
  }

  // Reads the keywords in document order into a new node. It returns the node by value, because
  // nested compile calls may reallocate nodes_ in the meantime.
  base::Expected<Node, SchemaBuildError> build(const Json& s) {
    Node n;
    n.schema_text = compact(s);
    if (s.is_boolean()) {
      n.kind = s.get<bool>() ? Node::Kind::kAlwaysValid : Node::Kind::kAlwaysInvalid;
      return n;
    }
    if (!s.is_object()) return base::fail(bad(s, "", "a schema must be an object or a boolean"));
    for (auto it = s.begin(); it != s.end(); ++it) {
      const std::string& k = it.key();
      const Json& v = *it;
      auto take_sub = [&](int& slot) -> base::Expected<void, SchemaBuildError> {
        auto r = sub(s, k, v);
        if (!r) return base::fail(std::move(r).error());
        slot = *r;
        return {};
      };
      auto take_list = [&](std::vector<int>& slot) -> base::Expected<void, SchemaBuildError> {
        if (!v.is_array() || v.empty()) return base::fail(bad(s, k, "not a non-empty array of schemas"));
        for (const auto& item : v) {
          auto r = sub(s, k, item);
          if (!r) return base::fail(std::move(r).error());
          slot.push_back(*r);
        }
        return {};
      };
      auto take_count = [&](std::uint64_t& slot) -> base::Expected<void, SchemaBuildError> {
        auto c = as_count(v);
        if (!c) return base::fail(bad(s, k, "not a non-negative integer"));
        slot = *c;
        return {};
      };
      base::Expected<void, SchemaBuildError> r;
      if (k == "$schema") {
        // The 2020-12 URI is accepted with or without a trailing "#".
        if (!v.is_string() || (v.get_ref<const std::string&>() != kMetaSchema &&
                               v.get_ref<const std::string&>() != std::string(kMetaSchema) + "#"))
          r = base::fail(build_error(SchemaBuildError::Kind::kUnsupportedKeyword, k, location_of(s),
                                     "only draft 2020-12 is supported"));
      } else if (k == "$id" || k == "$comment" || k == "title" || k == "description") {
        if (!v.is_string()) r = base::fail(bad(s, k, "not a string"));
      } else if (k == "$defs") {
        if (!v.is_object()) {
          r = base::fail(bad(s, k, "not an object"));
        } else {
          // Definitions are compiled even if nothing refers to them, so an unsupported keyword in
          // an unused one fails the build as well.
          for (const auto& def : v) {
            auto d = sub(s, k, def);
            if (!d) return base::fail(std::move(d).error());
          }
        }
      } else if (k == "$ref") {
        if (!v.is_string()) return base::fail(bad(s, k, "not a string"));
        auto target = resolve_ref(s, v.get<std::string>());
        if (!target) return base::fail(std::move(target).error());
        // The target may lie in another document. If it is still being built, as in a cycle,
        // compile returns its index without descending again.
        auto t = compile(**target);
        if (!t) return base::fail(std::move(t).error());
        n.ref = *t;
        n.steps.push_back(Step::kRef);
      } else if (k == "type") {
        std::vector<std::string> names;
        if (v.is_string()) {
          names.push_back(v.get<std::string>());
        } else if (v.is_array() && !v.empty()) {
          for (const auto& t : v) {
            if (!t.is_string()) return base::fail(bad(s, k, "not a type name"));
            names.push_back(t.get<std::string>());
          }
        } else {
          return base::fail(bad(s, k, "not a type name"));
        }
        for (const auto& name : names) {
          auto bit = type_bit(name);
          if (!bit) return base::fail(bad(s, k, "unknown type " + name));
          // The names share one mask, so listing a name twice changes nothing in the check.
          n.types |= *bit;
        }
        n.type_names = std::move(names);
        n.steps.push_back(Step::kType);
      } else if (k == "const") {
        n.const_value = v;
        n.steps.push_back(Step::kConst);
      } else if (k == "enum") {
        if (!v.is_array()) return base::fail(bad(s, k, "not an array"));
        n.enum_values = v;
        n.steps.push_back(Step::kEnum);
      } else if (k == "pattern") {
        if (!v.is_string()) return base::fail(bad(s, k, "not a string"));
        auto translated = ecma_pattern_to_pcre2(v.get_ref<const std::string&>());
        // The translator's error text becomes the detail of the build error. The original pattern
        // is kept below, so messages show the schema's own wording.
        if (!translated) return base::fail(bad(s, k, translated.error()));
        n.pattern = std::make_unique<base::Pattern>(*translated);
        n.pattern_source = v.get<std::string>();
        n.steps.push_back(Step::kPattern);
      } else if (k == "minLength") {
        r = take_count(n.min_length);
        n.steps.push_back(Step::kMinLength);
      } else if (k == "maxLength") {
        r = take_count(n.max_length);
        n.steps.push_back(Step::kMaxLength);
      } else if (k == "minItems") {
        r = take_count(n.min_items);
        n.steps.push_back(Step::kMinItems);
      } else if (k == "uniqueItems") {
        if (!v.is_boolean()) return base::fail(bad(s, k, "not a boolean"));
        // "uniqueItems": false asks for nothing, so it adds no step.
        if (v.get<bool>()) n.steps.push_back(Step::kUniqueItems);
      } else if (k == "minimum") {
        if (!v.is_number()) return base::fail(bad(s, k, "not a number"));
        n.minimum = v;
        n.steps.push_back(Step::kMinimum);
      } else if (k == "items") {
        r = take_sub(n.items);
        n.steps.push_back(Step::kItems);
      } else if (k == "properties") {
        if (!v.is_object()) return base::fail(bad(s, k, "not an object"));
        for (auto p = v.begin(); p != v.end(); ++p) {
          auto c = sub(s, k, *p);
          if (!c) return base::fail(std::move(c).error());
          n.properties.emplace_back(p.key(), *c);
          n.property_names.insert(p.key());
        }
        n.steps.push_back(Step::kProperties);
      } else if (k == "required") {
        if (!v.is_array()) return base::fail(bad(s, k, "not an array"));
        for (const auto& name : v) {
          if (!name.is_string()) return base::fail(bad(s, k, "not an array of strings"));
          n.required.push_back(name.get<std::string>());
        }
        n.steps.push_back(Step::kRequired);
      } else if (k == "additionalProperties") {
        r = take_sub(n.additional);
        n.steps.push_back(Step::kAdditionalProperties);
      } else if (k == "unevaluatedProperties") {
        r = take_sub(n.unevaluated);  // its step is added last, below
      } else if (k == "allOf") {
        r = take_list(n.all_of);
        n.steps.push_back(Step::kAllOf);
      } else if (k == "oneOf") {
        r = take_list(n.one_of);
        n.steps.push_back(Step::kOneOf);
      } else if (k == "not") {
        r = take_sub(n.not_schema);
        n.steps.push_back(Step::kNot);
      } else if (k == "if") {
        r = take_sub(n.if_schema);
        n.steps.push_back(Step::kIf);
      } else if (k == "then") {
        // Adds no step of its own: it is run by kIf, so without an "if" it is compiled but has no
        // effect on validation.
        r = take_sub(n.then_schema);
      } else if (k == "else") {
        r = take_sub(n.else_schema);
      } else if (k == "format") {
        if (!v.is_string()) return base::fail(bad(s, k, "not a string"));
        // "date" is the one format that is checked; others fail the build, so that a schema does
        // not seem to enforce them.
        if (v.get_ref<const std::string&>() != "date")
          return base::fail(build_error(SchemaBuildError::Kind::kUnsupportedKeyword, k, location_of(s),
                                        "unsupported format " + v.get<std::string>()));
        n.steps.push_back(Step::kFormatDate);
      } else {
        // Refusing unknown keywords means a schema cannot compile with a rule silently ignored.
        return base::fail(build_error(SchemaBuildError::Kind::kUnsupportedKeyword, k, location_of(s),
                                      "unsupported keyword"));
      }
      // Branches that store their result in r are checked here; the others have returned their
      // error already.
      if (!r) return base::fail(std::move(r).error());
    }
    // Must run last, because it needs the marks that the other keywords of this schema set,
    // wherever it stands in the schema text.
    if (n.unevaluated >= 0) n.steps.push_back(Step::kUnevaluatedProperties);
    return n;
  }

  const SchemaRegistry::Impl& reg_;
  std::vector<Node>& nodes_;
  // Schema address to node index. It is keyed by address and not by content, so equal schemas in
  // two places get separate nodes.
  std::unordered_map<const Json*, int> done_;
};

}  // namespace

JsonSchemaValidator::JsonSchemaValidator() : impl_(std::make_unique<Impl>()) {}
JsonSchemaValidator::~JsonSchemaValidator() = default;
JsonSchemaValidator::JsonSchemaValidator(JsonSchemaValidator&&) noexcept = default;
JsonSchemaValidator& JsonSchemaValidator::operator=(JsonSchemaValidator&&) noexcept = default;

// Compiles the schema registered under uri. Registered URIs carry no fragment, so one with "#" is
// not found. The nodes hold copies of what they need, and the result does not depend on the
// registry afterwards.
base::Expected<JsonSchemaValidator, SchemaBuildError> JsonSchemaValidator::compile(const SchemaRegistry& registry,
                                                                                   std::string_view uri) {
  const auto& reg = registry.impl();
  auto it = reg.resources.find(std::string(uri));
  if (it == reg.resources.end())
    return base::fail(build_error(SchemaBuildError::Kind::kNoSuchSchema, "", std::string(uri), "not registered"));
  JsonSchemaValidator v;
  Compiler compiler(reg, v.impl_->nodes);
  auto root = compiler.compile(*it->second);
  if (!root) return base::fail(std::move(root).error());
  // Set last. Until then root is -1, which validate and is_valid treat as having no schema.
  v.impl_->root = *root;
  return v;
}

// Gathers the errors of the whole run; an empty list means the value is valid. It is also empty
// for a validator without a compiled schema, such as one that was moved from.
std::vector<SchemaValidationError> JsonSchemaValidator::validate(const Json& instance) const {
  std::vector<SchemaValidationError> errors;
  if (!impl_ || impl_->root < 0) return errors;
  Impl::Run run;
  impl_->eval(impl_->root, instance, run, &errors, nullptr);
  return errors;
}

// Gives the same verdict without building error texts, and stops at the first failure. A validator
// without a compiled schema accepts the value.
bool JsonSchemaValidator::is_valid(const Json& instance) const {
  if (!impl_ || impl_->root < 0) return true;
  Impl::Run run;
  return impl_->eval(impl_->root, instance, run, nullptr, nullptr);
}

}  // namespace quen::records
