/*
 * Pins the embedded list by size, hash and end words, then checks the picking with scripted draws
 * and with the system's random source.
 */
#include "core/setup/password_words.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/base/sha256.h"

namespace quen::setup {
namespace {

TEST(WordList, IsTheExactList) {
  EXPECT_EQ(word_list_text().size(), 62144u);
  EXPECT_EQ(base::sha256_hex(word_list_text()), "6d557f0693958fb5e650b68b5bee585eb82cf4da32965505c789e924743bc522");
  ASSERT_EQ(word_list().size(), 7776u);
  EXPECT_EQ(word_list().front(), "abacus");
  EXPECT_EQ(word_list().back(), "zoom");
}

// A random source that hands out fixed 16-bit little-endian numbers.
base::RandomSource draws(std::deque<std::uint16_t> numbers) {
  // Held by shared_ptr so that copies of the returned function take their numbers from one queue.
  auto shared = std::make_shared<std::deque<std::uint16_t>>(std::move(numbers));
  return [shared](std::span<std::uint8_t> out) {
    ASSERT_EQ(out.size(), 2u);
    ASSERT_FALSE(shared->empty());
    std::uint16_t n = shared->front();
    shared->pop_front();
    out[0] = static_cast<std::uint8_t>(n & 0xFF);
    out[1] = static_cast<std::uint8_t>(n >> 8);
  };
}

TEST(PasswordWords, RejectsDrawsAtOrAbove62208) {
  // 62208 and 65535 are thrown away; 62207 = 7 * 7776 + 7775 is the last word.
  auto pw = pick_password_words(draws({62208, 0, 65535, 1, 62207, 7776, 7777, 2}));
  // Eight draws give six words: 0 and 7776 both map to index 0, 1 and 7777 to index 1, 62207 to
  // index 7775 and 2 to index 2.
  EXPECT_EQ(base::as_text(pw), "abacus-abdomen-zoom-abacus-abdomen-abdominal");
}

TEST(PasswordWords, SixWordsAtLeastTwelveCharacters) {
  for (int i = 0; i < 50; ++i) {
    auto pw = pick_password_words();
    std::string_view text = base::as_text(pw);
    EXPECT_GE(text.size(), 12u);
    std::size_t hyphens = 0;
    for (char c : text) hyphens += c == '-';
    // At least five, not exactly five, because a word of the list may hold a hyphen itself.
    EXPECT_GE(hyphens, 5u);
  }
}

}  // namespace
}  // namespace quen::setup
