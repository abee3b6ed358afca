/*
 * Splits the embedded word list into views once and picks six words at random, joined by hyphens.
 * pick_password_words draws two bytes at a time and throws away draws that would favour some
 * words. The list must not be empty: a count of 0 makes the limit 0, and the draw loop would not
 * end.
 */
#include "core/setup/password_words.h"

#include <array>
#include <cstdint>

extern const unsigned char quen_word_list[];
extern const std::size_t quen_word_list_size;

namespace quen::setup {

std::string_view word_list_text() { return {reinterpret_cast<const char*>(quen_word_list), quen_word_list_size}; }

const std::vector<std::string_view>& word_list() {
  static const std::vector<std::string_view> words = [] {
    std::vector<std::string_view> out;
    std::string_view text = word_list_text();
    std::size_t start = 0;
    // A final line feed leaves start at text.size(), so no empty word is added.
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      out.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }();
  return words;
}

base::SecureBytes pick_password_words(const base::RandomSource& random) {
  const auto& words = word_list();
  const std::uint32_t count = static_cast<std::uint32_t>(words.size());  // 7,776
  // 8 * 7,776 is the largest multiple within the 65,536 values of a 16-bit draw, so below it each
  // word has exactly eight draws. A list of another size needs another factor.
  const std::uint32_t limit = 8 * count;                                 // 62,208
  base::SecureBytes out;
  out.reserve(64);
  for (int i = 0; i < 6; ++i) {
    std::uint32_t number;
    do {
      std::array<std::uint8_t, 2> draw{};
      random(draw);
      number = static_cast<std::uint32_t>(draw[0]) | (static_cast<std::uint32_t>(draw[1]) << 8);
      base::wipe(draw.data(), draw.size());
    } while (number >= limit);
    if (i > 0) out.push_back('-');
    std::string_view w = words[number % count];
    out.insert(out.end(), w.begin(), w.end());
  }
  return out;
}

}  // namespace quen::setup
