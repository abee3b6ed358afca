#pragma once
// The error values of the codes library: results carry a base::VaultError.
#include "core/base/vault_error.h"

namespace quen::codes {

using base::Result;
using base::Status;
using base::VaultError;

}  // namespace quen::codes
