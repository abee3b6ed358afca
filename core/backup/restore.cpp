#include "core/backup/restore.h"

#include <atomic>
#include <functional>
#include <optional>

#include "core/backup/backup_paths.h"
#include "core/backup/found_backup.h"
#include "core/base/sha256.h"
#include "core/base/work_pool.h"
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

// Runs step(i) for every i in [0, count) on the shared work pool and answers
// the error of the lowest failing index: the one the serial order meets
// first. A step above a failure already seen is skipped, as the serial order
// would never reach it; every step has finished when this returns.
base::Status first_failure(std::size_t count, const std::function<base::Status(std::size_t)>& step) {
  std::vector<std::optional<base::VaultError>> errors(count);
  std::atomic<std::size_t> failed_at{count};
  base::WorkPool::shared().run(count, [&](std::size_t i) {
    if (i > failed_at.load(std::memory_order_acquire)) return;
    base::Status st = step(i);
    if (st) return;
    errors[i] = std::move(st).error();
    std::size_t seen = failed_at.load(std::memory_order_relaxed);
    while (i < seen && !failed_at.compare_exchange_weak(seen, i, std::memory_order_acq_rel)) {
    }
  });
  const std::size_t first = failed_at.load();
  if (first < count) return base::fail(std::move(*errors[first]));
  return {};
}

// One file of the set: where it is in the backup, its digest, its name in
// messages and where it goes in the target.
struct SetFile {
  fs::path from;
  std::string_view digest;
  std::string_view label;
  fs::path to;
};

// The set's files other than the vault file (the attachment copies first),
// and the vault file entries, each in manifest order.
std::pair<std::vector<SetFile>, std::vector<SetFile>> set_files(const fs::path& set, const fs::path& root,
                                                                const fs::path& target, const Manifest& manifest) {
  std::pair<std::vector<SetFile>, std::vector<SetFile>> out;
  for (const StoredAttachment& a : manifest.attachments) {
    out.first.push_back({stored_attachment_path(root, a.sha256), a.sha256, a.file, target / "files" / a.file});
  }
  for (const CopiedFile& f : manifest.files) {
    (f.name == "vault.tar.age" ? out.second : out.first).push_back({set / f.name, f.sha256, f.name, target / f.name});
  }
  return out;
}

// Reads, checks and writes one file (flushed, then moved into place).
base::Status copy_set_file(vault::FileSystem& file_system, const SetFile& f) {
  auto bytes = verify_backup_file(file_system, f.from, f.digest, f.label);
  if (!bytes) return base::fail(std::move(bytes).error());
  return copy_restored_file(file_system, f.to, *bytes, f.label);
}

// Writes every file; `made` lists what it may have written. The files other
// than the vault file are copied side by side on the work pool (each one
// flushed before it is renamed); their folders are flushed once each, and
// only then is the vault file written.
base::Status write_restored(vault::FileSystem& file_system, const fs::path& set, const fs::path& root,
                               const fs::path& target, const Manifest& manifest, Made& made) {
  const fs::path files = target / "files";
  auto [others, vault_files] = set_files(set, root, target, manifest);
  for (const auto* list : {&others, &vault_files}) {
    for (const SetFile& f : *list) {
      made.written.push_back(vault::new_path(f.to));
      made.written.push_back(f.to);
    }
  }
  if (!manifest.attachments.empty()) {
    made.files = !is_there(file_system, files);
    if (auto st = file_system.create_folder(files); !st) {
      return base::fail(base::io_error(manifest.attachments.front().file, st.error()));
    }
  }
  if (auto st = first_failure(others.size(), [&](std::size_t i) { return copy_set_file(file_system, others[i]); });
      !st) {
    return st;
  }
  // Everything the vault file lists is on disk before the vault file is.
  if (!manifest.attachments.empty()) {
    if (auto st = file_system.sync_folder(files); !st)
      return base::fail(base::io_error(kChosenFolder, st.error()));
  }
  if (auto st = file_system.sync_folder(target); !st)
    return base::fail(base::io_error(kChosenFolder, st.error()));
  for (const SetFile& f : vault_files) {
    if (auto st = copy_set_file(file_system, f); !st) return st;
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
  // Every file is checked before anything is written, side by side on the
  // work pool; the first failure in manifest order is the answer.
  std::vector<SetFile> checks;
  for (const CopiedFile& f : manifest->files) checks.push_back({set / f.name, f.sha256, f.name, {}});
  for (const StoredAttachment& a : manifest->attachments) {
    checks.push_back({stored_attachment_path(root, a.sha256), a.sha256, a.file, {}});
  }
  if (auto st = first_failure(checks.size(),
                              [&](std::size_t i) -> base::Status {
                                const SetFile& f = checks[i];
                                auto bytes = verify_backup_file(file_system, f.from, f.digest, f.label);
                                if (!bytes) return base::fail(std::move(bytes).error());
                                return {};
                              });
      !st) {
    return st;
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
