#pragma once
// The PAPER code as it is written down: the code text in groups.
// Thread-safe; the groups are parts of a secret and live in secure memory.
#include <vector>

#include "core/base/secure_bytes.h"
#include "core/codes/code_key.h"

namespace quen::codes {

// The PAPER code for writing down: the 16-character prefix, nine groups of 6
// and one of 4 characters (11 texts). The texts are parts of a secret.
using PaperGroups = std::vector<base::SecureBytes>;

PaperGroups paper_code_groups(const CodeKey& key);

}  // namespace quen::codes
