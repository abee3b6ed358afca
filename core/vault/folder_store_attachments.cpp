// The attachment operations of the folder store are not built yet: each
// answers `io` {entry or "files", "Function not implemented"} and touches
// nothing, so that a caller never takes a missing feature for success.
#include "core/vault/folder_store.h"

namespace quen::vault {

namespace {
VaultError not_built(std::string_view file) {
  return fs_error_at(file, std::make_error_code(std::errc::function_not_supported));
}
}  // namespace

Result<std::vector<AttachmentFile>> FolderStore::list_attachments(const FileMap&) const {
  return base::fail(not_built("files"));
}

Result<base::SecureBytes> FolderStore::read_attachment(const AttachmentFile& attachment) const {
  return base::fail(not_built(attachment.entry.view()));
}

Result<AttachmentFile> FolderStore::store_attachment(const FileMap&, const VaultPath& entry, std::string_view,
                                                     std::span<const std::uint8_t>) const {
  return base::fail(not_built(entry.view()));
}

Status FolderStore::discard_attachment(const AttachmentFile& attachment) const {
  return base::fail(not_built(attachment.entry.view()));
}

Status FolderStore::rekey_attachment(const AttachmentFile& attachment, std::span<const std::uint8_t>) const {
  return base::fail(not_built(attachment.entry.view()));
}

}  // namespace quen::vault
