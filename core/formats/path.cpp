/*
 * Scans bytes to decide whether a text may name a file in the vault, and makes the checked forms
 * from it. Both vault_path and archive_entry_path test for UTF-8 before is_safe_vault_path; the
 * first answers a refusal with an error holding the text, the second with none. The two record
 * checks judge form alone and call neither.
 */
#include "core/formats/path.h"

#include "core/base/utf8.h"

namespace quen::formats {

bool is_safe_vault_path(std::string_view text) {
  if (text.empty()) return false;
  // The explicit length 3 keeps the NUL in the set; a view made from the bare literal would end
  // before it.
  if (text.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = text.find('/', start);
    std::string_view part = text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // A leading, trailing or doubled slash arrives here as an empty part: "app/" gives "app", then
    // "".
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool is_record_id(std::string_view text) {
  if (text.size() != 26) return false;
  for (char c : text) {
    bool digit = c >= '0' && c <= '9';
    bool letter = c >= 'A' && c <= 'Z' && c != 'I' && c != 'L' && c != 'O' && c != 'U';
    if (!digit && !letter) return false;
  }
  return true;
}

bool is_record_file_path(std::string_view text) {
  std::size_t first = text.find('/');
  if (first == std::string_view::npos) return false;
  std::size_t second = text.find('/', first + 1);
  if (second == std::string_view::npos) return false;
  if (text.find('/', second + 1) != std::string_view::npos) return false;
  if (text.substr(0, first) != "records") return false;
  return text.substr(second + 1).ends_with(".md");
}

base::Result<VaultPath> vault_path(std::string_view text) {
  if (!base::is_valid_utf8(text) || !is_safe_vault_path(text)) return base::fail(base::invalid_path_error(text));
  return VaultPath(std::string(text));
}

std::optional<std::string> archive_entry_path(std::string_view entry_path) {
  if (!base::is_valid_utf8(entry_path)) return std::nullopt;
  if (entry_path.starts_with("./")) entry_path.remove_prefix(2);
  if (!is_safe_vault_path(entry_path)) return std::nullopt;
  return std::string(entry_path);
}

}  // namespace quen::formats
