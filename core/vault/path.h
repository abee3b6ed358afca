#pragma once
// Vault paths live with the vault's formats (core/formats/path.h); the store
// and its callers name them here as well.
#include "core/formats/path.h"

namespace quen::vault {

using formats::archive_entry_path;
using formats::is_record_file_path;
using formats::is_record_id;
using formats::is_safe_vault_path;
using formats::vault_path;
using formats::VaultPath;

}  // namespace quen::vault
