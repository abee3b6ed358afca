#pragma once
// Regular expressions on PCRE2. A Pattern is compiled once (declare it as a
// function-local static for thread-safe first use) and is then shared
// read-only; each match uses its own match data. Patterns are compiled with
// UTF and DOLLAR_ENDONLY ("$" is the end of the text, never before a final
// line feed); Unicode classes (UCP) and other flags are set per pattern.
// A pattern that does not compile is a program fault: the process stops with
// the message "valid pattern".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"

namespace quen::base {

struct PatternMatch {
  // Byte ranges [begin, end) of group 0 (the whole match) and each capture
  // group; an unset group has begin == end == npos.
  std::vector<std::pair<std::size_t, std::size_t>> groups;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  bool has(std::size_t group) const { return group < groups.size() && groups[group].first != npos; }
  std::string_view text(std::string_view subject, std::size_t group) const {
    if (!has(group)) return {};
    return subject.substr(groups[group].first, groups[group].second - groups[group].first);
  }
};

class Pattern {
 public:
  enum Flags : std::uint32_t {
    kNone = 0,
    kUnicodeClasses = 1u << 0,  // PCRE2_UCP: \d, \s, \w and POSIX classes are Unicode-aware
    kCaseless = 1u << 1,
    kMultiline = 1u << 2,  // ^ and $ at line starts and ends (with ANYCRLF from the pattern)
    kDotAll = 1u << 3,
  };

  explicit Pattern(std::string_view source, std::uint32_t flags = kNone);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // The first match at or after byte offset `start`, none when there is none.
  // A failure of the engine itself (match or depth limit, invalid UTF-8
  // subject) is an error text, never "no match".
  Expected<std::optional<PatternMatch>, std::string> search(std::string_view subject, std::size_t start = 0) const;
  // Whether the pattern matches somewhere in the subject.
  Expected<bool, std::string> test(std::string_view subject) const;
  // Every non-overlapping match, left to right.
  Expected<std::vector<PatternMatch>, std::string> search_all(std::string_view subject) const;

  std::size_t group_count() const { return groups_; }

 private:
  void* code_ = nullptr;  // pcre2_code_8
  std::size_t groups_ = 0;
  bool jit_ = false;
};

}  // namespace quen::base
