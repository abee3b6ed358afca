#pragma once
// Text folding and word splitting shared by indexing and search.
//
// fold_for_search: full lower-case mapping (root locale, final sigma in
// context, U+0130 -> i + U+0307), then the Latin and Serbian letter table
// (ß -> ss, đ/ђ -> dj, Cyrillic of the Serbian alphabet -> Latin, ...), then
// canonical decomposition with every mark (Mn, Mc, Me) dropped. Ligatures
// such as ﬁ stay (no compatibility decomposition, no case folding).
//
// A word character is an ASCII letter or digit, or a character with the
// Alphabetic property, or one of the Number categories (Nd, Nl, No). Words
// are the maximal runs of word characters.
//
// All functions take valid UTF-8 and are thread-safe (their tables are built
// once, on first use).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quen::index {

std::string fold_for_search(std::string_view text);
// Appends the folded text to `out` (the allocation-free form for hot loops).
void append_folded(std::string_view text, std::string& out);

bool is_word_char(char32_t cp);

// The word splitter: from byte offset `pos`, skips separators and returns the
// next maximal run of word characters, leaving `pos` after it. An empty view
// means there is no further word.
std::string_view next_word(std::string_view text, std::size_t& pos);

// The distinct words of a (folded) text, ordered by bytes.
std::vector<std::string> word_set(std::string_view text);

}  // namespace quen::index
