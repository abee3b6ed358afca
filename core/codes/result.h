#pragma once
// The error values of the codes library: results carry a records::VaultError.
#include "core/records/errors.h"

namespace quen::codes {

using records::Result;
using records::Status;
using records::VaultError;

}  // namespace quen::codes
