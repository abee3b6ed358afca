/*
 * Builds the READ-ME-FIRST page from texts embedded in the program and recognises a page by
 * building it again. The Serbian Latin page has no text of its own: it is converted from the
 * Cyrillic one, so a change there changes both. Detection compares whole pages byte for byte, so
 * after a change to an embedded text, the rule or the conversion, pages written earlier no longer
 * match.
 */
#include "core/setup/read_me.h"

#include <unicode/uchar.h>

#include <vector>

#include "core/base/text.h"
#include "core/base/utf8.h"

extern const unsigned char quen_read_me_en[];
extern const std::size_t quen_read_me_en_size;
extern const unsigned char quen_read_me_es[];
extern const std::size_t quen_read_me_es_size;
extern const unsigned char quen_read_me_pt_br[];
extern const std::size_t quen_read_me_pt_br_size;
extern const unsigned char quen_read_me_sr_cyrl[];
extern const std::size_t quen_read_me_sr_cyrl_size;

namespace quen::setup {

namespace {
std::string_view view(const unsigned char* p, std::size_t n) { return {reinterpret_cast<const char*>(p), n}; }

// Latin text of the lower-case Cyrillic letters U+0430..U+045F; empty: none.
const char* latin_of(char32_t lower) {
  // Indexed by the distance from U+0430: U+0459 is entry 41, "lj". Empty entries hold the places
  // of the others and must stay.
  static const char* const table[48] = {
      "a", "b", "v", "g", "d", "e", "\xC5\xBE" /* ž */, "z", "i", "", "k", "l", "m", "n", "o", "p",
      "r", "s", "t", "u", "f", "h", "c", "\xC4\x8D" /* č */, "\xC5\xA1" /* š */, "", "", "", "", "", "", "",
      "", "", "\xC4\x91" /* đ */, "", "", "", "", "", "j", "lj", "nj", "\xC4\x87" /* ć */, "", "", "", "d\xC5\xBE" /* dž */,
  };
  if (lower < 0x430 || lower > 0x45F) return "";
  return table[lower - 0x430];
}

bool is_letter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)) != 0; }
bool is_upper(char32_t c) {
  return is_letter(c) && static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))) != c;
}

// Upper-cases the Latin letters this table produces (ASCII and č ć ž š đ).
std::string upper_latin(std::string_view s) {
  std::string out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    char32_t c = base::next_code_point(s, pos);
    base::append_utf8(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))));
  }
  return out;
}
}  // namespace

std::string cyrillic_to_latin(std::string_view text) {
  std::vector<char32_t> cps;
  for (std::size_t pos = 0; pos < text.size();) cps.push_back(base::next_code_point(text, pos));
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    auto lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    std::string_view latin = latin_of(lower);
    if (latin.empty()) {
      // Not in the table, such as spaces, Latin text and й: copied unchanged, in its own case.
      base::append_utf8(out, c);
      continue;
    }
    if (lower == c) {
      out.append(latin);
      continue;
    }
    // Upper case: the first letter always upper; the rest of a digraph by context.
    std::size_t first_len = 1;
    while (first_len < latin.size() && (static_cast<unsigned char>(latin[first_len]) & 0xC0) == 0x80) ++first_len;
    // first_len counts bytes and takes in UTF-8 continuation bytes: Џ gives "dž", split into "d"
    // and "ž", while Ш gives "š", two bytes with no rest.
    out += upper_latin(latin.substr(0, first_len));
    std::string_view rest = latin.substr(first_len);
    if (rest.empty()) continue;
    bool upper_rest;
    // The next letter decides: Љ before у gives Lj, before У it gives LJ.
    if (i + 1 < cps.size() && is_letter(cps[i + 1])) {
      upper_rest = is_upper(cps[i + 1]);
    } else {
      // With no letter after it, the one before decides: "ОЊ." gives "ONJ.", and a lone Њ gives
      // Nj.
      upper_rest = i > 0 && is_upper(cps[i - 1]);
    }
    out += upper_rest ? upper_latin(rest) : std::string(rest);
  }
  return out;
}

std::string_view english_read_me() { return view(quen_read_me_en, quen_read_me_en_size); }

namespace {
std::string translated_page(std::string_view own) {
  // Trimmed first, so the gap before the rule is the same however the embedded text ends.
  std::string page(base::trim_white_space_end(own));
  page += "\n\n";
  page.append(72, '=');
  page += "\n\n";
  page += english_read_me();
  return page;
}
}  // namespace

std::string read_me_text(std::string_view tag) {
  if (tag == "es") return translated_page(view(quen_read_me_es, quen_read_me_es_size));
  if (tag == "pt-BR") return translated_page(view(quen_read_me_pt_br, quen_read_me_pt_br_size));
  if (tag == "sr-Cyrl") return translated_page(view(quen_read_me_sr_cyrl, quen_read_me_sr_cyrl_size));
  // The converted string is a temporary; it lives until translated_page has copied it.
  if (tag == "sr-Latn") return translated_page(cyrillic_to_latin(view(quen_read_me_sr_cyrl, quen_read_me_sr_cyrl_size)));
  return std::string(english_read_me());
}

std::optional<std::string> detect_read_me_language(std::string_view bytes) {
  if (bytes == english_read_me()) return "en";
  // Builds up to four whole pages per call. One differing byte, such as a changed line ending, is
  // enough to give none.
  for (const char* tag : {"sr-Cyrl", "es", "pt-BR", "sr-Latn"}) {
    if (read_me_text(tag) == bytes) return std::string(tag);
  }
  return std::nullopt;
}

}  // namespace quen::setup
