#include "app/commands/backup_commands.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "app/commands/backup_shapes.h"
#include "app/state/session.h"
#include "core/backup/backup_status.h"
#include "core/codes/code_key.h"
#include "platform/file_system.h"

namespace quen::commands {

namespace {

const std::filesystem::path& path_argument(CommandContext& context, std::size_t index) {
  return std::get<std::filesystem::path>(context.arguments.at(index));
}

// The file system every opening's store goes through, so the places are
// looked at through the same seam as the rest of the data.
platform::FileSystem& places_file_system(const state::AppState& state) {
  if (const auto& given = state.file_system_for_opening()) return *given;
  return platform::real_file_system();
}

}  // namespace

Answer make_backup_body(CommandContext& context) {
  const std::filesystem::path& folder = path_argument(context, 0);
  auto made = state::with_open_vault(*context.state,
                                     [&](open_vault::OpenVault& vault) { return vault.make_backup(folder); });
  if (!made) return reject_failure(made.error());
  return answer_written(backup_test_json(*made));
}

Answer test_backup_body(CommandContext& context) {
  // Wiped when it goes out of scope, whichever way the body leaves.
  std::optional<codes::CodeKey> key;
  ArgumentValue& code = context.arguments.at(2);
  if (const auto* typed = std::get_if<base::SecureBytes>(&code)) {
    auto parsed = codes::parse_code(base::as_text(*typed));
    code = None{};  // the typed text is wiped and released at once
    if (!parsed) return reject_failure(state::failure_from_core(std::move(parsed).error()));
    key.emplace(std::move(*parsed));
  }
  const std::filesystem::path& folder = path_argument(context, 0);
  const std::string& name = std::get<std::string>(context.arguments.at(1));
  auto tested = state::with_open_vault(*context.state, [&](open_vault::OpenVault& vault) {
    return vault.test_backup(folder.native(), name, std::move(key));
  });
  key.reset();
  if (!tested) return reject_failure(tested.error());
  return answer_written(backup_test_json(*tested));
}

Answer backup_status_body(CommandContext& context) {
  state::AppState& state = *context.state;
  auto list = state::with_open_vault(state, [](open_vault::OpenVault& vault) { return vault.backup_status(); });
  if (!list) return reject_failure(list.error());
  // The session mutex is released: looking at the places on disk (perhaps a
  // slow or absent stick) holds up no other command.
  const BackupStatus status = backup::backup_places_status(*list, places_file_system(state));
  return answer_written(backup_status_json(status));
}

Answer export_archive_body(CommandContext& context) {
  const std::filesystem::path& folder = path_argument(context, 0);
  auto exported = state::with_open_vault(*context.state,
                                         [&](open_vault::OpenVault& vault) { return vault.export_archive(folder); });
  if (!exported) return reject_failure(exported.error());
  return answer_written(exported_archive_json(*exported));
}

}  // namespace quen::commands
