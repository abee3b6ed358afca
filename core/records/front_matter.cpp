#include "core/records/front_matter.h"

#include <optional>

#include "core/base/utf8.h"
#include "core/records/yaml_loader.h"

namespace quen::records {
namespace {

// A YAML text holds only printable characters: tab, line feed, carriage
// return, U+0020 to U+007E, U+0085, U+00A0 to U+D7FF, U+E000 to U+FFFD and
// U+10000 and above (escapes in double quotes can still write any character).
// The event parser does not check this itself and, on a NUL byte, has been
// seen to hand out unread memory as scalar text; such texts never reach it.
std::optional<std::string> refuse_unprintable(std::string_view text) {
  // Most texts are printable ASCII throughout: one pass over the bytes
  // settles them without decoding.
  // The loop has no early exit, so that the compiler can make it wide.
  unsigned other = 0;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    other |= static_cast<unsigned>((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c >= 0x7F);
  }
  if (other == 0) return std::nullopt;
  if (const auto bad = base::first_invalid_utf8(text)) return "invalid UTF-8 at byte " + std::to_string(*bad);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x20 && byte < 0x7F) {  // printable ASCII, the common case, without decoding
      ++pos;
      continue;
    }
    const char32_t cp = base::next_code_point(text, pos);
    const bool printable = cp == '\t' || cp == '\n' || cp == '\r' || (cp >= 0x20 && cp <= 0x7E) || cp == 0x85 ||
                           (cp >= 0xA0 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
    if (printable) continue;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
    return std::string("character ") + code + " is not allowed in YAML (byte " + std::to_string(at) + ")";
  }
  return std::nullopt;
}

}  // namespace

namespace {
// A "%YAML" directive for another version than 1.2 asks for rules this
// loader does not follow; libfyaml's 1.1 mode also reads past the text on
// some line breaks, so such a front matter is refused before parsing.
std::optional<std::string> refuse_other_yaml_version(std::string_view text) {
  // Most texts have no directive at all: one search settles them.
  if (text.find("%YAML") == std::string_view::npos) return std::nullopt;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (line.starts_with("%YAML") && (line.size() == 5 || line[5] == ' ' || line[5] == '\t')) {
      std::string_view rest = line.substr(5);
      std::size_t b = rest.find_first_not_of(" \t");
      std::string_view version = b == std::string_view::npos ? std::string_view() : rest.substr(b);
      version = version.substr(0, version.find_first_of(" \t#"));
      if (version != "1.2") return "YAML version " + std::string(version) + " is not supported (only 1.2)";
    }
    pos = end + 1;
  }
  return std::nullopt;
}
}  // namespace

base::Expected<FieldValue, std::string> load_front_matter(std::string_view text) {
  if (auto refused = refuse_unprintable(text)) return base::fail(std::move(*refused));
  if (auto refused = refuse_other_yaml_version(text)) return base::fail(std::move(*refused));
  return load_yaml_document(text);
}

}  // namespace quen::records
