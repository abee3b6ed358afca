/*
 * Recognises a backup set by its manifest alone: folder_is_backup looks for the file, while
 * read_backup_set also parses and checks it and fills a FoundBackup. find_backup_sets tries the
 * chosen folder itself first, then picks one folder to list, passes its entries through both and
 * sorts what is left. A set that does not read is dropped silently; only a failed listing becomes
 * an error.
 */
#include "core/backup/found_backup.h"

#include <algorithm>

#include "core/backup/backup_paths.h"
#include "core/backup/manifest.h"
#include "core/base/utf8.h"
#include "core/base/utf8_lossy.h"
#include "platform/file_system.h"

namespace quen::backup {
namespace {

namespace fs = std::filesystem;

}  // namespace

// "/a/b/" has an empty last component, so the loop steps to its parent, "/a/b", and stops. A bare
// "/" has no relative part and stays as it is; it is its own parent, so without that test the loop
// would not end.
fs::path without_trailing_separators(const fs::path& path) {
  fs::path out = path;
  while (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
  return out;
}

bool folder_is_backup(const fs::path& folder, platform::FileSystem& file_system) {
  return file_system.is_file(folder / kManifestName);
}

std::optional<FoundBackup> read_backup_set(const fs::path& set_folder, platform::FileSystem& file_system) {
  const fs::path folder = without_trailing_separators(set_folder);
  auto bytes = file_system.read(folder / kManifestName);
  if (!bytes) return std::nullopt;
  auto manifest = read_manifest(*bytes);
  if (!manifest) return std::nullopt;
  FoundBackup found;
  found.folder = folder.string();
  // filename() is empty for a path that ends in a separator, hence the trimming above.
  found.name = base::utf8_lossy(folder.filename().string());
  found.made = manifest->made;
  found.has_password = std::any_of(manifest->files.begin(), manifest->files.end(),
                                   [](const CopiedFile& f) { return f.name == "unlock.age"; });
  return found;
}

// Text order is time order for stamps of one fixed form: "2026-02-02T08:00:00Z" is greater than
// "2026-02-01T08:00:00Z".
void sort_backup_sets(std::vector<FoundBackup>& sets) {
  std::stable_sort(sets.begin(), sets.end(),
                   [](const FoundBackup& a, const FoundBackup& b) { return a.made > b.made; });
}

base::Result<std::vector<FoundBackup>> find_backup_sets(const fs::path& chosen, platform::FileSystem& file_system) {
  const fs::path folder = without_trailing_separators(chosen);
  if (folder_is_backup(folder, file_system)) {
    std::vector<FoundBackup> one;
    if (auto found = read_backup_set(folder, file_system)) one.push_back(std::move(*found));
    return one;
  }
  const fs::path search = file_system.is_folder(folder / kBackupRootName) ? folder / kBackupRootName : folder;
  auto entries = file_system.list_entries(search);
  if (!entries) return base::fail(base::io_error("the chosen folder", entries.error()));
  std::vector<FoundBackup> found;
  for (const platform::FolderEntry& entry : *entries) {
    // Paths travel to the page as JSON text: a name that is not UTF-8 could
    // not be written there, nor chosen back.
    if (!base::is_valid_utf8(entry.name)) continue;
    // These endings count only while listing; a folder chosen directly has already returned above,
    // whatever its name.
    if (entry.name.ends_with("-incomplete") || entry.name.ends_with(".partial")) continue;
    const fs::path set = search / entry.name;
    if (!folder_is_backup(set, file_system)) continue;
    if (auto backup = read_backup_set(set, file_system)) found.push_back(std::move(*backup));
  }
  sort_backup_sets(found);
  return found;
}

}  // namespace quen::backup
