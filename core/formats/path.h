#pragma once
// Vault paths: the relative, "/"-separated texts that address files inside
// the vault, the rules that decide which texts are vault paths, and the
// checked path type. All functions here are pure and thread-safe.
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/vault_error.h"

namespace quen::formats {

// True when `text` is a vault path: not empty, no NUL, ":" or "\" anywhere,
// and every "/"-separated part non-empty and neither "." nor "..". Names
// with spaces, leading dots or three or more dots are accepted. Bytes are
// compared as they are: no case folding, no normalisation, no length limit.
bool is_safe_vault_path(std::string_view text);

// True when `text` has the form of a record (or attachment) id: exactly 26
// characters of the upper-case Crockford base-32 alphabet.
bool is_record_id(std::string_view text);

// True when `text` has the shape records/<area>/<name>.md: three parts, the
// first exactly "records", the last ending in ".md". The area is not
// examined and the text is not checked for safety here.
bool is_record_file_path(std::string_view text);

// An owned path text that is valid UTF-8 and passed is_safe_vault_path. It
// compares, orders (byte by byte) and displays as its text.
class VaultPath {
 public:
  const std::string& text() const { return text_; }
  std::string_view view() const { return text_; }

  bool operator==(const VaultPath&) const = default;
  std::strong_ordering operator<=>(const VaultPath& other) const {
    int c = std::string_view(text_).compare(other.text_);
    return c < 0 ? std::strong_ordering::less
                 : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
  }

 private:
  explicit VaultPath(std::string text) : text_(std::move(text)) {}
  friend base::Result<VaultPath> vault_path(std::string_view text);
  std::string text_;
};

// A VaultPath holding a copy of `text`, or `invalidPath` with `path` = the
// text exactly as given when it is not valid UTF-8 or not a safe vault path.
base::Result<VaultPath> vault_path(std::string_view text);

// The vault path of a tar entry's raw path bytes: they must be valid UTF-8,
// one leading "./" is removed, and the rest must be a safe vault path. None
// when the entry's path is not acceptable.
std::optional<std::string> archive_entry_path(std::string_view entry_path);

}  // namespace quen::formats
