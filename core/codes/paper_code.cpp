/*
 * Cuts the code text into the prefix and groups of six, each copied into secure memory.
 */
#include "core/codes/paper_code.h"

namespace quen::codes {

using base::SecureBytes;

PaperGroups paper_code_groups(const CodeKey& key) {
  SecureBytes text = code_text(key);
  std::string_view all = base::as_text(text);
  std::string_view rest = all;
  PaperGroups groups;
  if (all.substr(0, kSecretKeyPrefix.size()) == kSecretKeyPrefix) {
    groups.push_back(base::secure_copy(kSecretKeyPrefix));
    rest = all.substr(kSecretKeyPrefix.size());
  }
  // The last group may be shorter: 58 characters give nine groups of 6 and one of 4.
  for (std::size_t i = 0; i < rest.size(); i += 6) groups.push_back(base::secure_copy(rest.substr(i, 6)));
  return groups;
}

}  // namespace quen::codes
