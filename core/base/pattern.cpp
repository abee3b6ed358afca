/*
 * Compiles a PCRE2 pattern in the constructor, runs it in search and frees it in the destructor.
 * test and search_all both go through search, so the fallback from JIT code and the turning of
 * engine errors into text happen in one place. The members are set only during construction and
 * each search allocates its own match data, which is what lets several threads use one Pattern.
 */
#include "core/base/pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace quen::base {

namespace {
pcre2_code* as_code(void* p) { return static_cast<pcre2_code*>(p); }

std::string pcre2_message(int rc) {
  PCRE2_UCHAR buffer[256];
  int n = pcre2_get_error_message(rc, buffer, sizeof buffer);
  if (n < 0) return "regular expression failure " + std::to_string(rc);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

struct MatchDataFree {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
}  // namespace

Pattern::Pattern(std::string_view source, std::uint32_t flags) {
  std::uint32_t options = PCRE2_UTF | PCRE2_DOLLAR_ENDONLY;
  if (flags & kUnicodeClasses) options |= PCRE2_UCP;
  if (flags & kCaseless) options |= PCRE2_CASELESS;
  if (flags & kMultiline) {
    options |= PCRE2_MULTILINE;
    // PCRE2 ignores the end-only option once MULTILINE is set; clearing it keeps the options word
    // in line with the behaviour.
    options &= ~static_cast<std::uint32_t>(PCRE2_DOLLAR_ENDONLY);
  }
  if (flags & kDotAll) options |= PCRE2_DOTALL;
  int err = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), options, &err,
                                   &offset, nullptr);
  if (code == nullptr) {
    std::fputs("valid pattern\n", stderr);
    std::abort();
  }
  std::uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  groups_ = captures;
  // A failed JIT compile is no error: pcre2_match then interprets the pattern.
  jit_ = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
  code_ = code;
}

Pattern::~Pattern() { pcre2_code_free(as_code(code_)); }

Expected<std::optional<PatternMatch>, std::string> Pattern::search(std::string_view subject,
                                                                   std::size_t start) const {
  std::unique_ptr<pcre2_match_data, MatchDataFree> md(pcre2_match_data_create_from_pattern(as_code(code_), nullptr));
  if (!md) return fail(std::string("out of memory for a regular expression match"));
  auto run = [&](std::uint32_t opts) {
    return pcre2_match(as_code(code_), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, opts,
                       md.get(), nullptr);
  };
  int rc = run(0);
  // JIT code runs on a limited stack of its own; when that runs out, the same search is repeated
  // in the interpreter, which does not use it.
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT && jit_) rc = run(PCRE2_NO_JIT);
  if (rc == PCRE2_ERROR_NOMATCH) return std::optional<PatternMatch>();
  if (rc < 0) return fail(pcre2_message(rc));
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
  PatternMatch m;
  m.groups.resize(groups_ + 1, {PatternMatch::npos, PatternMatch::npos});
  // rc is one more than the highest group that was set. For (a)|(b) on "a" it is 2, so group 2
  // keeps npos; on "b" it is 3 and group 1 is PCRE2_UNSET.
  for (std::size_t g = 0; g <= groups_ && g < static_cast<std::size_t>(rc); ++g) {
    if (ov[2 * g] != PCRE2_UNSET) m.groups[g] = {ov[2 * g], ov[2 * g + 1]};
  }
  return std::optional<PatternMatch>(std::move(m));
}

Expected<bool, std::string> Pattern::test(std::string_view subject) const {
  auto r = search(subject);
  if (!r) return fail(std::move(r).error());
  return r->has_value();
}

// a* on "ba" yields [0,0), [1,2) and [2,2): pos may equal the size, so an empty match at the end
// is still found. An engine error drops the matches gathered so far.
Expected<std::vector<PatternMatch>, std::string> Pattern::search_all(std::string_view subject) const {
  std::vector<PatternMatch> out;
  std::size_t pos = 0;
  while (pos <= subject.size()) {
    auto r = search(subject, pos);
    if (!r) return fail(std::move(r).error());
    if (!r->has_value()) break;
    PatternMatch m = std::move(**r);
    std::size_t end = m.groups[0].second;
    if (end == m.groups[0].first) {
      // Empty match: step over one whole character.
      if (end >= subject.size()) {
        out.push_back(std::move(m));
        break;
      }
      // Without this step the next search would find the same empty match again, without end.
      // Passing the continuation bytes keeps pos on a character start, which a UTF search
      // requires.
      ++end;
      while (end < subject.size() && (static_cast<unsigned char>(subject[end]) & 0xC0) == 0x80) ++end;
    }
    out.push_back(std::move(m));
    pos = end;
  }
  return out;
}

}  // namespace quen::base
