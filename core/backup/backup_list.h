#pragma once
// The backup places and sets recorded in the vault file "app/backups.json":
// every place used, in the order first recorded, and for each its sets with
// the outcome of their latest making or restore test.
//
// Text form: {"places": [{"folder": ..., "sets": [{"name", "made", "tested",
// "passed", "problems"}]}]}, written pretty (two spaces, no final line
// feed); read strictly (every field required, a repeated key refused, other
// keys ignored, an array of the values in field order accepted for an object).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error_messages.h"
#include "core/base/vault_error.h"
#include "core/vault/vault.h"

namespace quen::backup {

inline constexpr std::string_view kBackupListPath = "app/backups.json";

struct SetRecord {
  std::string name;    // the set folder's name inside the place
  std::string made;    // UTC RFC 3339, whole seconds, "Z"
  std::string tested;  // when its latest test ran; `made` for a set just made
  bool passed = false;
  std::vector<std::string> problems;  // empty exactly when passed
  bool operator==(const SetRecord&) const = default;
};

struct Place {
  std::string folder;  // the backup root as the backup used it
  std::vector<SetRecord> sets;
  bool operator==(const Place&) const = default;
};

struct List {
  std::vector<Place> places;
  bool operator==(const List&) const = default;
};

// The list in the text of "app/backups.json"; `damaged` {"app/backups.json",
// the JSON reader's text, or what is missing or of the wrong type}.
base::Result<List> parse_backup_list(std::string_view text);

// The list of the vault's committed "app/backups.json": an empty list for an
// unreadable vault or a vault without the file.
base::Result<List> read_backup_list(const vault::Vault& vault);

// The text form of the list.
std::string backup_list_text(const List& list);

}  // namespace quen::backup
