#include "core/setup/folder_probes.h"

#include "platform/file_system.h"

namespace quen::setup {

namespace {
bool present(platform::FileSystem& fs, const std::filesystem::path& p) {
  auto kind = fs.entry_kind(p);
  return kind && *kind != platform::EntryKind::missing;
}
}  // namespace

bool has_vault_file(const std::filesystem::path& folder, platform::FileSystem& fs) {
  return present(fs, folder / "vault.tar.age");
}
bool has_unlock_file(const std::filesystem::path& folder, platform::FileSystem& fs) {
  return present(fs, folder / "unlock.age");
}
bool is_earlier_build_folder(const std::filesystem::path& folder, platform::FileSystem& fs) {
  return !has_vault_file(folder, fs) && present(fs, folder / "c1.tar.age");
}

base::Status check_folder_empty_or_new(const std::filesystem::path& folder, platform::FileSystem& fs) {
  // Only a folder that is not there counts as new: a folder we cannot look at
  // (permission denied and the like) may hold someone's data.
  auto kind = fs.entry_kind(folder);
  if (!kind) return base::fail(base::io_error("the chosen folder", kind.error()));
  if (*kind == platform::EntryKind::missing) return {};
  auto names = fs.list_folder(folder);
  if (!names) return base::fail(base::io_error("the chosen folder", names.error()));
  if (!names->empty()) return base::fail(base::folder_not_empty_error());
  return {};
}

}  // namespace quen::setup
