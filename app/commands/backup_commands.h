#pragma once
// The backup and archive commands on the open vault: make a backup set, test
// one, report the backup places, export an exchange archive.
//
// `test_backup` reads its typed code before the session frame: a text that
// is no code is refused without the session mutex or the idle rule, and the
// typed text is wiped as soon as it is read. `backup_status` works in two
// steps: the list of places is taken inside the frame, the places are looked
// at on disk after the frame has released the session mutex.
#include "app/commands/catalogue.h"

namespace quen::commands {

Answer make_backup_body(CommandContext& context);
Answer test_backup_body(CommandContext& context);
Answer backup_status_body(CommandContext& context);
Answer export_archive_body(CommandContext& context);

}  // namespace quen::commands
