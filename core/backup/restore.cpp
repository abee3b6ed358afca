#include "core/backup/restore.h"

#include "core/backup/backup_paths.h"
#include "core/backup/found_backup.h"
#include "core/base/sha256.h"
#include "core/setup/folder_probes.h"
#include "core/vault/folder_store.h"
#include "platform/file_system.h"

namespace quen::backup {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kChosenFolder = "the chosen folder";

// What the restore made, to take away again after a failure.
struct Made {
  bool target = false;  // the target folder did not exist before
  bool files = false;   // nor its "files" folder
  std::vector<fs::path> written;
};

void undo(vault::FileSystem& file_system, const fs::path& target, const Made& made) {
  for (auto it = made.written.rbegin(); it != made.written.rend(); ++it) (void)file_system.remove(*it);
  if (made.files) (void)file_system.remove(target / "files");
  if (made.target) (void)file_system.remove(target);
}

// Something is at the path, or it cannot be looked at.
bool is_there(vault::FileSystem& file_system, const fs::path& path) {
  auto kind = file_system.entry_kind(path);
  return !kind || *kind != platform::EntryKind::missing;
}

// Writes every file; `made` lists what it wrote.
base::Status write_restored(vault::FileSystem& file_system, const fs::path& set, const fs::path& root,
                               const fs::path& target, const Manifest& manifest, Made& made) {
  const fs::path files = target / "files";
  auto copy = [&](const fs::path& from, std::string_view digest, std::string_view label,
                  const fs::path& destination) -> base::Status {
    auto bytes = verify_backup_file(file_system, from, digest, label);
    if (!bytes) return base::fail(std::move(bytes).error());
    made.written.push_back(vault::new_path(destination));
    made.written.push_back(destination);
    return copy_restored_file(file_system, destination, *bytes, label);
  };
  for (const StoredAttachment& a : manifest.attachments) {
    if (!made.files && !is_there(file_system, files)) made.files = true;
    if (auto st = file_system.create_folder(files); !st) return base::fail(base::io_error(a.file, st.error()));
    if (auto st = copy(stored_attachment_path(root, a.sha256), a.sha256, a.file, files / a.file); !st) return st;
  }
  auto [vault_files, others] = split_off_vault_file(manifest.files);
  for (const CopiedFile& f : others) {
    if (auto st = copy(set / f.name, f.sha256, f.name, target / f.name); !st) return st;
  }
  // Everything the vault file lists is on disk before the vault file is.
  if (!manifest.attachments.empty()) {
    if (auto st = file_system.sync_folder(files); !st)
      return base::fail(base::io_error(kChosenFolder, st.error()));
  }
  if (auto st = file_system.sync_folder(target); !st)
    return base::fail(base::io_error(kChosenFolder, st.error()));
  for (const CopiedFile& f : vault_files) {
    if (auto st = copy(set / f.name, f.sha256, f.name, target / f.name); !st) return st;
  }
  if (auto st = file_system.sync_folder(target); !st)
    return base::fail(base::io_error(kChosenFolder, st.error()));
  return {};
}

}  // namespace

base::Result<std::vector<std::uint8_t>> verify_backup_file(vault::FileSystem& file_system, const fs::path& path,
                                                              std::string_view expected, std::string_view label) {
  auto bytes = file_system.read(path);
  if (!bytes) return base::fail(base::damaged_error(label, "it is missing from this backup"));
  if (base::sha256_hex(*bytes) != expected) {
    return base::fail(base::damaged_error(label, "it has changed since this backup was made"));
  }
  return std::move(*bytes);
}

base::Status copy_restored_file(vault::FileSystem& file_system, const fs::path& destination,
                                   std::span<const std::uint8_t> bytes, std::string_view label) {
  const fs::path fresh = vault::new_path(destination);
  if (auto st = file_system.write(fresh, bytes); !st) return base::fail(base::io_error(label, st.error()));
  if (auto st = file_system.rename(fresh, destination); !st) {
    return base::fail(base::io_error(label, st.error()));
  }
  return {};
}

std::pair<std::vector<CopiedFile>, std::vector<CopiedFile>> split_off_vault_file(const std::vector<CopiedFile>& files) {
  std::pair<std::vector<CopiedFile>, std::vector<CopiedFile>> split;
  for (const CopiedFile& f : files) (f.name == "vault.tar.age" ? split.first : split.second).push_back(f);
  return split;
}

fs::path stored_attachment_path(const fs::path& root, std::string_view digest) {
  return root / "files" / (std::string(digest) + ".tar.age");
}

base::Status restore_backup_set(vault::FileSystem& file_system, const fs::path& set_folder, const fs::path& target) {
  const fs::path set = without_trailing_separators(set_folder);
  if (auto st = setup::check_folder_empty_or_new(target, file_system); !st) return st;
  const bool has_root = set.has_parent_path() && set.parent_path() != set;
  const fs::path root = set.parent_path();
  // Both in weakly canonical form, so that no spelling of the target (a
  // link, "x/..") puts the restore into the backup root.
  if (has_root && is_within(normalize_path(target, file_system), normalize_path(root, file_system))) {
    return base::fail(base::coded_refusal_error(base::coded("restoreInsideBackup")));
  }
  auto text = file_system.read(set / kManifestName);
  if (!text) return base::fail(base::io_error(kManifestName, text.error()));
  auto manifest = read_manifest(*text);
  if (!manifest) return base::fail(std::move(manifest).error());
  if (!has_root) return base::fail(base::damaged_error(kManifestName, "it is in no folder"));
  for (const CopiedFile& f : manifest->files) {
    if (auto bytes = verify_backup_file(file_system, set / f.name, f.sha256, f.name); !bytes) {
      return base::fail(std::move(bytes).error());
    }
  }
  for (const StoredAttachment& a : manifest->attachments) {
    if (auto bytes = verify_backup_file(file_system, stored_attachment_path(root, a.sha256), a.sha256, a.file);
        !bytes) {
      return base::fail(std::move(bytes).error());
    }
  }
  Made made;
  made.target = !is_there(file_system, target);
  if (auto st = file_system.create_folder(target); !st) {
    if (made.target) (void)file_system.remove(target);
    return base::fail(base::io_error(kChosenFolder, st.error()));
  }
  if (auto st = write_restored(file_system, set, root, target, *manifest, made); !st) {
    undo(file_system, target, made);
    return st;
  }
  return {};
}

}  // namespace quen::backup
