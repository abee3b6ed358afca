// Load, save and previous copy of the vault file, and the shared steps that
// they and the attachment operations use (decryption with the store's key,
// write-and-verify, opening an encrypted file, the free damaged-copy name).
#include "core/vault/vault_file.h"

#include <cstring>

#include "core/base/sha256.h"
#include "core/base/work_pool.h"
#include "core/vault/folder_store.h"
#include "core/formats/encrypted_write.h"
#include "core/formats/unpack.h"

namespace quen::vault {

using base::ErrorKind;

namespace {


// Puts at `copy` a file holding `bytes`: with `may_link`, a second name of
// `current` (whose content they are), or a written copy where the file system
// refuses links. A leftover at `copy` (a crash's) is replaced.
FsStatus write_previous_copy(FileSystem& fs, const Path& current, const Path& copy,
                             std::span<const std::uint8_t> bytes, bool may_link) {
  if (may_link) {
    auto linked = fs.link(current, copy);
    if (!linked && linked.error() == std::errc::file_exists) {
      if (auto removed = fs.remove(copy); !removed) return removed;
      linked = fs.link(current, copy);
    }
    if (linked || !platform::is_link_refused(linked.error())) return linked;
  }
  return fs.write(copy, bytes);
}

template <class Bytes>
void release(Bytes& bytes) {
  Bytes().swap(bytes);  // SecureBytes wipes its whole buffer here
}

}  // namespace

Result<base::SecureBytes> FolderStore::decrypt(std::span<const std::uint8_t> ciphertext, std::string_view file) const {
  std::unique_ptr<codes::AgeReader> reader;
  {
    codes::CodeKey key = copy_key();
    auto opened = codes::decrypt_with_key(key, ciphertext, file);
    if (!opened) return base::fail(std::move(opened).error());
    reader = std::move(*opened);
  }  // the key copy is wiped here
  auto plain = base::read_all(*reader, ciphertext.size());
  if (!plain) return base::fail(base::damaged_error(file, std::move(plain).error()));
  return std::move(*plain);
}

Status FolderStore::write_and_verify(const Path& path, std::span<const std::uint8_t> ciphertext,
                                     std::span<const std::uint8_t> plain, std::string_view file) const {
  codes::CodeKey key = copy_key();
  auto verified = formats::write_verified(*file_system_, path,
                                          std::vector<std::uint8_t>(ciphertext.begin(), ciphertext.end()), plain, key,
                                          file);
  if (!verified) return base::fail(std::move(verified).error());
  return {};
}

Result<std::unique_ptr<base::ByteReader>> FolderStore::open_encrypted_file(const Path& path) const {
  const std::string file = path_text(path);
  auto source = file_system_->open_reader(path);
  if (!source) return base::fail(fs_error_at(file, source.error()));
  codes::CodeKey key = copy_key();
  auto opened = codes::decrypt_reader_with_key(key, std::move(*source), file);
  if (!opened) return base::fail(std::move(opened).error());
  return std::unique_ptr<base::ByteReader>(std::move(*opened));
}

Result<Path> FolderStore::free_damaged_name(const Path& vault, std::string_view file) const {
  for (std::uint64_t n = 1;; ++n) {
    Path candidate = vault;
    candidate += ".damaged-" + std::to_string(n);
    auto kind = file_system_->entry_kind(candidate);
    if (!kind) return base::fail(fs_error_at(file, kind.error()));
    if (*kind == platform::EntryKind::missing) return candidate;
  }
}

Result<std::optional<StoredVault>> FolderStore::load() const {
  const Path vault = folder_ / std::string(kVaultFileName);
  const std::string_view file = kVaultFileName;
  auto bytes = file_system_->read(vault);
  if (!bytes) {
    if (!is_not_found(bytes.error())) return base::fail(fs_error_at(file, bytes.error()));
    auto earlier = file_system_->entry_kind(folder_ / std::string(kEarlierBuildFileName));
    if (earlier && *earlier == platform::EntryKind::file) {
      return base::fail(base::damaged_error(file, kEarlierBuildReason));
    }
    return std::optional<StoredVault>();
  }

  std::unique_ptr<codes::AgeReader> reader;
  {
    codes::CodeKey key = copy_key();
    auto opened = codes::decrypt_with_key(key, *bytes, file);
    if (!opened) return base::fail(std::move(opened).error());
    reader = std::move(*opened);
  }
  // The revision is hashed beside the decryption and the unpacking, which
  // only read the same bytes.
  StoredVault loaded;
  base::Status unpacked;
  base::WorkPool::shared().run(2, [&](std::size_t task) {
    if (task == 1) {
      loaded.revision = base::sha256_hex(*bytes);
      return;
    }
    auto entries = formats::unpack_archive(*reader, file);
    if (!entries) {
      unpacked = base::fail(std::move(entries).error());
      return;
    }
    for (formats::UnpackedFile& entry : *entries) insert_loaded_file(loaded.files, entry.path, std::move(entry.bytes));
  });
  if (!unpacked) return base::fail(std::move(unpacked).error());
  if (!loaded.files.contains(kMarkerFile)) {
    return base::fail(base::damaged_error(file, "it holds no VAULT.md"));
  }
  return std::optional<StoredVault>(std::move(loaded));
}

Result<std::string> FolderStore::save(std::span<const SaveItem> items, std::string_view base_revision,
                                      bool replace_previous) const {
  const std::string_view file = kVaultFileName;
  FileSystem& fs = *file_system_;

  // 1. Recipients of the content being saved.
  std::optional<std::span<const std::uint8_t>> recipients_bytes;
  for (const SaveItem& item : items) {
    if (item.path == kRecipientsFile) {
      recipients_bytes = item.bytes;
      break;
    }
  }
  auto recipients = codes::parse_recipients(recipients_bytes);
  if (!recipients) return base::fail(std::move(recipients).error());

  // 2. The plain tar; nothing is written yet.
  auto plain = formats::tar_of_entries(items);
  if (!plain) return base::fail(std::move(plain).error());

  // 3. Paths.
  const Path vault = folder_ / std::string(kVaultFileName);
  const Path fresh = new_path(vault);
  const Path bak = bak_path(vault);
  const Path bak_fresh = new_path(bak);
  auto clean_up = [&] { remove_quietly(fs, {fresh, bak_fresh}); };

  // 4.-5. Encrypt, write beside, read back, decrypt and compare (an
  // encryption failure writes nothing).
  // The new revision is hashed beside the check.
  std::string revision;
  auto verified = [&] {
    codes::CodeKey key = copy_key();  // wiped when the check is done
    return formats::write_encrypted_verified(fs, fresh, *recipients, *plain, key, file, &revision);
  }();
  if (!verified) {
    release(*plain);
    if (verified.error().kind != base::ErrorKind::encryption) clean_up();
    return base::fail(std::move(verified).error());
  }
  std::vector<std::uint8_t> written = std::move(*verified);  // the bytes now in ".new"

  // 6. The file on disk must still be at the base revision. It is read and
  // hashed beside the wiping of the plain tar. When the new bytes are not
  // wanted again (the previous copy keeps the current content), their
  // buffer takes the current file.
  std::vector<std::uint8_t> current;
  if (!replace_previous) current.swap(written);
  FsStatus read_current;
  std::string current_revision;
  base::WorkPool::shared().run(2, [&](std::size_t task) {
    if (task == 0) {
      release(*plain);
      return;
    }
    read_current = fs.read_into(vault, current);
    if (read_current) current_revision = base::sha256_hex(current);
  });
  if (!read_current) {
    clean_up();
    if (is_not_found(read_current.error())) return base::fail(base::changed_on_disk_error(file));
    return base::fail(fs_error_at(file, read_current.error()));
  }
  if (current_revision != base_revision) {
    clean_up();
    return base::fail(base::changed_on_disk_error(file));
  }

  // 7. The previous copy. When it keeps the current content, the current
  // file gets the second name ".bak.new" (a hard link: no second write of
  // the same bytes); a file system without links gets a written copy. When
  // it takes the new content, it is always written, so that the vault file
  // and its previous copy never share their blocks.
  if (auto st = write_previous_copy(fs, vault, bak_fresh, replace_previous ? written : current, !replace_previous);
      !st) {
    clean_up();
    return base::fail(fs_error_at(file, st.error()));
  }
  if (auto st = fs.rename(bak_fresh, bak); !st) {
    clean_up();
    return base::fail(fs_error_at(file, st.error()));
  }

  // 8. The replacement.
  if (auto st = fs.rename(fresh, vault); !st) {
    const VaultError error = fs_error_at(file, st.error());
    if (replace_previous) {
      // ".bak" already holds the new content although the vault file kept the
      // old one: put the current bytes back there before answering that
      // nothing was saved, and make that durable. When that fails too, what
      // the folder holds is not known.
      bool restored = fs.write(bak_fresh, current) && fs.rename(bak_fresh, bak) && fs.sync_folder(folder_);
      if (!restored) return base::fail(base::save_uncertain_error(file));
    }
    clean_up();
    return base::fail(error);
  }

  // 9. The folder flush makes the renames durable.
  if (auto st = fs.sync_folder(folder_); !st) {
    return base::fail(base::save_uncertain_error(file));
  }
  return revision;
}

Status FolderStore::use_previous_copy() const {
  const Path vault = folder_ / std::string(kVaultFileName);
  const Path bak = bak_path(vault);
  const Path fresh = new_path(vault);
  const std::string_view file = kBakFileName;
  FileSystem& fs = *file_system_;

  auto bak_bytes = fs.read(bak);
  if (!bak_bytes) return base::fail(fs_error_at(file, bak_bytes.error()));
  auto plain = decrypt(*bak_bytes, file);
  if (!plain) return base::fail(std::move(plain).error());
  {
    base::MemoryReader reader(*plain);
    auto entries = formats::unpack_archive(reader, file);
    if (!entries) return base::fail(std::move(entries).error());
    bool has_marker = false;
    for (const formats::UnpackedFile& entry : *entries) has_marker = has_marker || entry.path == kMarkerFile;
    if (!has_marker) return base::fail(base::damaged_error(file, "it holds no VAULT.md"));
  }  // the unpacked entries are wiped here

  auto verified = [&] {
    codes::CodeKey key = copy_key();  // wiped when the check is done
    return formats::write_verified(fs, fresh, std::move(*bak_bytes), *plain, key, file);
  }();
  release(*plain);
  if (!verified) {
    remove_quietly(fs, {fresh});
    return base::fail(std::move(verified).error());
  }

  std::optional<Path> set_aside;  // the damaged copy written by this call
  auto current = fs.read(vault);
  if (!current) {
    if (!is_not_found(current.error())) {
      remove_quietly(fs, {fresh});
      return base::fail(fs_error_at(file, current.error()));
    }
  } else {
    auto name = free_damaged_name(vault, file);
    if (!name) {
      remove_quietly(fs, {fresh});
      return base::fail(std::move(name).error());
    }
    if (auto st = fs.write(*name, *current); !st) {
      remove_quietly(fs, {fresh, *name});
      return base::fail(fs_error_at(file, st.error()));
    }
    set_aside = std::move(*name);
  }

  if (auto st = fs.rename(fresh, vault); !st) {
    // The unreadable file is still in place, so its copy is not needed.
    remove_quietly(fs, {fresh});
    if (set_aside) remove_quietly(fs, {*set_aside});
    return base::fail(fs_error_at(file, st.error()));
  }
  if (auto st = fs.sync_folder(folder_); !st) {
    return base::fail(base::save_uncertain_error(file));
  }
  return {};
}

}  // namespace quen::vault
