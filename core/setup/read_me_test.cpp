/*
 * Checks the pages as a reader gets them: the English text, the layout of the translations, the
 * commands that have to survive translation, and the round trip from tag to page and back. The
 * English text is the yardstick for the rest, so its own test pins its size, start, end and some
 * key lines. The Cyrillic conversion is also run by itself, including the two-letter capitals that
 * depend on their neighbours.
 */
#include "core/setup/read_me.h"

#include <gtest/gtest.h>

#include "core/base/sha256.h"

namespace quen::setup {
namespace {

// The separator as read_me_text writes it, blank lines included; finding it splits a page into its
// own text and the English.
const std::string kRule = "\n\n" + std::string(72, '=') + "\n\n";

TEST(ReadMe, EnglishTextIsExact) {
  std::string_view en = english_read_me();
  EXPECT_EQ(en.size(), 4579u);
  EXPECT_EQ(en.substr(0, 12), "START HERE\n\n");
  EXPECT_EQ(en.back(), '\n');
  EXPECT_NE(en.find("https://age-encryption.org. To get age"), std::string_view::npos);
  EXPECT_NE(en.find("winget install --id FiloSottile.age    then open a new terminal"), std::string_view::npos);
  EXPECT_NE(en.find("https://dl.filippo.io/age/latest?for=darwin/arm64\n"), std::string_view::npos);
  EXPECT_EQ(read_me_text("en"), en);
}

TEST(ReadMe, TranslatedPagesCarryTheEnglishAfterARule) {
  struct Case {
    std::string tag;
    std::string first_heading;
    std::string closing;
  };
  const std::vector<Case> cases = {
      {"es", "EMPIECE AQUÍ", "El mismo texto sigue en inglés."},
      {"pt-BR", "COMECE AQUI", "O mesmo texto segue em inglês."},
      {"sr-Cyrl", "ПОЧНИТЕ ОВДЕ", "Исти текст следи на енглеском."},
      {"sr-Latn", "POČNITE OVDE", "Isti tekst sledi na engleskom."},
  };
  for (const auto& c : cases) {
    std::string page = read_me_text(c.tag);
    // rfind at position 0 is a starts-with check: the heading must open the page and be followed
    // by a blank line.
    EXPECT_EQ(page.rfind(c.first_heading + "\n\n", 0), 0u) << c.tag;
    std::size_t rule = page.find(kRule);
    ASSERT_NE(rule, std::string::npos) << c.tag;
    EXPECT_EQ(page.find(std::string(72, '=')), page.rfind(std::string(72, '=')));  // exactly one rule
    // The bytes right before the rule must be the closing sentence, which also shows that the
    // white space at the end was trimmed.
    EXPECT_EQ(page.substr(rule - c.closing.size(), c.closing.size()), c.closing) << c.tag;
    EXPECT_EQ(page.substr(rule + kRule.size()), english_read_me()) << c.tag;
  }
}

TEST(ReadMe, TranslationsKeepEveryCommandAndFileName) {
  // A reader of any language types the same commands: each English command
  // line and file name must stand unchanged in every translation.
  const std::vector<std::string> commands = {
      "    mkdir vault",
      "    age -d -i paper-code.txt -o vault.tar vault.tar.age",
      "    tar -xf vault.tar -C vault",
      "    age -d -i paper-code.txt -o file.tar files/NAME.tar.age",
      "    tar -xf file.tar -C vault",
      "    findstr /s /b \"due:\" *.md",
      "    grep -r '^due:' --include='*.md' .",
      "    findstr /s /b /c:\"do_not_touch: true\" *.md",
      "    grep -r '^do_not_touch: true' --include='*.md' .",
      "    findstr /s /b \"title:\" vault\\records\\wishes\\*.md",
      "    grep -r '^title:' vault/records/wishes",
      "    age -d -i paper-code.txt -o file.tar ../files/NAME.tar.age",
      "     Linux:    sudo apt install age",
      "winget install --id FiloSottile.age",
      "https://age-encryption.org",
      "https://dl.filippo.io/age/latest?for=darwin/arm64",
      "age -d unlock.age",
      "AGE-SECRET-KEY-1",
      "backup.json             ",
      "vault.tar.age.bak       ",
      "unlock.age              ",
      "quenmarrow.lock         ",
      "paper-code.txt",
      "last_verified",
      "superseded_by",
      "do_not_touch_note",
      "-incomplete",
  };
  for (const char* tag : {"es", "pt-BR", "sr-Cyrl", "sr-Latn"}) {
    std::string page = read_me_text(tag);
    // The English half is cut off, because a command found there would hide its loss from the
    // translation.
    std::string own = page.substr(0, page.find(kRule));
    for (const auto& c : commands) EXPECT_NE(own.find(c), std::string::npos) << tag << ": " << c;
    // Same number of command lines (indented by exactly four spaces) as the English text.
    auto count_indented = [](std::string_view t) {
      std::size_t n = 0, pos = 0;
      while ((pos = t.find("\n    ", pos)) != std::string_view::npos) {
        // The pattern is five characters long, so pos + 5 is the first character after the indent.
        // A space there means a deeper indent, as in the five-space "Linux:" line, and is not
        // counted. The bound covers a match at the very end of the text.
        n += pos + 5 < t.size() && t[pos + 5] != ' ';
        ++pos;
      }
      return n;
    };
    EXPECT_EQ(count_indented(own), count_indented(english_read_me())) << tag;
  }
}

TEST(ReadMe, OtherTagsGiveEnglish) {
  // Tags are matched exactly: another case, a bare "sr", a region form or an empty tag falls
  // through to English.
  for (const char* tag : {"de", "ES", "pt-br", "sr", "", "en-GB"}) EXPECT_EQ(read_me_text(tag), english_read_me()) << tag;
}

TEST(ReadMe, DetectRoundTripsEveryLanguageAndRefusesEdits) {
  for (const char* tag : {"en", "es", "pt-BR", "sr-Cyrl", "sr-Latn"}) {
    std::string page = read_me_text(tag);
    EXPECT_EQ(detect_read_me_language(page), std::optional<std::string>(tag));
    std::string edited = page;
    // One flipped bit keeps the length the same, so the edit has to be noticed in the content.
    edited[edited.size() / 2] ^= 0x01;
    EXPECT_EQ(detect_read_me_language(edited), std::nullopt) << tag;
  }
  // Every page holds the English text, so empty input equals none of them.
  EXPECT_EQ(detect_read_me_language(""), std::nullopt);
}

TEST(ReadMe, LatinPageHasNoLetterOfTheTable) {
  std::string page = read_me_text("sr-Latn");
  // unsigned char matters here: in a signed char the byte 0xD0 is negative and would not equal the
  // constant.
  for (unsigned char c : page) {
    // Every Cyrillic letter of U+0400..U+045F starts with 0xD0 or 0xD1.
    ASSERT_NE(c, 0xD0);
    // The marked Latin letters č ć ž š đ start with 0xC4 or 0xC5, so they pass.
    ASSERT_NE(c, 0xD1);
  }
  EXPECT_NE(page.find("Quenmarrow"), std::string::npos);
}

TEST(CyrillicToLatin, Cases) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"Љубав", "Ljubav"},
      {"ЉУБАВ", "LJUBAV"},
      {"ШТА ЈЕ ОВО", "ŠTA JE OVO"},
      {"Њ", "Nj"},                 // alone, nothing around it
      {"ЊА", "NJA"},               // next letter upper
      {"Џеп", "Džep"},             // next letter lower
      {"ОЊ.", "ONJ."},             // last before punctuation, previous upper
      {"оЊ", "oNj"},               // last, previous lower
      {"ђак ћерка чичак шума жена", "đak ćerka čičak šuma žena"},
      {"Quenmarrow 2026 -x", "Quenmarrow 2026 -x"},
      {"йъыьэюяё", "йъыьэюяё"},   // unlisted letters stay
  };
  for (const auto& c : cases) EXPECT_EQ(cyrillic_to_latin(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quen::setup
