#pragma once
// The user's preferred languages as the web view takes them: the locale
// names of the C library (language[_TERRITORY][.codeset][@modifier], as
// GLib lists them) written as BCP 47 tags.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quen::shell {

// One locale name as a tag: the codeset dropped, '_' as '-', `@latin` as the
// script subtag Latn after the language (sr_RS@latin: sr-Latn-RS), other
// modifiers dropped. Nothing for C and POSIX (with any codeset) and for an
// empty name.
std::optional<std::string> bcp47_from_locale_name(std::string_view name);

// Every name converted, in order, each tag once.
std::vector<std::string> bcp47_languages(std::span<const std::string> names);

}  // namespace quen::shell
