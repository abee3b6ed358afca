#include <gtest/gtest.h>

#include <algorithm>

#include "app/shell/context.h"

#ifdef QUEN_HAVE_COMMAND_CATALOGUE
#include "app/commands/catalogue.h"
#endif

namespace quen::shell {
namespace {

// The capability grants exactly the command layer's commands and the
// runtime's two event commands.
TEST(CapabilityCatalogue, GrantsTheCatalogueAndTheTwoEventCommands) {
#ifdef QUEN_HAVE_COMMAND_CATALOGUE
  std::vector<std::string> expected = {"plugin:event|listen", "plugin:event|unlisten"};
  for (const commands::CommandEntry& entry : commands::command_catalogue()) expected.emplace_back(entry.name);
  EXPECT_EQ(expected.size(), 58u);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(generate_context().capability.permissions, expected);
#else
  GTEST_SKIP() << "the command layer is not part of this build";
#endif
}

}  // namespace
}  // namespace quen::shell
