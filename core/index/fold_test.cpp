/*
 * Checks search folding and word splitting, first with fixed examples and then against a slower
 * reference. The fixed cases pin the letter table and the order of the folding steps;
 * reference_fold then repeats those steps with ICU over whole texts, and random strings must give
 * the same result both ways. The reference takes its table letters from fold_for_search itself, so
 * the two kinds of test depend on each other. The last tests cover next_word, through the words
 * helper, and word_set.
 */
#include "core/index/fold.h"

#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include "core/base/utf8.h"

namespace quen::index {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct FoldCase {
  const char* input;
  const char* folded;
};

TEST(Fold, LettersOfTheTableAndMarks) {
  // Several cases depend on the order of steps. "Ё" lower-cases to U+0451, which is not in the
  // table, so it is decomposed to U+0435 plus a mark and stays Cyrillic once the mark is dropped.
  // In "ΟΔΟΣ.Α" the full stop is skipped when looking for a cased letter after the sigma, so the
  // alpha makes it non-final.
  const FoldCase cases[] = {
      {"Đorđe", "djordje"},
      {"Ђорђе", "djordje"},
      {"ĐORĐE", "djordje"},
      {"Čačak", "cacak"},
      {"Чачак", "cacak"},
      {"Straße", "strasse"},
      {"Łódź", "lodz"},
      {"Ørsted", "orsted"},
      {"Æble", "aeble"},
      {"Œuvre", "oeuvre"},
      {"İstanbul", "istanbul"},
      {"й", "\u0438"},          // stays Cyrillic: decomposed only after the table
      {"Ё", "\u0435"},
      {"\u0438\u0306", "i"},    // a decomposed й meets the table as и
      {"ﬁle", "ﬁle"},           // no compatibility decomposition
      {"Crème Brûlée", "creme brulee"},
      {"ΟΔΟΣ", "\u03bf\u03b4\u03bf\u03c2"},  // final sigma
      {"ΟΔΟΣ.", "\u03bf\u03b4\u03bf\u03c2."},
      {"ΟΔΟΣ.Α", "\u03bf\u03b4\u03bf\u03c3.\u03b1"},
      {"ΣΑ", "σα"},
      {"Ά", "α"},
      {"ŽELJKO ŠĆEPANOVIĆ", "zeljko scepanovic"},
      {"Жељко Шћепановић", "zeljko scepanovic"},
      {"Љубљана Њива Џеп Ћуп Јова", "ljubljana njiva dzep cup jova"},
      {"ABC xyz 123", "abc xyz 123"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fold_for_search(c.input), c.folded) << c.input;
}

// ASCII folds eight bytes at a time: every byte value at every place of a
// run, including runs cut short by a non-ASCII letter, must lower-case alone.
TEST(Fold, AsciiRunsAtEveryOffsetAndLength) {
  std::string all;
  for (int b = 1; b < 0x80; ++b) all.push_back(static_cast<char>(b));
  for (std::size_t start = 0; start < 16; ++start) {
    // The lengths lie around multiples of eight: 7 uses only the byte loop, 8 only the block loop,
    // and 9 one block and then one byte.
    for (std::size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 64u, 127u}) {
      // The source holds 127 characters, so the longest length is tried from the first start only.
      if (start + length > all.size()) continue;
      std::string input = all.substr(start, length);
      std::string expected;
      for (char c : input) expected.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
      EXPECT_EQ(fold_for_search(input), expected) << start << "+" << length;
      // É ends the first run and folds to a plain e through the non-ASCII path, after which a
      // second run must start afresh.
      EXPECT_EQ(fold_for_search(input + "\u00C9" + input), expected + "e" + expected) << start << "+" << length;
    }
  }
}

TEST(Fold, SerbianAlphabetFoldsTheSameInBothScripts) {
  // The thirty letters in alphabet order, Cyrillic then Latin (upper and lower case).
  const char* cyrillic[] = {"А", "Б", "В", "Г", "Д", "Ђ", "Е", "Ж", "З", "И", "Ј", "К", "Л", "Љ", "М",
                            "Н", "Њ", "О", "П", "Р", "С", "Т", "Ћ", "У", "Ф", "Х", "Ц", "Ч", "Џ", "Ш"};
  // Lj, Nj and Dž are folded letter by letter, and must still give the same text as the single
  // Cyrillic letter at the same index.
  const char* latin[] = {"A", "B", "V", "G", "D", "Đ", "E", "Ž", "Z", "I", "J", "K", "L", "Lj", "M",
                         "N", "Nj", "O", "P", "R", "S", "T", "Ć", "U", "F", "H", "C", "Č", "Dž", "Š"};
  // Folding loses distinctions: Ž and Z share "z", and Ć, C and Č share "c". The three arrays are
  // matched by index, so a change to one needs the same change in the others.
  const char* plain[] = {"a", "b", "v", "g", "d", "dj", "e", "z", "z", "i", "j", "k", "l", "lj", "m",
                         "n", "nj", "o", "p", "r", "s", "t", "c", "u", "f", "h", "c", "c", "dz", "s"};
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(fold_for_search(cyrillic[i]), plain[i]) << cyrillic[i];
    EXPECT_EQ(fold_for_search(latin[i]), plain[i]) << latin[i];
    std::string lower_cyrillic;
    // ICU makes the lower-case form, so the Cyrillic table is checked from both cases without a
    // fourth array.
    icu::UnicodeString::fromUTF8(cyrillic[i]).toLower(icu::Locale::getRoot()).toUTF8String(lower_cyrillic);
    EXPECT_EQ(fold_for_search(lower_cyrillic), plain[i]) << lower_cyrillic;
  }
  // Other Cyrillic letters are not replaced.
  EXPECT_EQ(fold_for_search("ЩЫЭЮЯ"), "щыэюя");
}

// The same three steps done the slow way with ICU over the whole text: the
// reference the fast per-character tables must agree with.
std::string reference_fold(const std::string& text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
  // Lower-casing the whole string lets ICU see the neighbours of a capital sigma; U+0130 becomes i
  // and a combining dot, which is dropped with the other marks below.
  s.toLower(icu::Locale::getRoot());
  icu::UnicodeString mapped;
  for (int32_t i = 0; i < s.length();) {
    UChar32 c = s.char32At(i);
    // Advances by one or two UTF-16 units, so a character outside the BMP is not split into its
    // surrogates.
    i += U16_LENGTH(c);
    std::string one;
    icu::UnicodeString(c).toUTF8String(one);
    // Only the table letters change in this step; fold_for_search of a
    // lower-case table letter alone is its Latin text.
    static const std::u32string table = U"ßæøđłœабвгдђежзијклљмнњопрстћуфхцчџш";
    if (table.find(static_cast<char32_t>(c)) != std::u32string::npos) {
      // Borrowed from the function under test, so this comparison checks where table letters are
      // replaced, while their Latin text is pinned by the fixed cases above.
      mapped.append(icu::UnicodeString::fromUTF8(fold_for_search(one)));
    } else {
      mapped.append(c);
    }
  }
  UErrorCode err = U_ZERO_ERROR;
  // Must follow the table step: decomposing first would turn й into и plus a mark, and the table
  // would then make it i.
  icu::UnicodeString nfd = icu::Normalizer2::getNFDInstance(err)->normalize(mapped, err);
  icu::UnicodeString out;
  for (int32_t i = 0; i < nfd.length();) {
    UChar32 c = nfd.char32At(i);
    i += U16_LENGTH(c);
    if ((U_GET_GC_MASK(c) & U_GC_M_MASK) == 0) out.append(c);
  }
  std::string r;
  out.toUTF8String(r);
  return r;
}

TEST(Fold, AgreesWithWholeTextIcuOnRandomTexts) {
  // Mixes letters that interact: sigmas with cased letters and skippable marks or punctuation, и
  // with a separate breve beside the composed Й, and a Hangul syllable. U+10400 and U+1D400 lie
  // beyond the precomputed table and take the per-character path.
  const std::vector<char32_t> pool = {
      U'a', U'Z', U'0', U' ', U'.', U'\'', U'-', U'_', 0x00C0, 0x00DF, 0x00C6, 0x00D8, 0x0110, 0x0141, 0x0152,
      0x0130, 0x0131, 0x03A3, 0x03C3, 0x0391, 0x0386, 0x0345, 0x0301, 0x0308, 0x0306, 0x0418, 0x0419, 0x0401,
      0x0416, 0x0402, 0x040B, 0x040F, 0x0409, 0x1E9E, 0xFB01, 0xAC00, 0x1F88, 0x2126, 0x212B, 0x10400, 0x1D400,
      0x00BD, 0x00B2, 0x20AC, 0x0DDA, 0x1E0A, 0x0323, 0x0F73, 0x2160, 0x24B6, 0xFF21, 0x05D0};
  // A fixed seed gives the same texts in each run, so a failure can be repeated.
  std::mt19937 rng(20261221);
  for (int n = 0; n < 3000; ++n) {
    std::string text;
    // Lengths run from 0 to 11, so the empty text is included.
    int len = static_cast<int>(rng() % 12);
    for (int i = 0; i < len; ++i) base::append_utf8(text, pool[rng() % pool.size()]);
    EXPECT_EQ(fold_for_search(text), reference_fold(text)) << text;
  }
}

// Copies the views into strings and stops at the first empty one, which is how next_word reports
// that no word is left.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (auto w = next_word(text, pos); !w.empty(); w = next_word(text, pos)) out.emplace_back(w);
  return out;
}

TEST(WordSplitting, SeparatorsAndWordCharacters) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"e-mail", {"e", "mail"}},
      {"don't", {"don", "t"}},
      {"don’t", {"don", "t"}},
      {"snake_case", {"snake", "case"}},
      {"½ and ²", {"½", "and", "²"}},
      {"5€", {"5"}},
      {"€", {}},
      {"", {}},
      {"  ,;  ", {}},
      {"ﬁle ١٢٣ Ⅻ", {"ﬁle", "١٢٣", "Ⅻ"}},
      {"čačak,Ђорђе", {"čačak", "Ђорђе"}},
      {"a\u0301b", {"a", "b"}},  // a combining mark alone is not Alphabetic
  };
  for (const auto& c : cases) EXPECT_EQ(words(c.text), c.words) << c.text;
}

TEST(WordSplitting, WordSetIsSortedByBytesAndDistinct) {
  // The order is by UTF-8 bytes, not by alphabet: č starts with 0xC4 and so comes after z, which
  // is 0x7A.
  EXPECT_THAT(word_set("b a č b a z"), ElementsAre("a", "b", "z", "č"));
  EXPECT_THAT(word_set("!!"), IsEmpty());
}

}  // namespace
}  // namespace quen::index
