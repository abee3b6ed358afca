#pragma once
// Attachments: the attachment map (attachment_map.h), the store's attachment
// files (attachment_files.h, VaultStore) and the loop that re-keys them all.
#include <span>
#include <string>
#include <vector>

#include "core/base/vault_error.h"
#include "core/vault/attachment_map.h"
#include "core/vault/vault_store.h"

namespace quen::vault {

// Re-encrypts every attachment file to the recipients of a new
// "app/recipients.txt" (its bytes), in id order, each keeping its name. An
// attachment whose encrypted file does not exist is passed over, so that one
// lost file cannot block a change of codes: the result lists the entry texts
// of those files (warnings). Any other failure stops the loop with its error;
// files re-keyed before it stay re-keyed (each opens with the old and the new
// daily code while both are listed).
base::Result<std::vector<std::string>> rekey_attachments(const VaultStore& store, const AttachmentMap& attachments,
                                                            std::span<const std::uint8_t> recipients);

}  // namespace quen::vault
