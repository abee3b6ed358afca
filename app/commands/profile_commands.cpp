/*
 * Saves one interface preference at a time to the profile. Each body takes its argument, checks or
 * normalises it, and passes a small lambda to the shared template, which loads the stored profile,
 * applies the lambda and saves the result. The session is not consulted by these bodies.
 */
#include "app/commands/profile_commands.h"

#include <string>
#include <string_view>

#include "app/commands/result_shapes.h"
#include "app/profile/profile.h"
#include "app/state/app_state.h"

namespace quen::commands {

namespace {

// Reads the profile afresh, changes one member and saves the whole file;
// a failed save answers `code` with the system's reason.
template <class Change>
Answer change_profile(CommandContext& context, std::string_view code, Change&& change) {
  const auto& folder = context.state->profile_folder;
  profile::Stored stored = profile::load_profile(folder);
  change(stored);
  if (auto saved = profile::save_profile(folder, stored); !saved) {
    return reject_failure(state::make_failure(code, {{"reason", saved.error().message()}}));
  }
  return resolve_null();
}

}  // namespace

Answer set_appearance_body(CommandContext& context) {
  const auto appearance = std::get<Appearance>(context.arguments.at(0));
  return change_profile(context, "appearanceNotSaved", [&](profile::Stored& s) { s.appearance = appearance; });
}

Answer set_language_body(CommandContext& context) {
  const auto& language = std::get<std::string>(context.arguments.at(0));
  // Checked before the profile is loaded, so a refused tag such as pt_BR leaves the file as it
  // was.
  if (!profile::check_language_tag(language)) return reject_failure(state::make_failure("notALanguage"));
  return change_profile(context, "languageNotSaved", [&](profile::Stored& s) { s.language = language; });
}

Answer set_home_layout_body(CommandContext& context) {
  std::optional<profile::HomeLayout> layout;
  // An argument that holds no layout, and one that normalises to the default, both leave the
  // optional empty, which clears the stored layout.
  if (const auto* given = std::get_if<HomeLayout>(&context.arguments.at(0))) {
    profile::HomeLayout normal = profile::normalise_home_layout(*given);
    if (!profile::is_default_home_layout(normal)) layout = std::move(normal);
  }
  return change_profile(context, "homeOrderNotSaved", [&](profile::Stored& s) { s.home_layout = layout; });
}

}  // namespace quen::commands
