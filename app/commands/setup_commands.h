#pragma once
// The bodies of the first-run commands: making a new data folder (begin,
// finish, cancel), choosing an existing one, bringing in exchange archives,
// restoring a backup set, starting over, and suggesting or choosing a
// folder. Typed codes, passwords and typed PAPER text stay in secure memory;
// the password given to begin_setup lives in the pending set-up until it is
// dropped.
//
// Locks: finish_setup holds the pending set-up's mutex while it makes the
// folder, takes the pending archive's mutex inside it only to move the
// archive out (or back), and releases both before the session is opened.
#include <string_view>

#include "app/commands/catalogue.h"
#include "app/commands/arguments.h"
#include "core/base/expected.h"
#include "core/codes/paper_code.h"

namespace quen::commands {

// What the check of a copied PAPER code found wrong: its failure code
// ("notLastGroup", "writtenGroupDiffers", "writtenStopsBefore",
// "writtenTooLong") and, for the per-group ones, the group's 1-based place
// in the whole code.
struct CopyMismatch {
  std::string_view code;
  std::size_t group = 0;  // 0 when the failure names no group
  bool operator==(const CopyMismatch&) const = default;
};

// Checks what the user typed against the PAPER groups: for a printed copy
// the last group (white space around it ignored, ASCII letters in any case);
// for a written copy the whole code, white space anywhere ignored, the fixed
// first group optional unless the text begins with "AGE". Copies of the text
// are wiped.
base::Expected<void, CopyMismatch> check_paper_copy(const codes::PaperGroups& groups, PaperCopy copy,
                                                    std::string_view typed);

Answer begin_setup_body(CommandContext& context);
Answer finish_setup_body(CommandContext& context);
Answer cancel_setup_body(CommandContext& context);
Answer start_over_body(CommandContext& context);
Answer use_existing_body(CommandContext& context);
Answer check_archive_body(CommandContext& context);
Answer forget_archive_body(CommandContext& context);
Answer restore_backup_body(CommandContext& context);
Answer suggest_folder_body(CommandContext& context);
Answer choose_folder_body(CommandContext& context);

}  // namespace quen::commands
