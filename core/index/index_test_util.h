#pragma once
// Comparison of two indexes for the tests: entries in order with their
// records and word sets, and the vocabulary with its counts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/index/index.h"

namespace quen::index {

inline std::vector<std::string> order_of(const Index& index) {
  std::vector<std::string> out;
  for (const auto& e : index.entries()) out.push_back(e.title_or_id() + "|" + e.record.source);
  return out;
}

inline void expect_same_index(const Index& a, const Index& b) {
  ASSERT_EQ(order_of(a), order_of(b));
  for (std::size_t i = 0; i < a.entries().size(); ++i) {
    const auto& x = a.entries()[i];
    const auto& y = b.entries()[i];
    EXPECT_EQ(x.record.id, y.record.id);
    EXPECT_EQ(x.record.meta, y.record.meta);
    EXPECT_EQ(x.record.body, y.record.body);
    EXPECT_EQ(x.record.sha256, y.record.sha256);
    EXPECT_EQ(x.record.problems, y.record.problems);
    EXPECT_EQ(x.title_words.to_vector(), y.title_words.to_vector());
    EXPECT_EQ(x.other_words.to_vector(), y.other_words.to_vector());
    EXPECT_EQ(x.body_words.to_vector(), y.body_words.to_vector());
  }
  EXPECT_EQ(a.vocabulary(), b.vocabulary());
}

}  // namespace quen::index
