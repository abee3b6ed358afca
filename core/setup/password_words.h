#pragma once
// The suggested password: six words of the EFF large word list joined by "-".
#include <string>
#include <string_view>
#include <vector>

#include "core/base/random.h"
#include "core/base/secure_bytes.h"

namespace quen::setup {

// The embedded word list (7,776 lines of one word and a line feed).
std::string_view word_list_text();
const std::vector<std::string_view>& word_list();

// Each word is uniform: a 16-bit draw of 62,208 or more is thrown away.
// The result is secret (a password the user may take): it lives in SecureBytes.
base::SecureBytes pick_password_words(const base::RandomSource& random = base::system_random_source());

}  // namespace quen::setup
