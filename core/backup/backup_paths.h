#pragma once
// How backup folders are named and compared: the backup root under a chosen
// folder, the comparable form of a folder path, and the component tests that
// keep a backup out of the data folder.
#include <filesystem>
#include <string_view>

#include "platform/file_system.h"

namespace quen::backup {

using Path = std::filesystem::path;

inline constexpr std::string_view kBackupRootName = "Quenmarrow backup";

// The chosen folder itself when its last component is exactly
// "Quenmarrow backup", else the chosen folder joined with that name.
// Trailing separators are not a component.
Path backup_root_for(const Path& chosen);

// The form in which folders are compared: absolute, links of the part that
// exists resolved, then ".", ".." and empty components folded, without a
// trailing separator. A folder that does not exist yet is thereby compared
// through its nearest existing ancestor. Never fails: when the system cannot
// resolve the path, its absolute form, folded lexically, is used.
Path normalize_path(const Path& path, platform::FileSystem& file_system = platform::real_file_system());

// True when one path equals the other or begins with it, compared component
// by component (trailing separators ignored).
bool inside_one_another(const Path& a, const Path& b);

// True when `path` equals `folder` or lies below it, component by component.
bool is_within(const Path& path, const Path& folder);

// True when both name the same folder as written: equal component by
// component, trailing separators ignored. Places are told apart this way.
bool same_folder(const Path& a, const Path& b);

// True for a text that can be joined to a folder as one entry name: not
// empty, not "." or "..", no "/", no NUL.
bool is_one_component(std::string_view name);

}  // namespace quen::backup
