#include "core/index/search.h"

#include <algorithm>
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

// Candidate word -> the (term, candidate position, grade) it stands for.
class CandidateTable {
 public:
  struct Posting {
    std::uint32_t term;
    std::uint32_t position;
    MatchGrade grade;
    std::int32_t next;
  };

  explicit CandidateTable(const std::vector<std::vector<Candidate>>& per_term) {
    std::size_t total = 0;
    for (const auto& c : per_term) total += c.size();
    std::size_t cap = 16;
    while (cap < total * 2) cap <<= 1;
    keys_.assign(cap, nullptr);
    heads_.assign(cap, -1);
    mask_ = cap - 1;
    for (std::uint32_t t = 0; t < per_term.size(); ++t) {
      for (std::uint32_t c = 0; c < per_term[t].size(); ++c) {
        std::size_t slot = find_slot(per_term[t][c].word);
        keys_[slot] = per_term[t][c].word;
        postings_.push_back({t, c, per_term[t][c].grade, heads_[slot]});
        heads_[slot] = static_cast<std::int32_t>(postings_.size() - 1);
      }
    }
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

std::vector<Candidate> close_vocabulary_words(const Vocabulary& vocabulary, std::string_view term) {
  std::vector<Candidate> out;
  PreparedTerm t = prepare(term);
  // Short and digit-holding terms match only exactly or by prefix: no close words.
  if (t.only_strong) return out;
  std::u32string scratch;
  for (const auto& [word, info] : vocabulary) {
    MatchGrade g = grade_prepared(t, word, scratch);
    if (g <= 2) out.push_back({&word, g});
  }
  return out;
}

std::vector<std::vector<Candidate>> candidates_per_term(const std::vector<std::string>& terms,
                                                        const Vocabulary& vocabulary) {
  std::vector<std::vector<Candidate>> out;
  out.reserve(terms.size());
  for (const auto& term : terms) {
    std::vector<Candidate> c = close_vocabulary_words(vocabulary, term);
    std::size_t tn = 0;
    for (std::size_t i = 0; i < term.size(); ++i) tn += (static_cast<unsigned char>(term[i]) & 0xC0) != 0x80;
    std::vector<std::pair<std::size_t, Candidate>> keyed;
    keyed.reserve(c.size());
    for (const auto& cand : c) {
      std::size_t wn = 0;
      for (char ch : *cand.word) wn += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
      keyed.push_back({abs_diff(wn, tn), cand});
    }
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

std::vector<SearchHit> search_index(const Index& index, std::string_view query, std::size_t n) {
  std::vector<SearchHit> result;
  if (n == 0) return result;
  const std::vector<std::string> terms = query_terms(query);
  if (terms.empty()) return result;
  const auto candidates = candidates_per_term(terms, index.vocabulary());
  const CandidateTable table(candidates);

  struct TermMatch {
    std::uint8_t weight;
    MatchGrade grade;
    std::uint32_t position;  // candidate position * 3 + field
    const std::string* word;
  };
  const std::size_t term_count = terms.size();
  std::vector<bool> need(term_count);
  std::vector<TermMatch> best(term_count);
  std::vector<RankedHit> hits;

  const auto& entries = index.entries();
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const IndexEntry& entry = entries[e];
    const WordSet* fields[3] = {&entry.title_words, &entry.other_words, &entry.body_words};
    RankedHit hit;
    hit.entry = e;
    bool any_need = false;
    for (std::size_t t = 0; t < term_count; ++t) {
      need[t] = true;
      for (std::uint32_t f = 0; f < 3; ++f) {
        auto it = fields[f]->lower_bound(terms[t]);
        if (it != fields[f]->end() && std::string_view(*it).starts_with(terms[t])) {
          MatchGrade g = *it == terms[t] ? 4 : 3;
          hit.matched += 1;
          hit.strong += 1;
          hit.field_sum += 2 - f;
          hit.grade_sum += g;
          need[t] = false;
          break;
        }
      }
      if (need[t] && !candidates[t].empty()) any_need = true;
      best[t].grade = kNoMatch;
    }
    if (any_need && !table.empty()) {
      for (std::uint32_t f = 0; f < 3; ++f) {
        const std::uint8_t weight = static_cast<std::uint8_t>(2 - f);
        for (auto it = fields[f]->begin(); it != fields[f]->end(); ++it) {
          for (std::int32_t p = table.lookup(it.word_ptr()); p >= 0; p = table.posting(p).next) {
            const auto& post = table.posting(p);
            if (!need[post.term]) continue;
            TermMatch m{weight, post.grade, post.position * 3 + f, it.word_ptr()};
            TermMatch& b = best[post.term];
            // Greatest weight, then grade; among equals the one met last in
            // candidate-then-field order.
            if (b.grade == kNoMatch || m.weight > b.weight || (m.weight == b.weight && m.grade > b.grade) ||
                (m.weight == b.weight && m.grade == b.grade && m.position >= b.position)) {
              b = m;
            }
          }
        }
      }
      for (std::size_t t = 0; t < term_count; ++t) {
        if (!need[t] || best[t].grade == kNoMatch) continue;
        hit.matched += 1;
        hit.field_sum += best[t].weight;
        hit.grade_sum += best[t].grade;
        hit.close.push_back({static_cast<std::uint32_t>(t), best[t].word});
      }
    }
    if (hit.matched > 0) hits.push_back(std::move(hit));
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
    out.all_words = h.matched == term_count;
    for (const auto& [t, word] : h.close) out.close_words.emplace_back(terms[t], *word);
    result.push_back(std::move(out));
  }
  return result;
}

}  // namespace quen::index
