#pragma once
// The replaceable storage of one vault: the VaultStore interface, what a load
// gives and what a save takes. FolderStore (folder_store.h) is the
// implementation on a data folder.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/secure_bytes.h"
#include "core/base/vault_error.h"
#include "core/codes/code_key.h"
#include "core/formats/tar.h"
#include "core/vault/attachment_map.h"
#include "core/vault/file_map.h"
#include "core/vault/file_system.h"
#include "core/vault/path.h"

namespace quen::vault {

using base::Result;
using base::Status;
using base::VaultError;

// The vault file as loaded: its revision (lower-case hex SHA-256 of the file's
// bytes) and every file it holds.
struct StoredVault {
  std::string revision;
  FileMap files;
};

// One file to save: its vault path text and its plain bytes, both borrowed
// for the length of the save.
using SaveItem = formats::TarItem;

// A detached copy of a folder store for backups and exports: the folder, the
// shared FileSystem and a copy of the key as it was when the handle was made.
// It holds no lock; its key copy is wiped when it is dropped.
struct StoreHandle {
  Path folder;
  std::shared_ptr<FileSystem> file_system;
  codes::CodeKey key;
};

// The replaceable storage of one vault. Every operation takes the store by
// shared access; the only state that changes, the key, is guarded inside.
class VaultStore {
 public:
  virtual ~VaultStore() = default;
  // None when there is no vault file yet, else the revision and the files.
  virtual Result<std::optional<StoredVault>> load() const = 0;
  virtual Result<std::vector<AttachmentFile>> list_attachments(const FileMap& files) const = 0;
  virtual Result<base::SecureBytes> read_attachment(const AttachmentFile& attachment) const = 0;
  // Writes a whole new vault file of `items` (in that order) with a verified,
  // backed-up replacement, refusing when the file on disk is no longer at
  // `base_revision`. With `replace_previous` the previous copy receives the
  // new content too (always written); without, it gets the current file
  // itself as a hard link, or a written copy where the file system refuses
  // links. The new revision.
  virtual Result<std::string> save(std::span<const SaveItem> items, std::string_view base_revision,
                                   bool replace_previous) const = 0;
  virtual Result<AttachmentFile> store_attachment(const FileMap& files, const VaultPath& entry, std::string_view id,
                                                  std::span<const std::uint8_t> bytes) const = 0;
  virtual Status discard_attachment(const AttachmentFile& attachment) const = 0;
  virtual Status rekey_attachment(const AttachmentFile& attachment,
                                  std::span<const std::uint8_t> recipients) const = 0;
  // Replaces the key (the old one is wiped).
  virtual Status set_key(codes::CodeKey key) const = 0;
  // Puts the previous copy back in place of the vault file, keeping an
  // unreadable vault file as a damaged copy. The caller loads again.
  virtual Status use_previous_copy() const = 0;
  virtual StoreHandle handle() const = 0;
};

}  // namespace quen::vault
