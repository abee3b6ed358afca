#pragma once
// The answer of making a backup and of testing one.
#include <string>
#include <vector>

namespace quen::backup {

struct BackupTest {
  std::string folder;  // the backup root (the place)
  std::string name;    // the set's name
  std::vector<std::string> problems;
  bool passed = false;  // exactly when `problems` is empty
  bool operator==(const BackupTest&) const = default;
};

}  // namespace quen::backup
