#pragma once
// The bodies of the commands that read and change the open vault's records,
// follow its procedures and read or save its settings and state. Each runs
// inside the session frame (state::with_open_vault), hands the work to one
// core operation and writes the core's answer with the result writers while
// the session mutex is still held. The only rules of their own: the
// not-found answers of `record`, `history` and `version`, and the defaults of
// `records`, `search`, `recent` and `attention`.
#include <cstddef>

#include "app/commands/catalogue.h"

namespace quen::commands {

// The most views `search` asks the core for.
inline constexpr long long kSearchViews = 100;
// The days `recent` covers when none are asked for.
inline constexpr long long kRecentDays = 14;

Answer record_body(CommandContext& context);
Answer records_body(CommandContext& context);
Answer search_body(CommandContext& context);
Answer history_body(CommandContext& context);
Answer version_body(CommandContext& context);
Answer changes_body(CommandContext& context);
Answer recent_body(CommandContext& context);
Answer attention_body(CommandContext& context);
Answer timeline_body(CommandContext& context);
Answer vault_body(CommandContext& context);
Answer create_body(CommandContext& context);
Answer update_body(CommandContext& context);
Answer verify_body(CommandContext& context);
Answer supersede_body(CommandContext& context);
Answer remove_body(CommandContext& context);
Answer procedures_body(CommandContext& context);
Answer procedure_body(CommandContext& context);
Answer tick_body(CommandContext& context);
Answer finish_run_body(CommandContext& context);
Answer restart_run_body(CommandContext& context);
Answer settings_body(CommandContext& context);
Answer save_settings_body(CommandContext& context);
Answer use_previous_copy_body(CommandContext& context);

}  // namespace quen::commands
