#pragma once
// The bodies of the three commands that change this computer's interface
// preferences in the profile: appearance, language and Home layout.
#include "app/commands/catalogue.h"

namespace quen::commands {

Answer set_appearance_body(CommandContext& context);
Answer set_language_body(CommandContext& context);
Answer set_home_layout_body(CommandContext& context);

}  // namespace quen::commands
