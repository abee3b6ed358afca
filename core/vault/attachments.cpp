/*
 * Runs the store's re-key over the map in id order, gathering the entry texts of absent files and
 * returning at the first other error.
 */
#include "core/vault/attachments.h"

namespace quen::vault {

Result<std::vector<std::string>> rekey_attachments(const VaultStore& store, const AttachmentMap& attachments,
                                                   std::span<const std::uint8_t> recipients) {
  std::vector<std::string> missing;
  for (const auto& [id, attachment] : attachments) {
    auto st = store.rekey_attachment(attachment, recipients);
    if (st) continue;
    const base::VaultError& error = st.error();
    // Both tests are needed: an io error such as permission denied must stop the loop.
    if (error.kind == base::ErrorKind::io && is_not_found(error.os_error)) {
      missing.push_back(attachment.entry.text());
      continue;
    }
    return base::fail(std::move(st).error());
  }
  return missing;
}

}  // namespace quen::vault
