#pragma once
// The READ-ME-FIRST page: its texts in five languages, writing it, and
// recognising the language of a page already in a folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quen::setup {

// The page for a language tag: "en" (and any unknown tag, or a known one in
// another case or form) gives the English text alone; "es", "pt-BR",
// "sr-Cyrl" and "sr-Latn" give their text, a rule of 72 "=", then the English.
std::string read_me_text(std::string_view tag);

// The tag whose page equals the bytes exactly; none for an edited page.
std::optional<std::string> detect_read_me_language(std::string_view bytes);

// Serbian Cyrillic to Latin, letter for letter (Љ -> Lj or LJ by context).
std::string cyrillic_to_latin(std::string_view text);

// The English text (4,579 bytes).
std::string_view english_read_me();

}  // namespace quen::setup
