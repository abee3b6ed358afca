/*
 * Checks the search at each level, from the grade of a single word pair up to ranked hits, with
 * hand-picked cases and with random comparisons. The random tests set each fast path against a
 * plain one: within_edit_distance against osa_distance, close_vocabulary_words against grade_word,
 * and search_index against reference_search. Their words come from random_word and near_word, and
 * the generators have fixed seeds so that a failure can be repeated. Index tests build records
 * with make_record and keep the index alive while they read the hits, which point into it.
 */
#include "core/index/search.h"

#include <random>
#include <tuple>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/index/fold.h"

namespace quen::index {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using records::FieldValue;
using records::Record;

TEST(GradeWord, Cases) {
  struct Case {
    const char* term;
    const char* word;
    int grade;
  };
  // 255 is kNoMatch. Among the rows without a note, kuca and kucica share kuc and leave rests of 1
  // and 3, just inside the near-prefix limits, while recieves needs a transposition and a deletion
  // to reach receive, which its 8 characters allow. hxxse is two substitutions from house, one too
  // many for 5 characters.
  const Case cases[] = {
      {"garden", "garden", 4},
      {"garden", "gardens", 3},
      {"gardening", "gardener", 2},  // common beginning garden, rests 3 and 2, both long
      {"houses", "housing", 255},    // rests 2 and 3 but the term is short of 7
      {"recieve", "receive", 1},     // one transposition
      {"huose", "house", 1},
      {"huose", "houses", 1},        // through its first 5 characters
      {"card", "postcard", 0},
      {"card", "cards", 3},
      {"cart", "card", 2},           // 4 characters: no typo test, but a near prefix
      {"huse", "hose", 255},         // 4 characters: a typo alone is no match
      {"2024", "2025", 255},
      {"abc1", "abd1", 255},
      {"abc1", "abc12", 3},
      {"the", "the", 4},
      {"the", "there", 3},
      {"the", "theatre", 3},
      {"the", "other", 255},         // short terms: no substring
      {"acomodate", "accommodate", 1},  // two edits allowed from 8 characters
      {"acomodat", "accommodate", 1},   // through a beginning of 10 characters
      {"recieves", "receive", 1},
      {"gardn", "garden", 2},
      {"djordje", "djordjevic", 3},
      {"kuca", "kucica", 2},
      {"вода", "вода", 4},
      {"cacak", "cackom", 1},  // near prefix fails (rests 2 and 3), "cack" is one edit away
      {"house", "", 255},
      {"house", "ouse", 1},
      {"house", "hxxse", 255},
  };
  for (const auto& c : cases) EXPECT_EQ(grade_word(c.term, c.word), c.grade) << c.term << " / " << c.word;
}

// Plain optimal-string-alignment distance without early exit, for checking.
std::size_t osa_distance(std::u32string_view a, std::u32string_view b) {
  // Keeps the full table, so the transposition step reads d[i - 2][j - 2] directly instead of
  // through rotating rows.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

TEST(WithinEditDistance, Cases) {
  EXPECT_TRUE(within_edit_distance(U"ab", U"ba", 1));
  // Swapping to ac and then putting b between the two letters would take 2, but it edits the
  // swapped pair again, which this distance does not allow.
  EXPECT_FALSE(within_edit_distance(U"ca", U"abc", 2));  // 3 when no character is edited twice
  EXPECT_TRUE(within_edit_distance(U"ca", U"abc", 3));
  EXPECT_FALSE(within_edit_distance(U"kitten", U"sitting", 2));
  // Two substitutions and one added letter, so 3 is the exact distance and the line before just
  // misses it.
  EXPECT_TRUE(within_edit_distance(U"kitten", U"sitting", 3));
  EXPECT_TRUE(within_edit_distance(U"", U"", 0));
  // Refused by the difference in length alone, 2 against a bound of 1.
  EXPECT_FALSE(within_edit_distance(U"", U"ab", 1));
  // Swapped two-byte letters count as one edit because the comparison works on characters.
  EXPECT_TRUE(within_edit_distance(U"čćž", U"čžć", 1));
}

TEST(WithinEditDistance, EarlyExitNeverChangesTheAnswer) {
  std::mt19937 rng(11);
  for (int n = 0; n < 5000; ++n) {
    std::u32string a, b;
    // The length, 0 to 8, is drawn once when the loop starts. With only four letters, repeats and
    // swapped neighbours come up often, and bounds of 0 to 2 make the early exit frequent.
    for (std::size_t i = rng() % 9; i > 0; --i) a.push_back(U'a' + rng() % 4);
    for (std::size_t i = rng() % 9; i > 0; --i) b.push_back(U'a' + rng() % 4);
    std::size_t bound = rng() % 3;
    EXPECT_EQ(within_edit_distance(a, b, bound), osa_distance(a, b) <= bound)
        << std::string(a.begin(), a.end()) << " " << std::string(b.begin(), b.end()) << " " << bound;
  }
}

TEST(QueryTerms, FoldedDistinctInOrder) {
  EXPECT_THAT(query_terms("Garden garden GARDEN"), ElementsAre("garden"));
  // Both spellings of the name fold to djordje, so the second adds no term.
  EXPECT_THAT(query_terms("Ђорђе, Đorđe and roses"), ElementsAre("djordje", "and", "roses"));
  EXPECT_THAT(query_terms("?! -- …"), IsEmpty());
}

Record make_record(std::string id, std::string title, std::string body, FieldValue extra = FieldValue::object()) {
  Record r;
  r.id = id;
  r.area = "legacy";
  r.source = "records/legacy/" + id + ".md";
  r.meta = std::move(extra);
  // Set after extra is moved in, since the move would otherwise replace the title; a title inside
  // extra is overwritten.
  r.meta["title"] = std::move(title);
  r.body = std::move(body);
  return r;
}

std::vector<std::string> titles(const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.entry->title_or_id());
  return out;
}

TEST(SearchIndex, EmptyQueriesAndZeroCount) {
  std::vector<Record> rs;
  rs.push_back(make_record("01HZY0000000000000000000A1", "Garden", "x"));
  Index index = index_records(std::move(rs));
  EXPECT_THAT(search_index(index, "", 10), IsEmpty());
  EXPECT_THAT(search_index(index, "?!", 10), IsEmpty());
  EXPECT_THAT(search_index(index, "garden", 0), IsEmpty());
  // Asking for more hits than exist returns just those that exist.
  EXPECT_EQ(search_index(index, "garden", 10).size(), 1u);
  EXPECT_THAT(search_index(index, "zzzzzz", 10), IsEmpty());
}

// Both entries match one term strongly, so field_sum decides: 2 for the prefix in the title
// against 0 for the exact word in the body. The grades, 3 against 4, are not reached.
TEST(SearchIndex, TitlePrefixOutranksBodyExact) {
  std::vector<Record> rs;
  rs.push_back(make_record("01HZY0000000000000000000A1", "A walk", "the garden"));
  rs.push_back(make_record("01HZY0000000000000000000B2", "Gardening", "nothing"));
  Index index = index_records(std::move(rs));
  auto hits = search_index(index, "garden", 10);
  EXPECT_THAT(titles(hits), ElementsAre("Gardening", "A walk"));
  EXPECT_THAT(hits[0].close_words, IsEmpty());  // prefix matches are not listed
  EXPECT_TRUE(hits[0].all_words);
}

// Notes matches two terms in the body for a field_sum of 0, yet stands above Roses, which matches
// one in the title for 2. The first entry also has both terms in its body, but only the title
// counts, giving 4. orchids matches nothing, so all_words stays false.
TEST(SearchIndex, MoreMatchedTermsWinWhateverTheFields) {
  std::vector<Record> rs;
  rs.push_back(make_record("01HZY0000000000000000000A1", "Roses tulips lilies", "garden roses tulips"));
  rs.push_back(make_record("01HZY0000000000000000000B2", "Notes", "some roses and tulips"));
  rs.push_back(make_record("01HZY0000000000000000000C3", "Roses", "only"));
  Index index = index_records(std::move(rs));
  auto hits = search_index(index, "roses tulips orchids", 10);
  EXPECT_THAT(titles(hits), ElementsAre("Roses tulips lilies", "Notes", "Roses"));
  EXPECT_FALSE(hits[0].all_words);
  EXPECT_FALSE(hits[2].all_words);
}

TEST(SearchIndex, CloseWordsListTheCandidateThatMatched) {
  std::vector<Record> rs;
  rs.push_back(make_record("01HZY0000000000000000000A1", "Tools", "the gardener came"));
  Index index = index_records(std::move(rs));
  auto hits = search_index(index, "gardening tools", 10);
  ASSERT_EQ(hits.size(), 1u);
  // tools is an exact title word and so is missing from the list, though it counts towards
  // all_words.
  EXPECT_THAT(hits[0].close_words, ElementsAre(std::pair<std::string, std::string>("gardening", "gardener")));
  EXPECT_TRUE(hits[0].all_words);
}

TEST(SearchIndex, AmongEqualCandidatesTheLaterOneIsKept) {
  // Candidates of huose: house (grade 1, same length) before houses (grade 1, one longer).
  std::vector<Record> rs;
  rs.push_back(make_record("01HZY0000000000000000000A1", "Both", "house houses"));
  rs.push_back(make_record("01HZY0000000000000000000B2", "House", "houses"));
  Index index = index_records(std::move(rs));
  auto hits = search_index(index, "huose", 10);
  ASSERT_EQ(hits.size(), 2u);
  // The title match weighs more than any body match.
  EXPECT_EQ(hits[0].entry->title_or_id(), "House");
  // This entry holds houses in its body as well, but the title match on house has weight 2 against
  // 0, so coming later does not help houses.
  EXPECT_THAT(hits[0].close_words, ElementsAre(std::pair<std::string, std::string>("huose", "house")));
  // Here both words are in the body with grade 1. house has position 0 * 3 + 2 = 2 and houses 1 *
  // 3 + 2 = 5, and the later one is kept.
  EXPECT_THAT(hits[1].close_words, ElementsAre(std::pair<std::string, std::string>("huose", "houses")));
}

// gardning is one missing letter from gardening, but their common beginning gard leaves a rest of
// 5 in the term, too long for a near prefix, so it gets 1.
TEST(SearchIndex, HigherGradeBeatsLaterCandidateInSameField) {
  std::vector<Record> rs;
  rs.push_back(make_record("01HZY0000000000000000000A1", "X", "gardning gardener"));
  Index index = index_records(std::move(rs));
  // gardener (grade 2) comes before gardning (grade 1) among the candidates.
  auto hits = search_index(index, "gardening", 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].close_words[0].second, "gardener");
}

// All totals are equal, so only the index order is left. The expected titles follow neither the
// order of insertion nor the ids, which shows that the tie is broken by place in the index.
TEST(SearchIndex, EqualKeysKeepIndexOrderAndCountCuts) {
  std::vector<Record> rs;
  rs.push_back(make_record("01HZY0000000000000000000C3", "cherry", "plum"));
  rs.push_back(make_record("01HZY0000000000000000000A1", "apple", "plum"));
  rs.push_back(make_record("01HZY0000000000000000000B2", "Banana", "plum"));
  Index index = index_records(std::move(rs));
  EXPECT_THAT(titles(search_index(index, "plum", 10)), ElementsAre("Banana", "apple", "cherry"));
  // The cut must give the start of the same order, so ties have to be settled before the hits are
  // cut.
  EXPECT_THAT(titles(search_index(index, "plum", 2)), ElementsAre("Banana", "apple"));
}

TEST(SearchIndex, SerbianInEitherScriptAndShortOrDigitTerms) {
  std::vector<Record> rs;
  rs.push_back(make_record("01HZY0000000000000000000A1", "Ђорђе Јовановић", "Рачун за 2025"));
  rs.push_back(make_record("01HZY0000000000000000000B2", "Other", "the theatre in 2024"));
  Index index = index_records(std::move(rs));
  EXPECT_THAT(titles(search_index(index, "Đorđe", 10)), ElementsAre("Ђорђе Јовановић"));
  EXPECT_THAT(titles(search_index(index, "racun", 10)), ElementsAre("Ђорђе Јовановић"));
  // 2024 is one edit away but is not found, because a term with a digit takes no close words.
  EXPECT_THAT(titles(search_index(index, "2025", 10)), ElementsAre("Ђорђе Јовановић"));
  EXPECT_THAT(titles(search_index(index, "202", 10)), ElementsAre("Other", "Ђорђе Јовановић"));  // equal keys: index order
  // Grade 0 is a real match; only kNoMatch means none.
  EXPECT_THAT(titles(search_index(index, "heat", 10)), ElementsAre("Other"));  // substring, grade 0
  // Three characters are too few for a substring match, although theatre contains hea.
  EXPECT_THAT(search_index(index, "hea", 10), IsEmpty());
}

TEST(CloseVocabularyWords, GradesTwoOneZeroInVocabularyOrder) {
  std::vector<Record> rs;
  rs.push_back(make_record("01HZY0000000000000000000A1", "x", "card cards cart postcard care dog"));
  Index index = index_records(std::move(rs));
  auto c = close_vocabulary_words(index.vocabulary(), "card");
  std::vector<std::pair<std::string, int>> got;
  for (const auto& k : c) got.push_back({*k.word, k.grade});
  // card and cards are missing because they are exact and prefix words, and dog because it gets no
  // grade.
  EXPECT_THAT(got, ElementsAre(std::pair<std::string, int>("care", 2), std::pair<std::string, int>("cart", 2),
                               std::pair<std::string, int>("postcard", 0)));
  EXPECT_THAT(close_vocabulary_words(index.vocabulary(), "car"), IsEmpty());
}

TEST(CandidatesPerTerm, SortedByGradeThenLengthAndCut) {
  std::string body;
  // Makes gardenina to gardeninz, then the same with one q, then eight words with two. Three of
  // the 60 are gardening itself or begin with it and are no close words; the other 57 get grade 2:
  // 25 of length 9, 25 of length 10 and 7 of length 11. The cut at 50 therefore drops exactly the
  // longest.
  for (int i = 0; i < 60; ++i) body += "gardenin" + std::string(1, static_cast<char>('a' + i % 26)) +
                                       std::string(static_cast<std::size_t>(i / 26), 'q') + " ";
  // Shares only garden with the term and leaves rests of 3 and 3, so it is neither a near prefix
  // nor within two edits.
  body += "gardenxyz ";
  std::vector<Record> rs;
  rs.push_back(make_record("01HZY0000000000000000000A1", "x", body));
  Index index = index_records(std::move(rs));
  auto c = candidates_per_term({"gardening"}, index.vocabulary());
  ASSERT_EQ(c[0].size(), 50u);
  for (std::size_t i = 1; i < c[0].size(); ++i) {
    EXPECT_GE(c[0][i - 1].grade, c[0][i].grade);
    if (c[0][i - 1].grade == c[0][i].grade) {
      // Distance from the 9 characters of gardening; size() will do because these words are ASCII.
      auto d = [](const std::string& w) { return w.size() > 9 ? w.size() - 9 : 9 - w.size(); };
      EXPECT_LE(d(*c[0][i - 1].word), d(*c[0][i].word));
    }
  }
}

// Random words over a small alphabet (with two non-ASCII letters), so that
// many words are close to each other.
std::string random_word(std::mt19937& rng) {
  static const char* letters[] = {"a", "b", "c", "d", "e", "r", "s", "č", "ж", "1"};
  std::string w;
  // Lengths 1 to 11 cover each rule for term length: short terms, the 4-character exception, one
  // edit and two edits.
  std::size_t len = 1 + rng() % 11;
  // The digit, last in the list, comes up about once in 80 letters, so most terms stay open to
  // close matching.
  for (std::size_t i = 0; i < len; ++i) w += letters[rng() % (rng() % 8 == 0 ? 10 : 9)];
  return w;
}

// A word near `w`: one or two random edits.
std::string near_word(std::mt19937& rng, std::string w) {
  std::string out = std::move(w);
  int edits = 1 + static_cast<int>(rng() % 2);
  // Stops on an empty string, where rng() % out.size() would divide by zero.
  for (int e = 0; e < edits && !out.empty(); ++e) {
    std::size_t at = rng() % out.size();
    while (at > 0 && (static_cast<unsigned char>(out[at]) & 0xC0) == 0x80) --at;
    switch (rng() % 4) {
      case 0: out.insert(at, "e"); break;
      case 1: out.erase(at, 1); break;
      case 2: out[at] = 'r'; break;
      default:
        if (at + 1 < out.size()) std::swap(out[at], out[at + 1]);
    }
  }
  // Keep only valid UTF-8 (edits inside a letter may break it).
  std::string valid;
  for (std::size_t i = 0; i < out.size();) {
    unsigned char b = static_cast<unsigned char>(out[i]);
    // Two bytes is the longest sequence to expect, as the alphabet's non-ASCII letters take two
    // and the edits add only ASCII. Anything else is skipped byte by byte.
    std::size_t len = b < 0x80 ? 1 : (b >= 0xC2 && b < 0xE0) ? 2 : 0;
    if (len == 2 && (i + 1 >= out.size() || (static_cast<unsigned char>(out[i + 1]) & 0xC0) != 0x80)) len = 0;
    if (len == 0) {
      ++i;
      continue;
    }
    valid.append(out, i, len);
    i += len;
  }
  return valid;
}

TEST(CloseVocabularyWords, SameGradesAsGradeWordOnRandomWords) {
  std::mt19937 rng(3);
  for (int run = 0; run < 30; ++run) {
    std::string body;
    std::vector<std::string> words;
    for (int i = 0; i < 300; ++i) {
      words.push_back(random_word(rng));
      body += words.back() + " ";
    }
    std::vector<Record> rs;
    rs.push_back(make_record("01HZY0000000000000000000A1", "x", body));
    Index index = index_records(std::move(rs));
    for (int k = 0; k < 40; ++k) {
      std::string term = k % 2 ? random_word(rng) : near_word(rng, words[rng() % words.size()]);
      // near_word can erase all it was given.
      if (term.empty()) continue;
      std::vector<std::pair<std::string, int>> expected, got;
      // Walks the vocabulary in its own order, so comparing the two lists checks the order of the
      // candidates as well as their grades.
      for (const auto& [word, info] : index.vocabulary()) {
        MatchGrade g = grade_word(term, word);
        if (g <= 2) expected.push_back({word, g});
      }
      for (const auto& c : close_vocabulary_words(index.vocabulary(), term)) got.push_back({*c.word, c.grade});
      ASSERT_EQ(got, expected) << term;
    }
  }
}

// The matching and ranking written out plainly, term by term and entry by
// entry, as the check of the faster search.
std::vector<SearchHit> reference_search(const Index& index, std::string_view query, std::size_t n) {
  std::vector<std::string> terms = query_terms(query);
  if (terms.empty() || n == 0) return {};
  // Uses the same candidate lists as search_index, so this reference checks matching and ranking,
  // not how candidates are chosen or cut.
  auto cands = candidates_per_term(terms, index.vocabulary());
  struct Keyed {
    SearchHit hit;
    unsigned matched = 0, strong = 0, field_sum = 0, grade_sum = 0;
  };
  std::vector<Keyed> hits;
  for (const auto& entry : index.entries()) {
    // Same field order as the posting bits: index f earns 2 - f.
    const WordSet* fields[3] = {&entry.title_words, &entry.other_words, &entry.body_words};
    Keyed k;
    k.hit.entry = &entry;
    for (std::size_t t = 0; t < terms.size(); ++t) {
      bool done = false;
      for (int f = 0; f < 3 && !done; ++f) {
        // One look is enough: if the term itself is in the set it is the first word not below it,
        // so a longer word here means the field holds only prefix matches.
        auto it = fields[f]->lower_bound(terms[t]);
        if (it != fields[f]->end() && it->starts_with(terms[t])) {
          k.matched++;
          k.strong++;
          k.field_sum += 2 - f;
          k.grade_sum += *it == terms[t] ? 4 : 3;
          done = true;
        }
      }
      if (done) continue;
      int bw = -1, bg = -1;
      std::string word;
      for (const auto& c : cands[t])
        for (int f = 0; f < 3; ++f)
          if (fields[f]->contains(*c.word)) {
            int w = 2 - f;
            // With >= a later candidate replaces an equal one, as keep_better does by position.
            // Starting from -1 lets the first match in, even with weight 0 and grade 0.
            if (w > bw || (w == bw && c.grade >= bg)) {
              bw = w;
              bg = c.grade;
              word = *c.word;
            }
          }
      if (bw >= 0) {
        k.matched++;
        k.field_sum += static_cast<unsigned>(bw);
        k.grade_sum += static_cast<unsigned>(bg);
        k.hit.close_words.push_back({terms[t], word});
      }
    }
    if (k.matched > 0) {
      k.hit.all_words = k.matched == terms.size();
      hits.push_back(std::move(k));
    }
  }
  // Entries were added in index order and the sort is stable, so full ties keep that order without
  // a position key.
  std::stable_sort(hits.begin(), hits.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(a.matched, a.strong, a.field_sum, a.grade_sum) > std::tie(b.matched, b.strong, b.field_sum, b.grade_sum);
  });
  std::vector<SearchHit> out;
  for (std::size_t i = 0; i < hits.size() && i < n; ++i) out.push_back(std::move(hits[i].hit));
  return out;
}

TEST(SearchIndex, SameResultsAsPlainMatchingOnRandomIndexes) {
  std::mt19937 rng(17);
  for (int run = 0; run < 12; ++run) {
    std::vector<std::string> lexicon;
    for (int i = 0; i < 150; ++i) lexicon.push_back(random_word(rng));
    auto text = [&](int n) {
      std::string s;
      for (int i = 0; i < n; ++i) s += lexicon[rng() % lexicon.size()] + " ";
      return s;
    };
    std::vector<Record> rs;
    for (int e = 0; e < 60; ++e) {
      FieldValue extra = FieldValue::object();
      // Gives each record a word outside its title and body.
      extra["tags"] = FieldValue::array({lexicon[rng() % lexicon.size()]});
      rs.push_back(make_record("01HZY00000000000000000" + std::to_string(1000 + e), text(1 + static_cast<int>(rng() % 3)),
                               text(static_cast<int>(rng() % 25)), extra));
    }
    Index index = index_records(std::move(rs));
    for (int q = 0; q < 30; ++q) {
      // Every third query has 12 to 31 words, so that many entries match several terms and the
      // later ranking keys come into play.
      int terms = q % 3 == 0 ? 12 + static_cast<int>(rng() % 20) : 1 + static_cast<int>(rng() % 4);
      std::string query;
      for (int t = 0; t < terms; ++t)
        query += (rng() % 2 ? near_word(rng, lexicon[rng() % lexicon.size()]) : random_word(rng)) + " ";
      // 5 usually cuts the list, while 100 is above the 60 records and returns every hit.
      std::size_t n = rng() % 4 == 0 ? 5 : 100;
      auto got = search_index(index, query, n);
      auto want = reference_search(index, query, n);
      // Stops here on different sizes, as the loop below indexes both lists by the same number.
      ASSERT_EQ(got.size(), want.size()) << query;
      for (std::size_t i = 0; i < got.size(); ++i) {
        // Compares addresses, which works because both searches point into the same index.
        EXPECT_EQ(got[i].entry, want[i].entry) << query << " #" << i;
        EXPECT_EQ(got[i].close_words, want[i].close_words) << query << " #" << i;
        EXPECT_EQ(got[i].all_words, want[i].all_words) << query << " #" << i;
      }
      // Ends at the first query that differs, so one fault does not fill the output with hundreds
      // of failures.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace quen::index
