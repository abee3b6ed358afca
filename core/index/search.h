#pragma once
// Free-text search over the index: the query is folded into terms, each term
// is graded against the entries' word sets (exact and prefix words first,
// then close words of the vocabulary, graded once per query), and the
// matching entries are ranked. The entries are reached through the
// vocabulary's lists of the entries holding each word, so the cost follows
// the entries that hold the words concerned, not the size of the vault.
// Reads the index only; results refer into it and stay valid until it changes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/index/index.h"

namespace quen::index {

// How a term matches one word: 4 exact, 3 prefix, 2 near prefix, 1 typo,
// 0 substring, kNoMatch none.
using MatchGrade = std::uint8_t;
inline constexpr MatchGrade kNoMatch = 255;

struct SearchHit {
  const IndexEntry* entry = nullptr;  // never null; points into the index
  // (term, word) for the terms matched only through a close vocabulary word,
  // in term order.
  std::vector<std::pair<std::string, std::string>> close_words;
  bool all_words = false;  // every term of the query matched
};

// At most `n` hits, best first.
std::vector<SearchHit> search_index(const Index& index, std::string_view query, std::size_t n);

// Term and word are folded texts.
MatchGrade grade_word(std::string_view term, std::string_view word);

// Whether the optimal-string-alignment distance of a and b (insertions,
// deletions, substitutions, adjacent transpositions, no character edited
// twice) is at most `bound`. Stops at the first row whose least value
// exceeds the bound.
bool within_edit_distance(std::u32string_view a, std::u32string_view b, std::size_t bound);

struct Candidate {
  const std::string* word = nullptr;  // a vocabulary key
  MatchGrade grade = kNoMatch;        // 0, 1 or 2
};

// Every vocabulary word graded 2, 1 or 0 against `term`, in vocabulary order.
std::vector<Candidate> close_vocabulary_words(const Vocabulary& vocabulary, std::string_view term);

// For each term, its close words ordered by grade (highest first), then by
// how little their length differs from the term's (in characters), keeping
// vocabulary order among equals; at most 50 per term.
std::vector<std::vector<Candidate>> candidates_per_term(const std::vector<std::string>& terms,
                                                        const Vocabulary& vocabulary);

// The distinct words of the folded query, in order of first occurrence.
std::vector<std::string> query_terms(std::string_view query);

}  // namespace quen::index
