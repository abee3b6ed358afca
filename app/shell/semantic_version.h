#pragma once
// A semantic version (MAJOR.MINOR.PATCH with optional pre-release and build
// parts), parsed strictly: no leading zeros in numbers, no empty identifiers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quen::shell {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // without the "-"; empty when absent
  std::string build;        // without the "+"; empty when absent

  bool operator==(const SemanticVersion&) const = default;
};

// Nothing when the text is not a semantic version.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace quen::shell
