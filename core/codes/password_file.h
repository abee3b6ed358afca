#pragma once
// The password file: the folder's `unlock.age`, the daily code's text
// encrypted with the password, and the rule a password must meet.
//
// Thread-safe (no shared state). Passwords and code texts live only in
// base::SecureBytes.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/codes/code_key.h"
#include "core/codes/result.h"
#include "platform/file_system.h"

namespace quen::codes {

inline constexpr std::uint64_t kMinimumPasswordLength = 12;
// At least 12 Unicode scalar values, nothing trimmed; `passwordTooShort`.
Status check_password_length(std::string_view password);

inline constexpr std::string_view kUnlockFileName = "unlock.age";
// Writes the folder's `unlock.age` holding the daily code's text, after
// showing that the new file opens with the password.
Status write_unlock_file(const std::filesystem::path& folder, const CodeKey& daily, std::string_view password,
                         platform::FileSystem& fs = platform::real_file_system());
// The daily code from the folder's `unlock.age`.
Result<CodeKey> open_unlock_file(const std::filesystem::path& folder, std::string_view password,
                                 platform::FileSystem& fs = platform::real_file_system());
// Deletes the folder's `unlock.age`; a missing file counts as removed.
Status remove_unlock_file(const std::filesystem::path& folder,
                          platform::FileSystem& fs = platform::real_file_system());

}  // namespace quen::codes
