/*
 * Turns C library locale names into BCP 47 tags by cutting each name at its separators and
 * rebuilding it; the list version drops names without a tag and repeated tags.
 */
#include "app/shell/languages.h"

#include <algorithm>

namespace quen::shell {

std::optional<std::string> bcp47_from_locale_name(std::string_view name) {
  std::string_view modifier;
  // The modifier stands last, so it is cut first. In "sr_RS.UTF-8@latin", cutting at the dot first
  // would lose "@latin" together with the codeset.
  if (const std::size_t at = name.find('@'); at != std::string_view::npos) {
    modifier = name.substr(at + 1);
    name = name.substr(0, at);
  }
  if (const std::size_t dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  std::string_view language = name;
  std::string_view territory;
  if (const std::size_t underscore = name.find('_'); underscore != std::string_view::npos) {
    language = name.substr(0, underscore);
    territory = name.substr(underscore + 1);
  }
  // "_RS" has a territory but no language, so it gives no tag.
  if (language.empty()) return std::nullopt;
  std::string tag(language);
  if (modifier == "latin") tag += "-Latn";
  if (!territory.empty()) {
    tag += '-';
    tag += territory;
  }
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

std::vector<std::string> bcp47_languages(std::span<const std::string> names) {
  std::vector<std::string> tags;
  for (const std::string& name : names) {
    std::optional<std::string> tag = bcp47_from_locale_name(name);
    // The first occurrence keeps its place, so the user's order of preference survives.
    if (tag && std::find(tags.begin(), tags.end(), *tag) == tags.end()) tags.push_back(std::move(*tag));
  }
  return tags;
}

}  // namespace quen::shell
