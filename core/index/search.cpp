#include "core/index/search.h"

#include <algorithm>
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
      cp = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
      i += 2;
    } else if (b < 0xF0 && i + 2 < n) {
      cp = ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      i += 3;
    } else if (i + 3 < n) {
      cp = ((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
      i += 4;
    } else {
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
  t.only_strong = t.chars.size() <= 3 || has_ascii_digit(term);
  return t;
}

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
    std::size_t b = tn < 8 ? 1 : 2;
    std::u32string_view tv(tc);
    std::u32string_view wv(wc);
    if (within_edit_distance(tv, wv, b)) return 1;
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
  for (char ch : text) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return n;
}

// Candidate word -> the (term, candidate position, grade) it stands for.
class CandidateTable {
 public:
  struct Posting {
    std::uint32_t term;
    std::uint32_t position;  // the candidate's place in its term's list
    MatchGrade grade;
    bool strong;  // the word equals the term or begins with it
    std::int32_t next;
  };

  // `strong_words`: (word, term, grade 4 or 3) for the exact and prefix
  // matches; may be empty.
  CandidateTable(const std::vector<std::vector<Candidate>>& per_term,
                 const std::vector<std::tuple<const std::string*, std::uint32_t, MatchGrade>>& strong_words) {
    std::size_t total = strong_words.size();
    for (const auto& c : per_term) total += c.size();
    std::size_t cap = 16;
    while (cap < total * 2) cap <<= 1;
    keys_.assign(cap, nullptr);
    heads_.assign(cap, -1);
    mask_ = cap - 1;
    postings_.reserve(total);
    auto add = [&](const std::string* word, Posting p) {
      std::size_t slot = find_slot(word);
      keys_[slot] = word;
      p.next = heads_[slot];
      postings_.push_back(p);
      heads_[slot] = static_cast<std::int32_t>(postings_.size() - 1);
    };
    for (std::uint32_t t = 0; t < per_term.size(); ++t)
      for (std::uint32_t c = 0; c < per_term[t].size(); ++c)
        add(per_term[t][c].word, {t, c, per_term[t][c].grade, false, -1});
    for (const auto& [word, t, g] : strong_words) add(word, {t, 0, g, true, -1});
    empty_ = total == 0;
  }

  bool empty() const { return empty_; }

  // First posting of a word, or -1.
  std::int32_t lookup(const std::string* word) const {
    std::size_t slot = find_slot(word);
    return keys_[slot] == word ? heads_[slot] : -1;
  }
  const Posting& posting(std::int32_t i) const { return postings_[static_cast<std::size_t>(i)]; }

 private:
  std::size_t find_slot(const std::string* word) const {
    auto h = reinterpret_cast<std::uintptr_t>(word);
    std::size_t slot = static_cast<std::size_t>((h >> 4) * 0x9E3779B97F4A7C15ull) & mask_;
    while (keys_[slot] != nullptr && keys_[slot] != word) slot = (slot + 1) & mask_;
    return slot;
  }

  std::vector<const std::string*> keys_;
  std::vector<std::int32_t> heads_;
  std::vector<Posting> postings_;
  std::size_t mask_ = 0;
  bool empty_ = true;
};

struct RankedHit {
  std::size_t entry = 0;  // position in index order
  std::uint32_t matched = 0;
  std::uint32_t strong = 0;
  std::uint32_t field_sum = 0;
  std::uint32_t grade_sum = 0;
  std::vector<std::pair<std::uint32_t, const std::string*>> close;  // (term, word), term order
};

}  // namespace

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

std::uint64_t char_bit(char32_t c) { return std::uint64_t{1} << ((c * 0x9E3779B1u) >> 26); }

// The vocabulary decoded once per query: each word's characters and the set
// of character buckets it uses.
struct VocabularyView {
  struct Word {
    const std::string* text;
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

    if (wn >= 4 && tc[0] == wc[0] && tc[1] == wc[1] && tc[2] == wc[2]) {
      std::size_t k = 3;
      while (k < tn && k < wn && tc[k] == wc[k]) ++k;
      std::size_t rest_t = tn - k, rest_w = wn - k;
      std::size_t allowed = (tn >= 7 && wn >= 7) ? 2 : 1;
      if (std::max(rest_t, rest_w) <= 3 && std::min(rest_t, rest_w) <= allowed) return 2;
    }

    if (tn != 4) {
      const std::size_t b = tn < 8 ? 1 : 2;
      const std::size_t lo = tn - b;
      const std::size_t hi = std::min(tn + b, wn);
      if (lo <= hi && typo_within(wc, hi, lo, b)) return 1;
    }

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
    if (g <= 2) out.push_back({w.text, g});
  }
  return out;
}

}  // namespace

std::vector<Candidate> close_vocabulary_words(const Vocabulary& vocabulary, std::string_view term) {
  return close_words_in(VocabularyView(vocabulary), term);
}

std::vector<std::vector<Candidate>> candidates_per_term(const std::vector<std::string>& terms,
                                                        const Vocabulary& vocabulary) {
  std::vector<std::vector<Candidate>> out;
  out.reserve(terms.size());
  std::optional<VocabularyView> view;
  for (const auto& term : terms) {
    if (prepare(term).only_strong) {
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
  for (std::string_view w = next_word(folded, pos); !w.empty(); w = next_word(folded, pos)) {
    if (seen.insert(w).second) terms.emplace_back(w);
  }
  return terms;
}

namespace {

// Up to this many terms, each term is looked up in each entry's word sets;
// longer queries walk each entry's words once through a table of all terms.
constexpr std::size_t kTermsLookedUp = 8;
// Up to this many candidates of the unmatched terms, they are looked up in
// the word sets instead of walking the entry's words.
constexpr std::size_t kCandidatesLookedUp = 6;

struct TermMatch {
  std::uint8_t weight = 0;
  MatchGrade grade = kNoMatch;
  std::uint32_t position = 0;  // candidate position * 3 + field
  const std::string* word = nullptr;
};

// Keeps the greatest weight, then grade; among equals the one met last in
// candidate-then-field order.
void keep_better(TermMatch& best, const TermMatch& m) {
  if (best.grade == kNoMatch || m.weight > best.weight || (m.weight == best.weight && m.grade > best.grade) ||
      (m.weight == best.weight && m.grade == best.grade && m.position >= best.position)) {
    best = m;
  }
}

class Matcher {
 public:
  Matcher(const std::vector<std::string>& terms, const Vocabulary& vocabulary)
      : terms_(terms), candidates_(candidates_per_term(terms, vocabulary)),
        table_(candidates_, terms.size() > kTermsLookedUp ? strong_words(terms, vocabulary)
                                                          : std::vector<std::tuple<const std::string*, std::uint32_t, MatchGrade>>{}),
        need_(terms.size()), best_(terms.size()), strong_field_(terms.size(), kNone), strong_grade_(terms.size()),
        touched_flag_(terms.size()) {}

  // The ranking keys and close words of one entry (matched 0 when no term matched).
  RankedHit match(const IndexEntry& entry) {
    return terms_.size() > kTermsLookedUp ? match_by_walk(entry) : match_by_lookup(entry);
  }

 private:
  static constexpr std::uint8_t kNone = 255;

  // Every vocabulary word that some term equals or begins: (word, term, grade).
  static std::vector<std::tuple<const std::string*, std::uint32_t, MatchGrade>> strong_words(
      const std::vector<std::string>& terms, const Vocabulary& vocabulary) {
    std::unordered_map<std::string_view, std::uint32_t> by_text;
    std::size_t longest = 0;
    for (std::uint32_t t = 0; t < terms.size(); ++t) {
      by_text.emplace(terms[t], t);
      longest = std::max(longest, terms[t].size());
    }
    std::vector<std::tuple<const std::string*, std::uint32_t, MatchGrade>> out;
    for (const auto& [word, info] : vocabulary) {
      std::string_view w = word;
      for (std::size_t k = 1; k <= w.size() && k <= longest; ++k) {
        auto it = by_text.find(w.substr(0, k));
        if (it != by_text.end()) out.emplace_back(&word, it->second, k == w.size() ? 4 : 3);
      }
    }
    return out;
  }

  RankedHit match_by_lookup(const IndexEntry& entry) {
    const WordSet* fields[3] = {&entry.title_words, &entry.other_words, &entry.body_words};
    RankedHit hit;
    std::size_t needed_candidates = 0;
    for (std::size_t t = 0; t < terms_.size(); ++t) {
      need_[t] = true;
      best_[t] = TermMatch{};
      for (std::uint32_t f = 0; f < 3; ++f) {
        auto it = fields[f]->lower_bound(terms_[t]);
        if (it != fields[f]->end() && std::string_view(*it).starts_with(terms_[t])) {
          add_strong(hit, f, *it == terms_[t] ? 4 : 3);
          need_[t] = false;
          break;
        }
      }
      if (need_[t]) needed_candidates += candidates_[t].size();
    }
    if (needed_candidates == 0) return hit;
    if (needed_candidates <= kCandidatesLookedUp) {
      for (std::size_t t = 0; t < terms_.size(); ++t) {
        if (!need_[t]) continue;
        for (std::uint32_t c = 0; c < candidates_[t].size(); ++c) {
          const Candidate& cand = candidates_[t][c];
          for (std::uint32_t f = 0; f < 3; ++f) {
            if (fields[f]->contains(*cand.word))
              keep_better(best_[t], {static_cast<std::uint8_t>(2 - f), cand.grade, c * 3 + f, cand.word});
          }
        }
      }
    } else {
      for (std::uint32_t f = 0; f < 3; ++f) {
        for (auto it = fields[f]->begin(); it != fields[f]->end(); ++it) {
          for (std::int32_t p = table_.lookup(it.word_ptr()); p >= 0; p = table_.posting(p).next) {
            const auto& post = table_.posting(p);
            if (!need_[post.term]) continue;
            keep_better(best_[post.term],
                        {static_cast<std::uint8_t>(2 - f), post.grade, post.position * 3 + f, it.word_ptr()});
          }
        }
      }
    }
    for (std::size_t t = 0; t < terms_.size(); ++t)
      if (need_[t] && best_[t].grade != kNoMatch) add_close(hit, static_cast<std::uint32_t>(t), best_[t]);
    return hit;
  }

  RankedHit match_by_walk(const IndexEntry& entry) {
    const WordSet* fields[3] = {&entry.title_words, &entry.other_words, &entry.body_words};
    for (std::uint32_t f = 0; f < 3; ++f) {
      for (auto it = fields[f]->begin(); it != fields[f]->end(); ++it) {
        for (std::int32_t p = table_.lookup(it.word_ptr()); p >= 0; p = table_.posting(p).next) {
          const auto& post = table_.posting(p);
          const std::uint32_t t = post.term;
          if (!touched_flag_[t]) {
            touched_flag_[t] = true;
            touched_.push_back(t);
            strong_field_[t] = kNone;
            best_[t] = TermMatch{};
          }
          if (post.strong) {
            // The first field with an exact or prefix word decides; exact wins within it.
            if (strong_field_[t] == kNone) {
              strong_field_[t] = static_cast<std::uint8_t>(f);
              strong_grade_[t] = post.grade;
            } else if (strong_field_[t] == f) {
              strong_grade_[t] = std::max(strong_grade_[t], post.grade);
            }
          } else if (strong_field_[t] == kNone) {
            keep_better(best_[t], {static_cast<std::uint8_t>(2 - f), post.grade, post.position * 3 + f, it.word_ptr()});
          }
        }
      }
    }
    RankedHit hit;
    std::sort(touched_.begin(), touched_.end());
    for (std::uint32_t t : touched_) {
      if (strong_field_[t] != kNone) {
        add_strong(hit, strong_field_[t], strong_grade_[t]);
      } else if (best_[t].grade != kNoMatch) {
        add_close(hit, t, best_[t]);
      }
      touched_flag_[t] = false;
    }
    touched_.clear();
    return hit;
  }

  static void add_strong(RankedHit& hit, std::uint32_t field, MatchGrade grade) {
    hit.matched += 1;
    hit.strong += 1;
    hit.field_sum += 2 - field;
    hit.grade_sum += grade;
  }
  static void add_close(RankedHit& hit, std::uint32_t term, const TermMatch& m) {
    hit.matched += 1;
    hit.field_sum += m.weight;
    hit.grade_sum += m.grade;
    hit.close.push_back({term, m.word});
  }

  const std::vector<std::string>& terms_;
  std::vector<std::vector<Candidate>> candidates_;
  CandidateTable table_;
  std::vector<bool> need_;
  std::vector<TermMatch> best_;
  std::vector<std::uint8_t> strong_field_;
  std::vector<MatchGrade> strong_grade_;
  std::vector<bool> touched_flag_;
  std::vector<std::uint32_t> touched_;
};

}  // namespace

std::vector<SearchHit> search_index(const Index& index, std::string_view query, std::size_t n) {
  std::vector<SearchHit> result;
  if (n == 0) return result;
  const std::vector<std::string> terms = query_terms(query);
  if (terms.empty()) return result;
  Matcher matcher(terms, index.vocabulary());

  std::vector<RankedHit> hits;
  const auto& entries = index.entries();
  for (std::size_t e = 0; e < entries.size(); ++e) {
    RankedHit hit = matcher.match(entries[e]);
    if (hit.matched == 0) continue;
    hit.entry = e;
    hits.push_back(std::move(hit));
  }

  std::stable_sort(hits.begin(), hits.end(), [](const RankedHit& a, const RankedHit& b) {
    if (a.matched != b.matched) return a.matched > b.matched;
    if (a.strong != b.strong) return a.strong > b.strong;
    if (a.field_sum != b.field_sum) return a.field_sum > b.field_sum;
    return a.grade_sum > b.grade_sum;
  });
  if (hits.size() > n) hits.resize(n);
  result.reserve(hits.size());
  for (const auto& h : hits) {
    SearchHit out;
    out.entry = &entries[h.entry];
    out.all_words = h.matched == terms.size();
    for (const auto& [t, word] : h.close) out.close_words.emplace_back(terms[t], *word);
    result.push_back(std::move(out));
  }
  return result;
}

}  // namespace quen::index
