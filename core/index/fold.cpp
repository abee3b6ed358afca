#include "core/index/fold.h"

#include "core/base/utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace quen::index {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kCapitalSigma = 0x03A3;

// Decodes one scalar value at text[pos] and advances pos. A malformed
// sequence gives U+FFFD and advances one byte, so a damaged text still
// folds to something sensible instead of reading past its end.
char32_t decode(std::string_view text, std::size_t& pos) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  unsigned char b0 = s[pos];
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  auto cont = [&](std::size_t i) { return i < n && (s[i] & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(pos + 1)) {
    char32_t cp = ((b0 & 0x1Fu) << 6) | (s[pos + 1] & 0x3Fu);
    pos += 2;
    return cp;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && cont(pos + 1) && cont(pos + 2)) {
    char32_t cp = ((b0 & 0x0Fu) << 12) | ((s[pos + 1] & 0x3Fu) << 6) | (s[pos + 2] & 0x3Fu);
    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
      pos += 3;
      return cp;
    }
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && cont(pos + 1) && cont(pos + 2) && cont(pos + 3)) {
    char32_t cp = ((b0 & 0x07u) << 18) | ((s[pos + 1] & 0x3Fu) << 12) | ((s[pos + 2] & 0x3Fu) << 6) |
                  (s[pos + 3] & 0x3Fu);
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      pos += 4;
      return cp;
    }
  }
  ++pos;
  return kReplacement;
}

// The scalar value ending just before byte `end` (a valid boundary); moves
// `end` to its first byte.
char32_t decode_before(std::string_view text, std::size_t& end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::size_t p = start;
  char32_t cp = decode(text, p);
  if (p != end) {  // not a whole sequence: treat the last byte alone
    start = end - 1;
    cp = kReplacement;
  }
  end = start;
  return cp;
}

// The letter table applied after lower-casing; nullptr for letters that stay.
const char* latin_for(char32_t cp) {
  switch (cp) {
    case 0x00DF: return "ss";
    case 0x00E6: return "ae";
    case 0x00F8: return "o";
    case 0x0111: return "dj";
    case 0x0142: return "l";
    case 0x0153: return "oe";
    case 0x0430: return "a";
    case 0x0431: return "b";
    case 0x0432: return "v";
    case 0x0433: return "g";
    case 0x0434: return "d";
    case 0x0452: return "dj";
    case 0x0435: return "e";
    case 0x0436: return "z";
    case 0x0437: return "z";
    case 0x0438: return "i";
    case 0x0458: return "j";
    case 0x043A: return "k";
    case 0x043B: return "l";
    case 0x0459: return "lj";
    case 0x043C: return "m";
    case 0x043D: return "n";
    case 0x045A: return "nj";
    case 0x043E: return "o";
    case 0x043F: return "p";
    case 0x0440: return "r";
    case 0x0441: return "s";
    case 0x0442: return "t";
    case 0x045B: return "c";
    case 0x0443: return "u";
    case 0x0444: return "f";
    case 0x0445: return "h";
    case 0x0446: return "c";
    case 0x0447: return "c";
    case 0x045F: return "dz";
    case 0x0448: return "s";
    default: return nullptr;
  }
}

bool is_mark(char32_t cp) { return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & U_GC_M_MASK) != 0; }

const icu::Normalizer2& nfd() {
  static const icu::Normalizer2* instance = [] {
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(err);
    if (U_FAILURE(err) || n == nullptr) std::abort();
    return n;
  }();
  return *instance;
}

// Steps 2 and 3 for one already lower-cased scalar value.
void append_mapped_decomposed(char32_t cp, std::string& out) {
  if (const char* latin = latin_for(cp)) {
    out += latin;
    return;
  }
  icu::UnicodeString decomposition;
  if (cp >= 0xC0 && nfd().getDecomposition(static_cast<UChar32>(cp), decomposition)) {
    // No character with a non-zero combining class is outside the mark
    // categories, so dropping the marks makes canonical reordering moot and
    // per-character decomposition equals decomposing the whole text.
    for (int32_t i = 0; i < decomposition.length();) {
      UChar32 c = decomposition.char32At(i);
      i += U16_LENGTH(c);
      if (!is_mark(static_cast<char32_t>(c))) base::append_utf8(out, static_cast<char32_t>(c));
    }
    return;
  }
  if (!is_mark(cp)) base::append_utf8(out, cp);
}

// All three steps for one scalar value outside any context (everything
// except capital sigma, whose lower case depends on its neighbours).
void append_fold_of(char32_t cp, std::string& out) {
  if (cp == 0x0130) {  // full lower case: i followed by a combining dot, dropped as a mark
    append_mapped_decomposed(U'i', out);
    append_mapped_decomposed(0x0307, out);
    return;
  }
  append_mapped_decomposed(static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))), out);
}

// The folded form of every BMP scalar value, computed once: offsets into one
// byte pool. Capital sigma is marked and resolved in context.
struct BmpTable {
  std::array<std::uint32_t, 0x10001> start{};
  std::string pool;
  std::array<std::uint64_t, 0x10000 / 64> word{};  // word-character bits
};

const BmpTable& bmp_table() {
  static const std::unique_ptr<BmpTable> table = [] {
    auto t = std::make_unique<BmpTable>();
    t->pool.reserve(0x10000 * 2);
    for (char32_t cp = 0; cp < 0x10000; ++cp) {
      t->start[cp] = static_cast<std::uint32_t>(t->pool.size());
      if (cp >= 0xD800 && cp <= 0xDFFF) {
        base::append_utf8(t->pool, kReplacement);
      } else if (cp < 0x80) {
        t->pool.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
      } else if (cp != kCapitalSigma) {
        append_fold_of(cp, t->pool);
      }
      bool w;
      if (cp < 0x80) {
        w = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
      } else {
        auto c = static_cast<UChar32>(cp);
        w = u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
      }
      if (w) t->word[cp / 64] |= std::uint64_t{1} << (cp % 64);
    }
    t->start[0x10000] = static_cast<std::uint32_t>(t->pool.size());
    return t;
  }();
  return *table;
}

// Unicode Final_Sigma: a cased letter before (case-ignorable ones skipped)
// and none after (likewise). Case-ignorable is tested first, as a letter can
// be both.
bool is_final_sigma(std::string_view text, std::size_t sigma_begin, std::size_t sigma_end) {
  auto classify = [](char32_t c) {
    auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_CASE_IGNORABLE)) return 0;
    return u_hasBinaryProperty(u, UCHAR_CASED) ? 1 : 2;
  };
  bool cased_before = false;
  for (std::size_t p = sigma_begin; p > 0;) {
    int k = classify(decode_before(text, p));
    if (k == 0) continue;
    cased_before = k == 1;
    break;
  }
  if (!cased_before) return false;
  for (std::size_t p = sigma_end; p < text.size();) {
    int k = classify(decode(text, p));
    if (k == 0) continue;
    return k != 1;
  }
  return true;
}

constexpr std::array<std::uint8_t, 256> kAsciiFold = [] {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(i >= 'A' && i <= 'Z' ? i + 32 : i);
  return t;
}();

// Lower-cases eight ASCII bytes at once: each byte below 0x80 gains 0x20
// exactly when it lies in 'A'..'Z'.
constexpr std::uint64_t lower_ascii8(std::uint64_t x) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  const std::uint64_t at_least_a = x + ones * (0x80 - 'A');     // high bit set when byte >= 'A'
  const std::uint64_t above_z = x + ones * (0x80 - 'Z' - 1);    // high bit set when byte > 'Z'
  const std::uint64_t upper = at_least_a & ~above_z & (ones * 0x80);
  return x | (upper >> 2);
}

static_assert(lower_ascii8(0x4041425A5B617A7FULL) == 0x4061627A5B617A7FULL);

}  // namespace

void append_folded(std::string_view text, std::string& out) {
  const BmpTable* table = nullptr;
  out.reserve(out.size() + text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A run of ASCII folds eight bytes at a time, then byte by byte.
    std::size_t run = pos;
    while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) ++run;
    if (run > pos) {
      std::size_t at = out.size();
      out.resize(at + (run - pos));
      char* dest = out.data() + at;
      std::size_t i = pos;
      for (; run - i >= 8; i += 8, dest += 8) {
        std::uint64_t x;
        std::memcpy(&x, text.data() + i, 8);
        x = lower_ascii8(x);
        std::memcpy(dest, &x, 8);
      }
      for (; i < run; ++i) *dest++ = static_cast<char>(kAsciiFold[static_cast<unsigned char>(text[i])]);
      pos = run;
      continue;
    }
    if (table == nullptr) table = &bmp_table();
    std::size_t begin = pos;
    char32_t cp = decode(text, pos);
    if (cp == kCapitalSigma) {
      base::append_utf8(out, is_final_sigma(text, begin, pos) ? 0x03C2 : 0x03C3);
    } else if (cp < 0x10000) {
      const std::uint32_t from = table->start[cp];
      out.append(table->pool.data() + from, table->start[cp + 1] - from);
    } else {
      append_fold_of(cp, out);
    }
  }
}

std::string fold_for_search(std::string_view text) {
  std::string out;
  append_folded(text, out);
  return out;
}

namespace {
constexpr std::array<bool, 128> kAsciiWord = [] {
  std::array<bool, 128> t{};
  for (int i = 0; i < 128; ++i)
    t[i] = (i >= 'a' && i <= 'z') || (i >= 'A' && i <= 'Z') || (i >= '0' && i <= '9');
  return t;
}();
}  // namespace

bool is_word_char(char32_t cp) {
  if (cp < 0x80) return kAsciiWord[cp];
  if (cp < 0x10000) return (bmp_table().word[cp / 64] >> (cp % 64)) & 1u;
  if (cp > 0x10FFFF) return false;
  auto c = static_cast<UChar32>(cp);
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

std::string_view next_word(std::string_view text, std::size_t& pos) {
  // Skip separators.
  std::size_t begin = text.size();
  while (pos < text.size()) {
    auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      if (kAsciiWord[b]) {
        begin = pos;
        break;
      }
      ++pos;
      continue;
    }
    std::size_t here = pos;
    if (is_word_char(decode(text, pos))) {
      begin = here;
      pos = here;
      break;
    }
  }
  if (begin == text.size()) {
    pos = text.size();
    return {};
  }
  while (pos < text.size()) {
    auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      if (!kAsciiWord[b]) break;
      ++pos;
      continue;
    }
    std::size_t here = pos;
    if (!is_word_char(decode(text, pos))) {
      pos = here;
      break;
    }
  }
  return text.substr(begin, pos - begin);
}

std::vector<std::string> word_set(std::string_view text) {
  std::vector<std::string_view> views;
  std::size_t pos = 0;
  for (std::string_view w = next_word(text, pos); !w.empty(); w = next_word(text, pos)) views.push_back(w);
  std::sort(views.begin(), views.end());
  views.erase(std::unique(views.begin(), views.end()), views.end());
  return {views.begin(), views.end()};
}

}  // namespace quen::index
