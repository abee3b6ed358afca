#include "core/setup/folder_probes.h"

#include "platform/files.h"

namespace quen::setup {

namespace {
bool present(const std::filesystem::path& p) {
  auto kind = platform::entry_kind(p);
  return kind && *kind != platform::EntryKind::missing;
}
}  // namespace

bool has_vault_file(const std::filesystem::path& folder) { return present(folder / "vault.tar.age"); }
bool has_unlock_file(const std::filesystem::path& folder) { return present(folder / "unlock.age"); }
bool is_earlier_build_folder(const std::filesystem::path& folder) {
  return !has_vault_file(folder) && present(folder / "c1.tar.age");
}

base::Status check_folder_empty_or_new(const std::filesystem::path& folder) {
  // Only a folder that is not there counts as new: a folder we cannot look at
  // (permission denied and the like) may hold someone's data.
  auto kind = platform::entry_kind(folder);
  if (!kind) return base::fail(base::io_error("the chosen folder", kind.error()));
  if (*kind == platform::EntryKind::missing) return {};
  auto names = platform::list_folder(folder);
  if (!names) return base::fail(base::io_error("the chosen folder", names.error()));
  if (!names->empty()) return base::fail(base::folder_not_empty_error());
  return {};
}

}  // namespace quen::setup
