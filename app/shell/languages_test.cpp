/*
 * Checks the conversion name by name in a table, then the order and the removal of repeats on
 * whole lists. The functions are pure, so the cases share no state.
 */
#include "app/shell/languages.h"

#include <gtest/gtest.h>

namespace quen::shell {
namespace {

TEST(Bcp47, OneName) {
  struct Case {
    const char* name;
    const char* tag;  // null: skipped
  };
  // The rows combine codeset, modifier and territory. The last six give no tag: C and POSIX, also
  // with a codeset, and names whose language part is empty.
  const Case cases[] = {
      {"en", "en"},
      {"en_US", "en-US"},
      {"en_US.UTF-8", "en-US"},
      {"pt_BR.utf8", "pt-BR"},
      {"sr_RS@latin", "sr-Latn-RS"},
      {"sr_RS.UTF-8@latin", "sr-Latn-RS"},
      {"sr@latin", "sr-Latn"},
      {"sr_RS", "sr-RS"},
      {"de_DE@euro", "de-DE"},
      {"C", nullptr},
      {"C.UTF-8", nullptr},
      {"POSIX", nullptr},
      {"", nullptr},
      {".UTF-8", nullptr},
      {"_RS", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> tag = bcp47_from_locale_name(c.name);
    if (c.tag) {
      EXPECT_EQ(tag, std::string(c.tag)) << c.name;
    } else {
      EXPECT_EQ(tag, std::nullopt) << c.name;
    }
  }
}

TEST(Bcp47, GlibStyleListKeepsOrderOnceEach) {
  // What GLib lists for LANGUAGE=sr_RS@latin:es with LANG=C.UTF-8.
  const std::vector<std::string> names = {"sr_RS@latin", "sr@latin", "sr_RS", "sr", "es", "C.UTF-8", "C"};
  EXPECT_EQ(bcp47_languages(names), (std::vector<std::string>{"sr-Latn-RS", "sr-Latn", "sr-RS", "sr", "es"}));
  const std::vector<std::string> only_c = {"C.UTF-8", "C"};
  EXPECT_TRUE(bcp47_languages(only_c).empty());
  // Different names can meet in one tag: "en_US.UTF-8" and "en_US" both give "en-US", and only the
  // first is kept.
  const std::vector<std::string> repeated = {"en_US.UTF-8", "en_US", "en.UTF-8", "en"};
  EXPECT_EQ(bcp47_languages(repeated), (std::vector<std::string>{"en-US", "en"}));
}

}  // namespace
}  // namespace quen::shell
