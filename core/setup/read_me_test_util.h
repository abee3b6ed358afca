#pragma once
// Test-only: the READ-ME-FIRST page's own Linux commands, typed by a helper
// in a copy of a data folder (or of one set folder of a backup) with the
// PAPER code saved "on one line, without the spaces" in paper-code.txt.
// Every command is first found, word for word, on the page in that folder,
// so a change of the page that breaks the promise fails the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/base/test_support.h"
#include "core/codes/codes.h"

namespace quen::setup::test {

// Runs the page's commands in `copy`: the vault file opened into `vault/`,
// then each attachment file named in `names` (without ".tar.age") from
// `files/` (a data folder) or from `../files/` (a set folder of a backup,
// `in_backup`). The exit status and the output of the whole script.
inline std::pair<int, std::string> run_read_me_commands(const std::filesystem::path& copy, const codes::CodeKey& paper,
                                                        const std::vector<std::string>& names, bool in_backup) {
  std::string typed;
  for (const auto& group : codes::paper_code_groups(paper)) typed += base::as_text(group);
  std::ofstream(copy / "paper-code.txt") << typed << "\n";

  const std::string page = test_support::read_text(copy / "READ-ME-FIRST.txt");
  auto line_of = [&](const std::string& shown) {
    EXPECT_NE(page.find("    " + shown + "\n"), std::string::npos) << "the page lacks: " << shown;
    return shown;
  };
  if (in_backup) {
    EXPECT_NE(page.find("IF THIS PAGE IS IN A BACKUP\n"), std::string::npos);
  }
  std::string script = "cd " + test_support::shell_quote(copy.string());
  for (const char* c :
       {"mkdir vault", "age -d -i paper-code.txt -o vault.tar vault.tar.age", "tar -xf vault.tar -C vault"}) {
    script += " && " + line_of(c);
  }
  const std::string from = in_backup ? "../files/NAME.tar.age" : "files/NAME.tar.age";
  const std::string open_file = line_of("age -d -i paper-code.txt -o file.tar " + from);
  const std::string unpack_file = line_of("tar -xf file.tar -C vault");
  for (const std::string& name : names) {
    std::string command = open_file;
    command.replace(command.find("NAME"), 4, name);
    script += " && " + command + " && " + unpack_file;
  }
  return test_support::run_capture(script);
}

}  // namespace quen::setup::test
