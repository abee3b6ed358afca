// The folder store's attachment operations.
#include "core/vault/attachment_files.h"

#include <algorithm>

#include "core/codes/codes.h"
#include "core/formats/encrypted_write.h"
#include "core/formats/tar.h"
#include "core/formats/unpack.h"
#include "core/vault/folder_store.h"

namespace quen::vault {

namespace fs = std::filesystem;

using base::Result;
using base::Status;

namespace {

std::optional<std::span<const std::uint8_t>> recipients_in(const FileMap& files) {
  // The span borrows from `files`, so it must not outlive that map's bytes. A missing list is
  // passed on as nullopt for parse_recipients to judge.
  if (const base::SecureBytes* bytes = files.find("app/recipients.txt")) return std::span<const std::uint8_t>(*bytes);
  return std::nullopt;
}

// The attachment named by the first regular-file entry of one encrypted
// file, or none when the file cannot be opened, is for another key, is
// damaged or holds no acceptable entry.
std::optional<AttachmentFile> scan_attachment_file(const FolderStore& store, const fs::path& path) {
  auto reader = store.open_encrypted_file(path);
  if (!reader) return std::nullopt;
  formats::TarReader tar(**reader);
  auto first = tar.next();
  // A read error and an archive without entries both end in none, so one bad file does not stop
  // the listing.
  if (!first || !*first) return std::nullopt;
  auto entry = archive_entry_path((*first)->path);
  if (!entry) return std::nullopt;
  return parse_attachment_entry(*entry, path);
}

}  // namespace

// A readable attachment map is the sole source: nothing is checked on disk, and items that yield
// no attachment are skipped. Even a readable map with no items gives an empty list, without
// falling back to the scan. Only a missing or unreadable map leads to the slower scan, which
// decrypts files to learn their names.
Result<std::vector<AttachmentFile>> FolderStore::list_attachments(const FileMap& files) const {
  const fs::path files_folder = folder() / std::string(kFilesFolder);
  std::vector<AttachmentFile> found;
  if (const base::SecureBytes* map = files.find(kAttachmentMapPath)) {
    if (auto items = read_attachment_items(*map)) {
      for (const auto& [key, item] : *items) {
        if (auto attachment = attachment_from_item(files_folder, item)) found.push_back(std::move(*attachment));
      }
      return found;
    }
  }

  // No readable map: find the attachments by opening every attachment file.
  auto kind = file_system().entry_kind(files_folder);
  if (!kind) return base::fail(fs_error_at(kFilesFolder, kind.error()));
  // Anything but a folder here means there are no attachments, which is not an error.
  if (*kind != platform::EntryKind::folder) return found;
  auto names = file_system().list_entries(files_folder);
  if (!names) return base::fail(fs_error_at(kFilesFolder, names.error()));
  std::vector<fs::path> paths;
  for (const platform::FolderEntry& entry : *names) {
    if (!entry.name.ends_with(".tar.age") || entry.kind != platform::EntryKind::file) continue;
    paths.push_back(files_folder / entry.name);
  }
  // Sorting makes the result independent of the order in which the file system lists names.
  std::stable_sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) {
    if (auto attachment = scan_attachment_file(*this, path)) found.push_back(std::move(*attachment));
  }
  return found;
}

Result<base::SecureBytes> FolderStore::read_attachment(const AttachmentFile& attachment) const {
  const std::string_view file = attachment.entry.view();
  auto reader = open_encrypted_file(attachment.stored);
  if (!reader) return base::fail(std::move(reader).error());
  auto entries = formats::unpack_archive(**reader, file);
  if (!entries) return base::fail(std::move(entries).error());
  // An archive with no entry is reported as damage, so it cannot be mistaken for an attachment of
  // zero bytes.
  if (entries->empty()) return base::fail(base::damaged_error(file, "it holds no file"));
  // The other entries are wiped as `entries` goes.
  return std::move(entries->front().bytes);
}

// Encrypts one entry into a file of its own under a random name. The bytes go to a fresh path, are
// verified there, and only then get the final name, so `stored` never names a half-written file.
// `id` is only copied into the result, and `files` is left as it is, so listing the attachment in
// the map is up to the caller.
Result<AttachmentFile> FolderStore::store_attachment(const FileMap& files, const VaultPath& entry, std::string_view id,
                                                     std::span<const std::uint8_t> bytes) const {
  // Parsed before anything touches the disk, so a bad recipient list leaves no folder or file
  // behind.
  auto recipients = codes::parse_recipients(recipients_in(files));
  if (!recipients) return base::fail(std::move(recipients).error());
  const std::string_view file = entry.view();

  const formats::TarItem item{entry.view(), bytes};
  auto plain = formats::tar_of_entries(std::span<const formats::TarItem>(&item, 1));  // wiped whatever happens below
  if (!plain) return base::fail(std::move(plain).error());
  const fs::path files_folder = folder() / std::string(kFilesFolder);
  if (auto st = file_system().create_folder(files_folder); !st) return base::fail(fs_error_at(file, st.error()));
  const fs::path stored = files_folder / random_attachment_name();
  const fs::path fresh = new_path(stored);

  Status written = [&]() -> Status {
    codes::CodeKey key = copy_key();  // wiped when the check is done
    auto verified = formats::write_encrypted_verified(file_system(), fresh, *recipients, *plain, key, file);
    if (!verified) return base::fail(std::move(verified).error());
    return {};
  }();
  // Each step runs only if the one before succeeded, and the first error is kept in `written` for
  // the cleanup below.
  if (written) {
    if (auto st = file_system().rename(fresh, stored); !st) written = base::fail(fs_error_at(file, st.error()));
  }
  if (written) {
    // The rename is a change of the folder, so the new name may be lost in a power cut until the
    // folder is flushed.
    if (auto st = file_system().sync_folder(files_folder); !st) written = base::fail(fs_error_at(file, st.error()));
  }
  if (!written) {
    // Both names are tried: a failed write or rename can leave the file under `fresh`, a failed
    // flush leaves it under `stored`. The caller gets no AttachmentFile then, so nothing would
    // refer to it.
    remove_quietly(file_system(), {fresh, stored});
    return base::fail(std::move(written).error());
  }
  return AttachmentFile{std::string(id), entry, stored};
}

// Deletes the stored file only; an item for it in the attachment map is not touched.
Status FolderStore::discard_attachment(const AttachmentFile& attachment) const {
  if (auto st = file_system().remove(attachment.stored); !st) {
    return base::fail(fs_error_at(attachment.entry.view(), st.error()));
  }
  return {};
}

// Encrypts the same tar again for `recipients` and renames it over the old file, so the stored
// path stays the same and existing references still hold. The old file has to be one this store's
// key can decrypt. The recipients come from the caller, not from the store's own list.
Status FolderStore::rekey_attachment(const AttachmentFile& attachment, std::span<const std::uint8_t> recipients) const {
  const std::string_view file = attachment.entry.view();
  auto parsed = codes::parse_recipients(recipients);
  if (!parsed) return base::fail(std::move(parsed).error());
  auto stored = file_system().read(attachment.stored);
  if (!stored) return base::fail(fs_error_at(file, stored.error()));
  auto plain = decrypt(*stored, file);  // the whole tar, not unpacked; wiped when it goes
  if (!plain) return base::fail(std::move(plain).error());
  // The old file stays untouched under its own name until the new one has been written and
  // verified.
  const fs::path fresh = new_path(attachment.stored);
  Status written = [&]() -> Status {
    codes::CodeKey key = copy_key();  // wiped when the check is done
    auto verified = formats::write_encrypted_verified(file_system(), fresh, *parsed, *plain, key, file);
    if (!verified) return base::fail(std::move(verified).error());
    return {};
  }();
  if (written) {
    if (auto st = file_system().rename(fresh, attachment.stored); !st) {
      written = base::fail(fs_error_at(file, st.error()));
    } else if (auto synced = file_system().sync_folder(attachment.stored.parent_path()); !synced) {
      // The re-keyed file is in place; only its durability is in doubt.
      return base::fail(fs_error_at(file, synced.error()));
    }
  }
  // Only `fresh` is removed, unlike in store_attachment: after a failed write or rename,
  // `attachment.stored` still holds the old encrypted file, the only copy this function knows of.
  if (!written) remove_quietly(file_system(), {fresh});
  return written;
}

}  // namespace quen::vault
