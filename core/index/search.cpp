/*
 * Turns a query into distinct folded terms, finds the words that equal, extend or resemble each
 * term, and adds up per entry what each term earned before sorting. search_index drives this:
 * query_terms, then candidates_per_term, which decodes the vocabulary into one VocabularyView and
 * runs a CloseGrader over it, then one pass per term over the postings. Exact and prefix postings
 * must be read before the close ones, since a close word counts only where its term has no strong
 * match in the entry. The grading rules stand twice, in grade_prepared and in CloseGrader::grade,
 * and have to change together.
 */
#include "core/index/search.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "core/index/fold.h"

namespace quen::index {
namespace {

constexpr std::size_t kCandidatesPerTerm = 50;

// Decodes valid UTF-8 into scalar values (the folded texts are valid).
void decode_into(std::string_view text, std::u32string& out) {
  out.clear();
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char b = s[i];
    char32_t cp;
    if (b < 0x80) {
      cp = b;
      i += 1;
    } else if (b < 0xE0 && i + 1 < n) {
      // The lead byte gives its low bits and each following byte six more: C4 8D becomes (0x04 <<
      // 6) | 0x0D = 0x10D, the letter č.
      cp = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
      i += 2;
    } else if (b < 0xF0 && i + 2 < n) {
      cp = ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      i += 3;
    } else if (i + 3 < n) {
      cp = ((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
      i += 4;
    } else {
      // Reached when the text ends before the sequence its lead byte announces; skipping one byte
      // keeps the loop moving.
      cp = 0xFFFD;
      i += 1;
    }
    out.push_back(cp);
  }
}

bool has_ascii_digit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A term prepared once for grading against many words.
struct PreparedTerm {
  std::string_view text;
  std::u32string chars;
  bool only_strong = false;  // 3 characters or fewer, or an ASCII digit
};

PreparedTerm prepare(std::string_view term) {
  PreparedTerm t;
  t.text = term;
  decode_into(term, t.chars);
  // Counted in characters, not bytes: a Cyrillic term of three letters takes six bytes and is
  // still short.
  t.only_strong = t.chars.size() <= 3 || has_ascii_digit(term);
  return t;
}

// The tests run from the best grade down and the first that holds decides. scratch is working
// space for the decoded word, passed in so that repeated calls can share it.
MatchGrade grade_prepared(const PreparedTerm& term, std::string_view word, std::u32string& scratch) {
  std::string_view t = term.text;
  if (word == t) return 4;
  if (word.size() >= t.size() && word.starts_with(t)) return 3;
  if (term.only_strong) return kNoMatch;

  const std::u32string& tc = term.chars;
  decode_into(word, scratch);
  const std::u32string& wc = scratch;
  const std::size_t tn = tc.size();
  const std::size_t wn = wc.size();

  if (wn >= 4) {
    // k is the length of the common beginning. gardening and gardener give k = 6 with rests 3 and
    // 2, which pass because both words have at least 7 characters; houses and housing also leave 2
    // and 3, but the 6-character term allows only 1 for the shorter rest.
    std::size_t k = 0;
    while (k < tn && k < wn && tc[k] == wc[k]) ++k;
    std::size_t rest_t = tn - k;
    std::size_t rest_w = wn - k;
    std::size_t longer = std::max(rest_t, rest_w);
    std::size_t shorter = std::min(rest_t, rest_w);
    std::size_t allowed = (tn >= 7 && wn >= 7) ? 2 : 1;
    if (longer <= 3 && k >= 3 && shorter <= allowed) return 2;
  }

  if (tn != 4) {
    // The term has at least 5 characters here, so tn - b cannot wrap below zero.
    std::size_t b = tn < 8 ? 1 : 2;
    std::u32string_view tv(tc);
    std::u32string_view wv(wc);
    if (within_edit_distance(tv, wv, b)) return 1;
    // A beginning can match where the whole word is too long: huose is 2 edits from houses but 1
    // from its first 5 characters. Lengths further than b from the term's would fail on length
    // alone.
    for (std::size_t i = tn - b; i <= tn + b; ++i) {
      if (i >= wn) break;
      if (within_edit_distance(tv, wv.substr(0, i), b)) return 1;
    }
  }

  if (word.find(t) != std::string_view::npos) return 0;
  return kNoMatch;
}

std::size_t abs_diff(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

// Number of characters of a valid UTF-8 text.
std::size_t base_length(std::string_view text) {
  std::size_t n = 0;
  // Skips UTF-8 continuation bytes (10xxxxxx), so вода, 8 bytes long, counts 4.
  for (char ch : text) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return n;
}

}  // namespace

// Fills the edit table row by row but keeps three rows only, as a transposition looks back two.
// After the loop prev is the last finished row; with an empty a it is still row 0, so the final
// test needs no special case.
bool within_edit_distance(std::u32string_view a, std::u32string_view b, std::size_t bound) {
  const std::size_t p = a.size();
  const std::size_t q = b.size();
  if (abs_diff(p, q) > bound) return false;
  std::vector<std::size_t> rows(3 * (q + 1));
  std::size_t* before = rows.data();
  std::size_t* prev = before + (q + 1);
  std::size_t* cur = prev + (q + 1);
  for (std::size_t j = 0; j <= q; ++j) prev[j] = j;
  for (std::size_t i = 1; i <= p; ++i) {
    cur[0] = i;
    std::size_t least = i;
    for (std::size_t j = 1; j <= q; ++j) {
      std::size_t v = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      v = std::min(v, cur[j - 1] + 1);
      v = std::min(v, prev[j] + 1);
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) v = std::min(v, before[j - 2] + 1);
      cur[j] = v;
      least = std::min(least, v);
    }
    // No later row can fall back under the bound. Even a transposition, which skips this row,
    // costs before[j - 2] + 1, and the diagonal cell of this row is never more than that.
    if (least > bound) return false;
    std::size_t* t = before;
    before = prev;
    prev = cur;
    cur = t;
  }
  return prev[q] <= bound;
}

MatchGrade grade_word(std::string_view term, std::string_view word) {
  PreparedTerm t = prepare(term);
  std::u32string scratch;
  return grade_prepared(t, word, scratch);
}

namespace {

// The 32-bit product wraps and its top 6 bits pick one of 64 buckets. Characters may share a
// bucket, so a missing bit proves a character absent while a set bit proves nothing.
std::uint64_t char_bit(char32_t c) { return std::uint64_t{1} << ((c * 0x9E3779B1u) >> 26); }

// The vocabulary decoded once per query: each word's characters and the set
// of character buckets it uses.
struct VocabularyView {
  struct Word {
    const std::string* text;
    // An offset, not a pointer, because chars may move while it grows.
    std::uint32_t begin;  // into chars
    std::uint32_t length;
    std::uint64_t mask;
  };
  std::vector<Word> words;
  std::u32string chars;

  explicit VocabularyView(const Vocabulary& vocabulary) {
    words.reserve(vocabulary.size());
    std::u32string one;
    for (const auto& [word, info] : vocabulary) {
      decode_into(word, one);
      std::uint64_t mask = 0;
      for (char32_t c : one) mask |= char_bit(c);
      words.push_back({&word, static_cast<std::uint32_t>(chars.size()), static_cast<std::uint32_t>(one.size()), mask});
      chars += one;
    }
  }
};

// One term against the decoded vocabulary. Gives exactly the grades of
// grade_word for the close grades (2, 1, 0), with cheap filters first: the
// typo test runs one edit table against the longest beginning of the word it
// needs (every shorter beginning is a column of that table), and only when
// the characters the word lacks leave room for it.
class CloseGrader {
 public:
  explicit CloseGrader(std::string_view term) : term_(prepare(term)) {
    for (char32_t c : term_.chars) {
      mask_ |= char_bit(c);
    }
  }
  bool only_strong() const { return term_.only_strong; }

  MatchGrade grade(const VocabularyView& view, const VocabularyView::Word& w) {
    std::string_view t = term_.text;
    std::string_view word = *w.text;
    if (word.size() >= t.size() && word.starts_with(t)) return word.size() == t.size() ? 4 : 3;
    const char32_t* wc = view.chars.data() + w.begin;
    const std::size_t wn = w.length;
    const std::u32string& tc = term_.chars;
    const std::size_t tn = tc.size();

    // Reads three term characters unchecked, so grade must not be called for an only_strong term;
    // close_words_in returns before that. A common beginning under 3 could not earn grade 2
    // anyway.
    if (wn >= 4 && tc[0] == wc[0] && tc[1] == wc[1] && tc[2] == wc[2]) {
      std::size_t k = 3;
      while (k < tn && k < wn && tc[k] == wc[k]) ++k;
      std::size_t rest_t = tn - k, rest_w = wn - k;
      std::size_t allowed = (tn >= 7 && wn >= 7) ? 2 : 1;
      if (std::max(rest_t, rest_w) <= 3 && std::min(rest_t, rest_w) <= allowed) return 2;
    }

    if (tn != 4) {
      const std::size_t b = tn < 8 ? 1 : 2;
      // Covers every length grade_prepared tries, the whole word included, since a whole word
      // outside this range differs too much in length. For huose and houses the range is 4 to 6; a
      // word shorter than lo is skipped.
      const std::size_t lo = tn - b;
      const std::size_t hi = std::min(tn + b, wn);
      if (lo <= hi && typo_within(wc, hi, lo, b)) return 1;
    }

    // The bucket test spares the text search when the term uses a bucket the word lacks.
    if (word.size() > t.size() && (mask_ & ~w.mask) == 0 && word.find(t) != std::string_view::npos) return 0;
    return kNoMatch;
  }

 private:
  // Whether the term is within b edits of some beginning of the word of
  // length lo..m (m characters of the word are looked at).
  bool typo_within(const char32_t* wc, std::size_t m, std::size_t lo, std::size_t b) {
    const std::u32string& tc = term_.chars;
    const std::size_t tn = tc.size();
    // Characters of the term whose bucket is absent from the word's first m
    // characters each need an edit of their own.
    std::uint64_t pmask = 0;
    for (std::size_t j = 0; j < m; ++j) pmask |= char_bit(wc[j]);
    std::size_t missing = 0;
    for (char32_t c : tc) missing += (pmask & char_bit(c)) == 0;
    // Shared buckets can only lower the count, so this refuses nothing the table below would
    // accept.
    if (missing > b) return false;

    rows_.assign(3 * (m + 1), 0);
    std::size_t* before = rows_.data();
    std::size_t* prev = before + (m + 1);
    std::size_t* cur = prev + (m + 1);
    for (std::size_t j = 0; j <= m; ++j) prev[j] = j;
    for (std::size_t i = 1; i <= tn; ++i) {
      cur[0] = i;
      std::size_t least = i;
      for (std::size_t j = 1; j <= m; ++j) {
        std::size_t v = prev[j - 1] + (tc[i - 1] == wc[j - 1] ? 0 : 1);
        v = std::min(v, cur[j - 1] + 1);
        v = std::min(v, prev[j] + 1);
        if (i > 1 && j > 1 && tc[i - 1] == wc[j - 2] && tc[i - 2] == wc[j - 1]) v = std::min(v, before[j - 2] + 1);
        cur[j] = v;
        least = std::min(least, v);
      }
      if (least > b) return false;
      std::size_t* r = before;
      before = prev;
      prev = cur;
      cur = r;
    }
    // Column j of the last row is the distance from the whole term to the word's first j
    // characters. For huose and houses column 5 holds 1.
    for (std::size_t j = lo; j <= m; ++j)
      if (prev[j] <= b) return true;
    return false;
  }

  PreparedTerm term_;
  std::uint64_t mask_ = 0;
  std::vector<std::size_t> rows_;
};

std::vector<Candidate> close_words_in(const VocabularyView& view, std::string_view term) {
  std::vector<Candidate> out;
  CloseGrader grader(term);
  // Short and digit-holding terms match only exactly or by prefix: no close words.
  if (grader.only_strong()) return out;
  for (const auto& w : view.words) {
    MatchGrade g = grader.grade(view, w);
    // Leaves out grades 3 and 4, which search_index finds by walking the vocabulary itself, and
    // kNoMatch, which is 255.
    if (g <= 2) out.push_back({w.text, g});
  }
  return out;
}

}  // namespace

std::vector<Candidate> close_vocabulary_words(const Vocabulary& vocabulary, std::string_view term) {
  // The view is a temporary, but the candidates point at the vocabulary's words and so outlive it.
  return close_words_in(VocabularyView(vocabulary), term);
}

std::vector<std::vector<Candidate>> candidates_per_term(const std::vector<std::string>& terms,
                                                        const Vocabulary& vocabulary) {
  std::vector<std::vector<Candidate>> out;
  out.reserve(terms.size());
  // Built at the first term that needs close words and shared by the rest, so a query of short or
  // digit-holding terms never decodes the vocabulary.
  std::optional<VocabularyView> view;
  for (const auto& term : terms) {
    if (prepare(term).only_strong) {
      // The empty list keeps the result aligned with terms, as search_index reads it by term
      // number.
      out.emplace_back();
      continue;
    }
    if (!view) view.emplace(vocabulary);
    std::vector<Candidate> c = close_words_in(*view, term);
    std::size_t tn = base_length(term);
    std::vector<std::pair<std::size_t, Candidate>> keyed;
    keyed.reserve(c.size());
    for (const auto& cand : c) keyed.push_back({abs_diff(base_length(*cand.word), tn), cand});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
      if (x.second.grade != y.second.grade) return x.second.grade > y.second.grade;
      return x.first < y.first;
    });
    // A word cut here is lost to the search too: an entry holding no better word for this term
    // does not match it.
    if (keyed.size() > kCandidatesPerTerm) keyed.resize(kCandidatesPerTerm);
    std::vector<Candidate> kept;
    kept.reserve(keyed.size());
    for (const auto& k : keyed) kept.push_back(k.second);
    out.push_back(std::move(kept));
  }
  return out;
}

std::vector<std::string> query_terms(std::string_view query) {
  std::string folded = fold_for_search(query);
  std::vector<std::string> terms;
  std::unordered_set<std::string_view> seen;
  std::size_t pos = 0;
  // The set holds views, so folded must stay unchanged during the loop; the terms are copied
  // because folded ends with the function.
  for (std::string_view w = next_word(folded, pos); !w.empty(); w = next_word(folded, pos)) {
    if (seen.insert(w).second) terms.emplace_back(w);
  }
  return terms;
}

namespace {

struct TermMatch {
  std::uint8_t weight = 0;
  MatchGrade grade = kNoMatch;
  std::uint32_t position = 0;  // candidate position * 3 + field
  const std::string* word = nullptr;
};

// Keeps the greatest weight, then grade; among equals the one met last in
// candidate-then-field order.
void keep_better(TermMatch& best, const TermMatch& m) {
  // Weight is compared before grade, so a typo in field 0 (weight 2) beats a near prefix in field
  // 2 (weight 0).
  if (best.grade == kNoMatch || m.weight > best.weight || (m.weight == best.weight && m.grade > best.grade) ||
      (m.weight == best.weight && m.grade == best.grade && m.position >= best.position)) {
    best = m;
  }
}

constexpr std::uint8_t kNoField = 255;

// How one term matched one entry so far.
struct TermState {
  std::uint8_t strong_field = kNoField;  // the first field with the term or a word beginning with it
  MatchGrade strong_grade = kNoMatch;
  TermMatch best;  // the candidate match kept
};

struct Totals {
  std::uint32_t matched = 0;
  // Terms matched exactly or by prefix. Such a term, like a close one, adds 2, 1 or 0 to field_sum
  // for field 0, 1 or 2.
  std::uint32_t strong = 0;
  std::uint32_t field_sum = 0;
  std::uint32_t grade_sum = 0;
  std::vector<std::pair<std::uint32_t, const std::string*>> close;  // (term, word), term order
};

}  // namespace

std::vector<SearchHit> search_index(const Index& index, std::string_view query, std::size_t n) {
  std::vector<SearchHit> result;
  if (n == 0) return result;
  const std::vector<std::string> terms = query_terms(query);
  if (terms.empty()) return result;
  const Vocabulary& vocabulary = index.vocabulary();
  const auto candidates = candidates_per_term(terms, vocabulary);
  const auto& entries = index.entries();

  // The terms are matched one at a time through the entries that hold the
  // words concerned; every term leaves its grade in the entry's totals.
  const std::uint32_t limit = index.key_limit();
  // These vectors are indexed by entry key, not by place in entries, so key_limit() must exceed
  // every key.
  std::vector<TermState> state(limit);
  // Flag and list together record which entries the current term reached, so only those are added
  // up and reset, not all limit of them.
  std::vector<std::uint8_t> touched_flag(limit, 0);
  std::vector<std::uint32_t> touched;
  std::vector<Totals> totals(limit);
  std::vector<std::uint32_t> hit_keys;

  for (std::uint32_t t = 0; t < terms.size(); ++t) {
    const std::string& term = terms[t];
    auto touch = [&](std::uint32_t key) -> TermState& {
      if (!touched_flag[key]) {
        touched_flag[key] = 1;
        touched.push_back(key);
      }
      return state[key];
    };
    // Exact and prefix words: the vocabulary words that begin with the term.
    for (auto it = vocabulary.lower_bound(term); it != vocabulary.end() && it->first.starts_with(term); ++it) {
      const MatchGrade g = it->first.size() == term.size() ? 4 : 3;
      for (std::uint32_t item : vocabulary.postings(it)) {
        // An item is the entry key above three field bits, and the lowest set bit is the best
        // field: 13 (binary 1101) is key 1 in fields 0 and 2, giving 0.
        const auto field = static_cast<std::uint8_t>(std::countr_zero(item & 7u));
        TermState& st = touch(item >> 3);
        // A better field replaces the grade even with a lower one: a prefix in field 0 stands over
        // an exact word in field 2.
        if (st.strong_field == kNoField || field < st.strong_field) {
          st.strong_field = field;
          st.strong_grade = g;
        } else if (field == st.strong_field) {
          st.strong_grade = std::max(st.strong_grade, g);
        }
      }
    }
    // Close words, only where the term matched neither exactly nor by prefix.
    for (std::uint32_t c = 0; c < candidates[t].size(); ++c) {
      const Candidate& cand = candidates[t][c];
      const std::vector<std::uint32_t>* postings = vocabulary.postings(*cand.word);
      if (postings == nullptr) continue;
      for (std::uint32_t item : *postings) {
        TermState& st = touch(item >> 3);
        if (st.strong_field != kNoField) continue;
        for (std::uint32_t f = 0; f < 3; ++f) {
          if (item & (1u << f)) keep_better(st.best, {static_cast<std::uint8_t>(2 - f), cand.grade, c * 3 + f, cand.word});
        }
      }
    }
    for (std::uint32_t key : touched) {
      TermState& st = state[key];
      Totals& tot = totals[key];
      bool matched = true;
      if (st.strong_field != kNoField) {
        tot.strong += 1;
        tot.field_sum += 2u - st.strong_field;
        tot.grade_sum += st.strong_grade;
      } else if (st.best.grade != kNoMatch) {
        tot.field_sum += st.best.weight;
        tot.grade_sum += st.best.grade;
        tot.close.push_back({t, st.best.word});
      } else {
        matched = false;
      }
      // Rises at most once per term, which lets all_words compare it with terms.size(); the first
      // match puts the key in hit_keys once.
      if (matched && tot.matched++ == 0) hit_keys.push_back(key);
      st = TermState{};
      touched_flag[key] = 0;
    }
    touched.clear();
  }

  // Index order of each key, for the ties.
  std::vector<std::uint32_t> position(limit, 0);
  for (std::uint32_t i = 0; i < entries.size(); ++i) position[entries[i].key()] = i;
  auto better = [&](std::uint32_t a, std::uint32_t b) {
    const Totals& x = totals[a];
    const Totals& y = totals[b];
    if (x.matched != y.matched) return x.matched > y.matched;
    if (x.strong != y.strong) return x.strong > y.strong;
    if (x.field_sum != y.field_sum) return x.field_sum > y.field_sum;
    if (x.grade_sum != y.grade_sum) return x.grade_sum > y.grade_sum;
    // Positions are distinct, so no two keys tie and partial_sort, which is not stable, still
    // gives one fixed order.
    return position[a] < position[b];
  };
  const std::size_t count = std::min(n, hit_keys.size());
  std::partial_sort(hit_keys.begin(), hit_keys.begin() + static_cast<std::ptrdiff_t>(count), hit_keys.end(), better);
  result.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t key = hit_keys[i];
    SearchHit out;
    out.entry = &entries[position[key]];
    out.all_words = totals[key].matched == terms.size();
    for (const auto& [t, word] : totals[key].close) out.close_words.emplace_back(terms[t], *word);
    result.push_back(std::move(out));
  }
  return result;
}

}  // namespace quen::index
