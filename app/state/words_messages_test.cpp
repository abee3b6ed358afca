// The page shows a failure in the reader's language by its code, from the
// words tables' `messages.*` texts. The English table must hold exactly the
// back end's codes, each with the back end's own template.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/state/failure.h"
#include "core/base/error_messages.h"

namespace quen::state {
namespace {

TEST(WordsMessages, TheEnglishTableHoldsExactlyTheBackEndsTemplates) {
  std::ifstream in(std::string(QUEN_SOURCE_DIR) + "/ui/src/words/en.json", std::ios::binary);
  ASSERT_TRUE(in) << "ui/src/words/en.json cannot be read";
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json table = nlohmann::json::parse(text.str());

  std::map<std::string, std::string> page;
  for (const auto& [id, value] : table.items()) {
    if (id.rfind("messages.", 0) != 0) continue;
    ASSERT_TRUE(value.is_string()) << id;
    page[id.substr(9)] = value.get<std::string>();
  }

  std::map<std::string, std::string> back_end;
  for (const auto& row : base::ERROR_MESSAGES) back_end[std::string(row.code)] = std::string(row.text);
  for (const auto& row : FAILURE_CODES) {
    EXPECT_TRUE(back_end.emplace(std::string(row.code), std::string(row.message)).second)
        << "code in both tables: " << row.code;
  }

  EXPECT_EQ(back_end.size(), 67u);
  EXPECT_EQ(page.size(), 67u);
  for (const auto& [code, templ] : back_end) {
    auto it = page.find(code);
    if (it == page.end()) {
      ADD_FAILURE() << "messages." << code << " is missing from en.json";
      continue;
    }
    EXPECT_EQ(it->second, templ) << code;
  }
  for (const auto& [code, text] : page) EXPECT_TRUE(back_end.count(code)) << "messages." << code << " has no back-end code";
}

}  // namespace
}  // namespace quen::state
