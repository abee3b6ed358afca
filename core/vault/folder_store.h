#pragma once
// FolderStore: the VaultStore (vault_store.h) of one data folder. Its
// operations are written by concept: the folder, its lock and its key here;
// the vault file in vault_file.cpp; the attachment files in
// attachment_files.cpp.
//
// Data folder layout (names inside the folder):
//   vault.tar.age              the vault file: every vault file in one tar, age-encrypted
//   vault.tar.age.new          a new vault file while it is written and checked
//   vault.tar.age.bak          the previous copy of the vault file
//   vault.tar.age.bak.new      the next previous copy while it is written, or
//                              a second name (hard link) of the vault file
//                              until it is renamed to ".bak"
//   vault.tar.age.damaged-<n>  an unreadable vault file set aside (n from 1)
//   files/                     attachment files (32 hex digits + ".tar.age")
//   quenmarrow.lock            the lock file; its content is never read or written
//   c1.tar.age                 a file of an earlier build; only its presence is tested
//
// Errors of the store name a file by its file name ("vault.tar.age",
// "vault.tar.age.bak", "quenmarrow.lock") or an attachment's entry path,
// never by the full path of the data folder.
//
// Threads: the key sits under a reader-writer lock and is only ever copied
// out (32 bytes) under it; every other operation runs on the caller's thread
// and the owner serialises them (the session's lock).
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/byte_reader.h"
#include "core/base/random.h"
#include "core/base/secure_bytes.h"
#include "core/codes/codes.h"
#include "core/base/error_messages.h"
#include "core/vault/attachments.h"
#include "core/vault/file_map.h"
#include "core/vault/file_system.h"
#include "core/vault/folder_lock.h"
#include "core/vault/path.h"
#include "core/vault/store_names.h"
#include "core/vault/vault_store.h"

namespace quen::vault {


// The VaultStore of one data folder. It holds the folder lock from `open`
// until it is dropped; dropping it wipes the key and releases the lock.
class FolderStore final : public VaultStore {
 public:
  // Locks the folder and keeps the key (taken over). `alreadyOpen` when
  // another store, in this or another process, holds the folder; `io`
  // {"quenmarrow.lock"} when the lock file cannot be opened (a missing folder
  // included: nothing is created). The store works on the disk through the
  // real file system, or through `file_system` when one is given (the lock
  // too).
  static Result<std::unique_ptr<FolderStore>> open(const Path& folder, codes::CodeKey key);
  static Result<std::unique_ptr<FolderStore>> open(const Path& folder, codes::CodeKey key,
                                                   std::shared_ptr<FileSystem> file_system);
  ~FolderStore() override = default;
  FolderStore(const FolderStore&) = delete;
  FolderStore& operator=(const FolderStore&) = delete;

  Result<std::optional<StoredVault>> load() const override;
  Result<std::vector<AttachmentFile>> list_attachments(const FileMap& files) const override;
  Result<base::SecureBytes> read_attachment(const AttachmentFile& attachment) const override;
  Result<std::string> save(std::span<const SaveItem> items, std::string_view base_revision,
                           bool replace_previous) const override;
  Result<AttachmentFile> store_attachment(const FileMap& files, const VaultPath& entry, std::string_view id,
                                          std::span<const std::uint8_t> bytes) const override;
  Status discard_attachment(const AttachmentFile& attachment) const override;
  Status rekey_attachment(const AttachmentFile& attachment, std::span<const std::uint8_t> recipients) const override;
  Status set_key(codes::CodeKey key) const override;
  Status use_previous_copy() const override;
  StoreHandle handle() const override;

  const Path& folder() const { return folder_; }
  FileSystem& file_system() const { return *file_system_; }
  // False when the platform could not lock files and the store runs unlocked.
  bool holds_lock() const { return lock_.has_value(); }

  // Shared steps of the vault file and attachment operations.

  // The whole plain content of an age file for this store's key: `wrongCode`
  // or `damaged` {file, ...} from the header, `damaged` {file, read error} for
  // a damaged payload. The key copy and any partial plain text are wiped.
  Result<base::SecureBytes> decrypt(std::span<const std::uint8_t> ciphertext, std::string_view file) const;
  // Writes `ciphertext` to `path`, reads it back and checks that it decrypts
  // to exactly `plain`: `io` {file} for the write or read, `readBackFailed`
  // {file} for a mismatch or a decryption failure. Leaves the file in place.
  Status write_and_verify(const Path& path, std::span<const std::uint8_t> ciphertext,
                          std::span<const std::uint8_t> plain, std::string_view file) const;
  // A decrypting reader streaming a file through the FileSystem: `io` {file
  // name} when it cannot be opened, `wrongCode` or `damaged` from the header.
  Result<std::unique_ptr<base::ByteReader>> open_encrypted_file(const Path& path) const;
  // The first "<vault>.damaged-<n>" (n = 1, 2, ...) at which there is no
  // entry at all (a link, dangling or not, is an entry: links are not
  // followed). A failure to look is `io` {file}: an existing damaged copy is
  // never taken (and so never overwritten).
  Result<Path> free_damaged_name(const Path& vault, std::string_view file) const;
  // A copy of the key, taken under the read lock.
  codes::CodeKey copy_key() const;

 private:
  FolderStore(std::optional<platform::FileLock> lock, Path folder, std::shared_ptr<FileSystem> file_system,
              codes::CodeKey key)
      : lock_(std::move(lock)), folder_(std::move(folder)), file_system_(std::move(file_system)),
        key_(std::move(key)) {}

  std::optional<platform::FileLock> lock_;
  Path folder_;
  std::shared_ptr<FileSystem> file_system_;
  mutable std::shared_mutex key_mutex_;
  mutable codes::CodeKey key_;
};

}  // namespace quen::vault
