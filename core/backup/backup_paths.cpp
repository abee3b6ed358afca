/*
 * Works on paths as lists of components, so that trailing separators do not matter and a name that
 * merely starts like another is not taken for it. Only normalize_path asks the file system; the
 * comparisons look at paths as written, so callers that must see through links normalize both
 * sides first.
 */
#include "core/backup/backup_paths.h"

#include <algorithm>
#include <vector>


namespace quen::backup {
namespace {

// The components of a path without empty ones (a trailing separator gives an
// empty last component).
std::vector<Path> components(const Path& path) {
  std::vector<Path> parts;
  for (const Path& part : path) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// "/media/stick/" splits into "/", "media", "stick" and joins to "/media/stick"; the root "/"
// stays as it is.
Path without_trailing_separators(const Path& path) {
  Path out;
  for (const Path& part : components(path)) out /= part;
  return out;
}

}  // namespace

Path backup_root_for(const Path& chosen) {
  // Trimmed first because the filename of a path ending in a separator is empty, and the name
  // would then be added a second time.
  const Path trimmed = without_trailing_separators(chosen);
  if (trimmed.filename() == Path(kBackupRootName)) return trimmed;
  return trimmed / kBackupRootName;
}

Path normalize_path(const Path& path, platform::FileSystem& file_system) {
  if (auto canonical = file_system.weakly_canonical(path)) return without_trailing_separators(*canonical);
  std::error_code ec;
  Path absolute = std::filesystem::absolute(path, ec);
  // Without an absolute form, the path as given is folded instead.
  if (ec) absolute = path;
  return without_trailing_separators(absolute.lexically_normal());
}

bool inside_one_another(const Path& a, const Path& b) {
  // "/a/b" and "/a/bc" differ in their third component and give false, where a plain text prefix
  // would match. An empty path has no components and so gives true with any other.
  const auto left = components(a);
  const auto right = components(b);
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (left[i] != right[i]) return false;
  }
  return true;
}

bool is_within(const Path& path, const Path& folder) {
  const auto inner = components(path);
  const auto outer = components(folder);
  // The size check comes first, since std::equal reads as many components from `inner` as `outer`
  // has.
  return outer.size() <= inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

bool same_folder(const Path& a, const Path& b) { return components(a) == components(b); }

bool is_one_component(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace quen::backup
