/*
 * Makes a backup set and records it. create_backup checks the place, write_backup_set fills a work
 * folder ending in ".partial", runs the restore test on it and renames it to its final name, and
 * the result is then written to the vault. The order matters: a final name appears only after the
 * files are written, tested and flushed. Since recording comes last, the vault copy inside a set
 * does not yet list that set. Attachments are stored once in the root's "files" folder and shared
 * by its sets.
 */
#include "core/backup/backup_set.h"

#include <cstdio>

#include "core/backup/backup_list.h"
#include "core/backup/backup_paths.h"
#include "core/backup/backup_results.h"
#include "core/backup/test_restore.h"
#include "core/base/pattern.h"
#include "core/base/sha256.h"
#include "core/base/utf8.h"
#include "core/base/utf8_lossy.h"
#include "core/records/timestamp.h"
#include "core/setup/read_me.h"
#include "platform/file_system.h"

namespace quen::backup {
namespace {

namespace fs = std::filesystem;

// The pattern in is_work_folder_name spells this ending out too; a change here needs the same
// change there, or leftovers are no longer cleared.
constexpr std::string_view kPartial = ".partial";
// Marks a set that was kept although copying or testing it found problems.
constexpr std::string_view kIncomplete = "-incomplete";
constexpr std::string_view kReadMeName = "READ-ME-FIRST.txt";

// The error names the backup root's fixed name and not the full path.
base::VaultError root_error(std::error_code error) { return base::io_error(kBackupRootName, error); }

// Is the name taken; an entry that cannot be looked at is an error.
base::Expected<bool, std::error_code> name_state(platform::FileSystem& file_system, const fs::path& root,
                                                 const std::string& name) {
  // A set may have ended under either name. Checking both keeps "2026-01-31" from being used
  // beside an existing "2026-01-31-incomplete".
  for (const std::string& candidate : {name, name + std::string(kIncomplete)}) {
    auto kind = file_system.entry_kind(root / candidate);
    if (!kind) return base::fail(kind.error());
    if (*kind != platform::EntryKind::missing) return true;
  }
  return false;
}

// The READ-ME-FIRST page for the set: the data folder's page written fresh
// in its language, English when it is missing, unreadable or edited.
std::string read_me_for_set(vault::FileSystem& file_system, const fs::path& folder) {
  auto bytes = file_system.read(folder / kReadMeName);
  if (bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (base::is_valid_utf8(text)) {
      // Only the language is taken from the old page; its wording is not copied.
      if (auto tag = setup::detect_read_me_language(text)) return setup::read_me_text(*tag);
    }
  }
  return setup::read_me_text("en");
}

// Copies the attachment files into the root's "files" folder; a file that
// cannot be read becomes a problem.
base::Status copy_attachments(vault::FileSystem& file_system, const vault::Vault& vault, const fs::path& root,
                                 Manifest& manifest, std::vector<std::string>& problems) {
  const fs::path files = root / "files";
  // The copies go into the root and not into the work folder, so later sets can use them again.
  for (const vault::AttachmentFile* attachment : vault::list_attachment_files(vault)) {
    auto bytes = file_system.read(attachment->stored);
    if (!bytes) {
      problems.push_back(std::string(attachment->entry.view()) + " could not be read");
      // One unreadable attachment does not end the backup: the set goes on without it and is named
      // "-incomplete" in the end.
      continue;
    }
    // The digest is that of the stored file's bytes as read, and it also names the copy. Two
    // attachments with equal bytes therefore share one file.
    const std::string digest = base::sha256_hex(*bytes);
    const fs::path copy = files / (digest + ".tar.age");
    auto existing = file_system.read(copy);
    // A copy already there is read and hashed again. If it matches, nothing is written; if it is
    // damaged or unreadable, it is replaced.
    if (!existing || base::sha256_hex(*existing) != digest) {
      auto failed = [](std::error_code e) { return base::fail(base::io_error("an attachment", e)); };
      if (auto st = file_system.create_folder(files); !st) return failed(st.error());
      // Written under a new name and then renamed, so that a write that stops half-way never
      // leaves a partial file under the digest's name.
      const fs::path fresh = vault::new_path(copy);
      if (auto st = file_system.write(fresh, *bytes); !st) return failed(st.error());
      if (auto st = file_system.rename(fresh, copy); !st) return failed(st.error());
    }
    // Listed also when the copy was already there, since the manifest must name everything this
    // set needs.
    manifest.attachments.push_back(StoredAttachment{base::utf8_lossy(attachment->stored.filename().string()), digest});
  }
  return {};
}

// Steps that fill the work folder; on failure the caller removes it.
base::Status fill_work_folder(const vault::StoreHandle& handle, const vault::Vault& vault, const fs::path& root,
                                 const fs::path& work, Manifest& manifest, std::vector<std::string>& problems) {
  vault::FileSystem& file_system = *handle.file_system;
  {
    auto bytes = file_system.read(handle.folder / vault::kVaultFileName);
    // Unlike an attachment, the vault file is required: without it the backup fails.
    if (!bytes) return base::fail(base::io_error(vault::kVaultFileName, bytes.error()));
    if (auto st = copy_into_backup(file_system, work, manifest.files, vault::kVaultFileName, *bytes); !st) return st;
  }
  // The unlock file is optional, but once it exists a failure to read it ends the backup.
  if (file_system.is_file(handle.folder / codes::kUnlockFileName)) {
    auto bytes = file_system.read(handle.folder / codes::kUnlockFileName);
    if (!bytes) return base::fail(base::io_error(codes::kUnlockFileName, bytes.error()));
    if (auto st = copy_into_backup(file_system, work, manifest.files, codes::kUnlockFileName, *bytes); !st) {
      return st;
    }
  }
  const std::string page = read_me_for_set(file_system, handle.folder);
  if (auto st = copy_into_backup(file_system, work, manifest.files, kReadMeName, base::as_bytes(page)); !st) {
    return st;
  }
  if (auto st = copy_attachments(file_system, vault, root, manifest, problems); !st) return st;
  // Built last, when the digests of all copied files and attachments are known.
  const auto text = write_manifest(manifest);
  // Written directly and not through copy_into_backup, which would add the manifest to its own
  // file list after the text was made.
  if (auto st = file_system.write(work / kManifestName, text); !st) {
    return base::fail(base::io_error(kManifestName, st.error()));
  }
  return {};
}

}  // namespace

std::string date_text(std::chrono::year_month_day date) {
  // The widest year of std::chrono gives "-32767-12-31", 13 bytes with its NUL, so the text fits.
  // Zero padding makes the names sort by date.
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return text;
}

bool set_name_taken(const fs::path& root, std::string_view name, platform::FileSystem& file_system) {
  auto state = name_state(file_system, root, std::string(name));
  // A name that cannot be checked counts as taken.
  return !state || *state;
}

base::Status remove_leftover(const fs::path& folder, platform::FileSystem& file_system) {
  if (auto st = file_system.remove_tree(folder); !st) return base::fail(root_error(st.error()));
  return {};
}

bool is_work_folder_name(std::string_view name) {
  // Matches "2026-01-31.partial" and "2026-01-31-2.partial". The anchors make it cover the whole
  // name, so a finished set such as "2026-01-31-2" is not matched and not removed.
  static const base::Pattern work_folder(R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}(-[0-9]+)?\.partial$)");
  auto matched = work_folder.test(name);
  // A match that could not be carried out counts as no, which leaves the folder alone.
  return matched && *matched;
}

base::Status copy_into_backup(vault::FileSystem& file_system, const fs::path& work, std::vector<CopiedFile>& files,
                                 std::string_view name, std::span<const std::uint8_t> bytes) {
  // The file enters the list after its write succeeded, so the manifest does not name a file that
  // was not written.
  if (auto st = file_system.write(work / std::string(name), bytes); !st) {
    return base::fail(base::io_error(name, st.error()));
  }
  files.push_back(CopiedFile{std::string(name), base::sha256_hex(bytes)});
  return {};
}

base::Result<WrittenSet> write_backup_set(const vault::StoreHandle& handle, const vault::Vault& vault,
                                             const fs::path& root, std::chrono::year_month_day date,
                                             std::string_view made) {
  vault::FileSystem& file_system = *handle.file_system;
  if (auto st = file_system.create_folder(root); !st) return base::fail(root_error(st.error()));

  const std::string day = date_text(date);
  std::string name = day;
  // Tries "2026-01-31", then "2026-01-31-2", "2026-01-31-3" and so on until neither form of the
  // name is taken.
  for (int n = 2;; ++n) {
    auto taken = name_state(file_system, root, name);
    if (!taken) return base::fail(root_error(taken.error()));
    if (!*taken) break;
    name = day + "-" + std::to_string(n);
  }
  // A leftover work folder with this same name does not count as taken; the clearing below removes
  // it before it is made again.
  const fs::path work = root / (name + std::string(kPartial));

  // Clear the work folders of backups that stopped half-way: only real
  // folders (never a link) with a work folder's whole name.
  auto entries = file_system.list_entries(root);
  if (!entries) return base::fail(root_error(entries.error()));
  for (const platform::FolderEntry& entry : *entries) {
    // The lossy text serves for matching only; the removal uses the entry's own name.
    if (entry.kind != platform::EntryKind::folder || !is_work_folder_name(base::utf8_lossy(entry.name))) continue;
    if (auto st = remove_leftover(root / entry.name, file_system); !st) return base::fail(st.error());
  }

  if (auto st = file_system.create_folder(work); !st) return base::fail(root_error(st.error()));

  Manifest manifest;
  manifest.made = std::string(made);
  std::vector<std::string> problems;
  // The result of the removal is dropped so that the caller gets the error that stopped the
  // backup. Should the folder remain, the next backup into this root clears it.
  if (auto st = fill_work_folder(handle, vault, root, work, manifest, problems); !st) {
    (void)remove_leftover(work, file_system);
    return base::fail(st.error());
  }

  // Tested while still a work folder, because the outcome decides the final name. The root is
  // passed along since the attachment copies lie there.
  TestOutcome outcome = test_restore_set(file_system, work, root, handle.key, &vault);
  problems.insert(problems.end(), outcome.problems.begin(), outcome.problems.end());
  const std::string final_name = problems.empty() ? name : name + std::string(kIncomplete);

  // The set is on disk before it is named: its files were written flushed;
  // now its folder entries and the shared copies, then the name, then the root.
  auto named = [&]() -> vault::FsStatus {
    if (auto st = file_system.sync_folder(work); !st) return st;
    // Without attachments in the manifest the "files" folder may not exist, and flushing it would
    // fail the backup for nothing.
    if (!manifest.attachments.empty()) {
      if (auto st = file_system.sync_folder(root / "files"); !st) return st;
    }
    // From here on the set stands under its final name. If the flush after it fails, the set stays
    // in the root although an error is returned, and the removal below finds no work folder.
    if (auto st = file_system.rename(work, root / final_name); !st) return st;
    return file_system.sync_folder(root);
  }();
  if (!named) {
    (void)remove_leftover(work, file_system);
    return base::fail(root_error(named.error()));
  }
  return WrittenSet{outcome.records, final_name, std::move(problems)};
}

base::Result<BackupTest> create_backup(const index::MutableBorrowedVault& parts, const fs::path& chosen) {
  const vault::StoreHandle handle = parts.vault.store->handle();
  // Checked before the disk is touched, so a refused backup leaves no folder behind.
  if (!parts.vault.is_loaded()) return base::fail(base::coded_refusal_error(base::coded("backupNotWhole")));
  const fs::path root = backup_root_for(chosen);
  // Both sides in their weakly canonical form, so that no spelling of the
  // path ("..", a link) can put the set into the data folder.
  if (inside_one_another(normalize_path(handle.folder, *handle.file_system),
                         normalize_path(root, *handle.file_system))) {
    return base::fail(base::coded_refusal_error(base::coded("backupInsideData")));
  }
  // The place is stored as text; a folder that is not UTF-8 cannot be.
  const std::string root_text = root.string();
  // Checked before anything is written, so no set is made that the list could not record.
  if (!base::is_valid_utf8(root_text)) {
    return base::fail(root_error(std::make_error_code(std::errc::illegal_byte_sequence)));
  }
  const std::string made = records::format_rfc3339_seconds(parts.clock.now());
  auto written = write_backup_set(handle, parts.vault, root, parts.clock.today(), made);
  if (!written) return base::fail(std::move(written).error());
  // The making time is also the test time, since the set was tested while it was made. The
  // problems are copied here because the return value below takes them over.
  SetRecord set{written->name, made, made, written->problems.empty(), written->problems};
  // If recording fails, the finished set stays on disk without a record, and the next backup that
  // day takes the next free name.
  if (auto st = record_backup_result(parts, root_text, set, written->records, "backup"); !st) {
    return base::fail(st.error());
  }
  return BackupTest{root_text, written->name, std::move(written->problems), set.passed};
}

}  // namespace quen::backup
