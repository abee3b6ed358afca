/*
 * Opens a real vault in a temporary folder, fills it with three records and two pictures, and
 * offers short calls to back it up and read the outcome. All calls borrow the same open vault, so
 * what one backup commits is seen by the next list() or log(). The free helpers at the end look
 * only at the disk.
 */
#pragma once
// Test-only: an open vault in a real data folder (made by set-up) with a few
// records and pictures, and a place for backups beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/backup/backup_list.h"
#include "core/backup/backup_paths.h"
#include "core/backup/backup_set.h"
#include "core/backup/test_restore.h"
#include "core/base/test_support.h"
#include "core/open_vault/open_vault_test_util.h"

namespace quen::backup::test {

namespace fs = std::filesystem;
using open_vault::test::DataFolder;

// A record id: "01J" and 23 characters of the id alphabet from `n`.
inline std::string record_id(unsigned n) {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::string id = "01J";
  for (int i = 0; i < 23; ++i) {
    // Takes the lowest base-32 digit first; the added 7 * i keeps the tail from being all zeros.
    // For n = 100 the digits are 4, 3, 7, giving "01J437…".
    id += kAlphabet[n % 32];
    n = n / 32 + 7u * static_cast<unsigned>(i);
  }
  return id;
}

inline std::string picture_bytes(unsigned n) {
  // The length grows with n, 2013 bytes for picture 0 and 2014 for picture 1, so mixed-up pictures
  // cannot compare equal.
  return std::string("\xFF\xD8\xFF\xE0", 4) + "picture " + std::to_string(n) + std::string(2000 + n, 'p');
}

struct BackupFixture : public ::testing::Test {
  DataFolder data;
  // Empty until SetUp has opened the data folder.
  std::optional<open_vault::OpenVault> open;
  fs::path place;                     // the folder the user chooses
  std::vector<std::string> pictures;  // attachment ids

  void SetUp() override {
    auto opened = data.open(data.daily);
    ASSERT_TRUE(opened) << base::error_text(opened.error());
    open.emplace(std::move(*opened));
    for (unsigned i = 0; i < 3; ++i) open_vault::test::add_record(*open, record_id(i), "Record " + std::to_string(i));
    for (unsigned i = 0; i < 2; ++i) {
      // Numbers from 100 keep these ids apart from the records' 0 to 2.
      pictures.push_back(record_id(100 + i));
      open_vault::test::add_attachment(*open, pictures.back(), picture_bytes(i));
    }
    place = data.dir.path / "stick";
  }

  index::MutableBorrowedVault parts() { return open->borrow(); }
  fs::path root() const { return place / "Quenmarrow backup"; }

  base::Result<BackupTest> make() { return create_backup(parts(), place); }
  BackupTest make_ok() {
    auto made = make();
    EXPECT_TRUE(made) << base::error_text(made.error());
    return made ? *made : BackupTest{};
  }

  List list() {
    auto l = read_backup_list(open->vault);
    EXPECT_TRUE(l);
    return l ? *l : List{};
  }
  std::string vault_text(std::string_view path) const {
    // A missing file reads as empty text, so log() works before the first backup.
    const auto* bytes = open->vault.loaded->files.find(path);
    return bytes ? std::string(base::as_text(*bytes)) : std::string();
  }
  std::string log() const { return vault_text("recovery/restore-test-log.md"); }
};

// The names directly in a folder.
inline std::set<std::string> names_in(const fs::path& folder) { return open_vault::test::names_in_folder(folder); }

inline std::string sha256sum(const fs::path& file) {
  auto [rc, out] = test_support::run_capture("sha256sum " + test_support::shell_quote(file.string()));
  EXPECT_EQ(rc, 0) << out;
  // A SHA-256 digest is 64 hex characters; the file's name follows it in the output.
  return out.substr(0, 64);
}

}  // namespace quen::backup::test
