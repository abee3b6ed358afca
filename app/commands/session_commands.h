#pragma once
// The bodies of the opening, locking and password commands, the two
// commands on the data folder's READ-ME-FIRST page, and the level check the
// password commands share. Secret arguments (code, password) live in secure
// memory and are wiped when the task drops its arguments.
#include <string_view>

#include "app/commands/catalogue.h"
#include "app/state/failure.h"
#include "core/base/expected.h"
#include "core/open_vault/open_vault.h"

namespace quen::commands {

// Success only when the vault's settings read and their level is Standard;
// otherwise (unreadable settings too) the Failure `refusal`, with no values.
base::Expected<void, state::Failure> require_standard_level(const open_vault::OpenVault& vault,
                                                            std::string_view refusal);

Answer session_body(CommandContext& context);
Answer unlock_body(CommandContext& context);
Answer unlock_with_password_body(CommandContext& context);
Answer open_without_password_body(CommandContext& context);
Answer lock_body(CommandContext& context);
Answer set_password_body(CommandContext& context);
Answer remove_password_body(CommandContext& context);
Answer write_read_me_body(CommandContext& context);
Answer read_me_language_body(CommandContext& context);

}  // namespace quen::commands
