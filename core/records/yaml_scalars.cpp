/*
 * Decides which type an unquoted YAML scalar has and builds the matching value: null, boolean,
 * integer, double or string. The first character selects which forms are tried; a grammar check
 * then runs over the whole text, and only a text that passes is handed to the numeric converter.
 * The converters rely on that check having been made. A text that fits no form, or a number that
 * cannot be held, comes back as a string with its original characters. No state is kept between
 * calls.
 */
#include "core/records/yaml_scalars.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace quen::records {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_binary(char c) { return c == '0' || c == '1'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// At least one real digit is required, so "0x_" and "0_" are not integers, while "0x_1F" is.
template <class Pred>
bool digits_after_underscores(std::string_view s, Pred digit) {
  // `_*D[D_]*` over the whole of s.
  std::size_t i = 0;
  while (i < s.size() && s[i] == '_') ++i;
  if (i == s.size() || !digit(s[i])) return false;
  for (++i; i < s.size(); ++i) {
    if (s[i] != '_' && !digit(s[i])) return false;
  }
  return true;
}

// Removes one sign at most, so "--5" still starts with '-' afterwards and matches no number form.
std::string_view drop_sign(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  return s;
}

// The whole text matches
// ^[-+]?(?:0b_*[01][01_]*|0_*[0-7][0-7_]*|0|[1-9][0-9_]*|0x_*[0-9a-fA-F][0-9a-fA-F_]*)$
bool is_yaml_int(std::string_view text) {
  const std::string_view s = drop_sign(text);
  if (s.empty()) return false;
  if (s[0] >= '1' && s[0] <= '9') {
    for (char c : s.substr(1)) {
      if (c != '_' && !is_digit(c)) return false;
    }
    return true;
  }
  if (s[0] != '0') return false;
  // A lone zero has to be settled here, because the lines below read s[1].
  if (s.size() == 1) return true;
  if (s[1] == 'b') return digits_after_underscores(s.substr(2), is_binary);
  if (s[1] == 'x') return digits_after_underscores(s.substr(2), is_hex);
  // Any other leading zero means octal: "010" is 8, while "08" fails here and, having no point or
  // exponent, ends up a string.
  return digits_after_underscores(s.substr(1), is_octal);
}

// `[eE][-+]?[0-9]+` over the whole of s.
bool is_exponent(std::string_view s) {
  if (s.empty() || (s[0] != 'e' && s[0] != 'E')) return false;
  s.remove_prefix(1);
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  // "1e" and "1e+" have no exponent digits and so are not floats.
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

bool is_digit_or_underscore(char c) { return c == '_' || is_digit(c); }

// The whole text matches
// ^[-+]?(?:[0-9][0-9_]*\.[0-9_]*(?:[eE][-+]?[0-9]+)?|[0-9][0-9_]*[eE][-+]?[0-9]+|\.[0-9_]+(?:[eE][-+]?[0-9]+)?)$
bool is_yaml_float(std::string_view text) {
  const std::string_view s = drop_sign(text);
  std::size_t i = 0;
  if (i < s.size() && is_digit(s[i])) {
    ++i;
    while (i < s.size() && is_digit_or_underscore(s[i])) ++i;
    // Digits alone are not a float; a point or an exponent has to follow.
    if (i == s.size()) return false;
    if (s[i] != '.') return is_exponent(s.substr(i));
    ++i;
    while (i < s.size() && is_digit_or_underscore(s[i])) ++i;
    return i == s.size() || is_exponent(s.substr(i));
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t first = i;
    while (i < s.size() && is_digit_or_underscore(s[i])) ++i;
    // Rejects "." and also ".inf", which therefore stays a string.
    if (i == first) return false;
    return i == s.size() || is_exponent(s.substr(i));
  }
  return false;
}

std::string without_underscores(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '_') out.push_back(c);
  }
  return out;
}

// Expects a text that passed is_yaml_int, which guarantees a character at s[0] and a digit after
// any sign or base prefix.
FieldValue int_value(std::string_view text) {
  const std::string cleaned = without_underscores(text);
  std::string_view s = cleaned;
  bool negative = false;
  // The sign is taken off by hand because from_chars accepts no '+', and no '-' for an unsigned
  // type.
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  int base = 10;
  // The size test keeps a lone "0" in base 10; dropping its only digit as an octal prefix would
  // leave nothing to parse.
  if (s.size() >= 2 && s[0] == '0') {
    if (s[1] == 'x') {
      base = 16;
      s.remove_prefix(2);
    } else if (s[1] == 'b') {
      base = 2;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
  }
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The limit applies to the magnitude, so -9223372036854775807 is the lowest integer produced and
  // -9223372036854775808 stays text. The string is built from the original text, with its sign and
  // underscores.
  if (ec != std::errc() || end != s.data() + s.size() || magnitude > kMax) return FieldValue(std::string(text));
  // "-0" takes the unsigned path below and becomes plain 0.
  if (negative && magnitude != 0) return FieldValue(-static_cast<std::int64_t>(magnitude));
  return FieldValue(magnitude);
}

// Whether a decimal text that does not fit a double is too small (true) or
// too large (false): the decimal exponent of its first significant digit.
bool underflows(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  std::int64_t magnitude = 0;
  std::size_t i = 0;
  std::int64_t integer_digits = 0;
  bool seen_nonzero = false;
  std::int64_t leading_fraction_zeros = 0;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    if (s[i] != '0') seen_nonzero = true;
    // Leading zeros are not counted: "007" has one integer digit.
    if (seen_nonzero) ++integer_digits;
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && is_digit(s[i]); ++i) {
      if (seen_nonzero) continue;
      if (s[i] != '0') {
        seen_nonzero = true;
      } else {
        ++leading_fraction_zeros;
      }
    }
  }
  // "123" gives 2 and "0.05" gives -2, the powers of ten of their first nonzero digits.
  magnitude = integer_digits > 0 ? integer_digits - 1 : -(leading_fraction_zeros + 1);
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::int64_t exponent = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) {
      // Digits past this cap are skipped, so a very long exponent cannot overflow the integer.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
    }
    magnitude += negative ? -exponent : exponent;
  }
  // The sign is enough, since only decimal exponents far from zero fall outside a double:
  // "0.001e-400" gives -3 - 400 = -403, and "1e400" gives 400.
  return magnitude < 0;
}

FieldValue float_value(std::string_view text) {
  std::string cleaned = without_underscores(text);
  std::string_view s = cleaned;
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // "._" passes is_yaml_float but is "." once cleaned, which from_chars cannot parse, so it stays
  // text.
  if (end != s.data() + s.size()) return FieldValue(std::string(text));
  if (ec == std::errc::result_out_of_range) {
    // A value below the smallest subnormal reads as the nearest float, a
    // zero of the text's sign; one beyond the largest float is not finite.
    if (!underflows(s)) return FieldValue(std::string(text));
    // from_chars leaves the value unmodified when out of range, so the zero is set here: "-1e-400"
    // becomes -0.0.
    value = (s[0] == '-') ? -0.0 : 0.0;
  } else if (ec != std::errc()) {
    return FieldValue(std::string(text));
  }
  if (!std::isfinite(value)) return FieldValue(std::string(text));
  return FieldValue(value);
}

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (text == w) return true;
  }
  return false;
}

}  // namespace

FieldValue resolve_plain_scalar(std::string_view text) {
  // Must come first, as the switch reads text[0].
  if (text.empty()) return FieldValue(nullptr);
  // The first character tells which forms can match at all: the null and
  // boolean words begin with one of "~nNtTyYoOfF", numbers with a sign, a
  // digit or '.'.
  switch (text[0]) {
    case '~':
    case 'n':
    case 'N':
    case 't':
    case 'T':
    case 'y':
    case 'Y':
    case 'o':
    case 'O':
    case 'f':
    case 'F':
      if (text == "~" || is_one_of(text, {"null", "Null", "NULL"})) return FieldValue(nullptr);
      // Matching is exact: "tRUE", "y" and "n" stay strings.
      if (is_one_of(text, {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON"})) return FieldValue(true);
      if (is_one_of(text, {"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF"})) return FieldValue(false);
      break;
    case '+':
    case '-':
    case '.':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      // No text matches both number forms. "12:30" matches neither, because ':' ends the digits
      // without a point or exponent.
      if (is_yaml_int(text)) return int_value(text);
      if (is_yaml_float(text)) return float_value(text);
      break;
    default:
      break;
  }
  return FieldValue(std::string(text));
}

}  // namespace quen::records
