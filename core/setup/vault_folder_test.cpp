#include "core/setup/vault_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/base/byte_reader.h"
#include "core/base/test_support.h"
#include "core/setup/read_me.h"
#include "core/setup/read_me_test_util.h"
#include "core/vault/tar.h"
#include "platform/files.h"

namespace quen::setup {
namespace {

namespace fs = std::filesystem;

using test_support::run_capture;
std::string slurp(const fs::path& p) { return test_support::read_text(p); }
auto run(const std::string& command) { return run_capture(command); }

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class VaultFolderTest : public testing::Test {
 protected:
  test_support::TempDir temp_{"quen-setup"};
  void write_code(const codes::CodeKey& key, const fs::path& p) {
    auto text = codes::code_text(key);
    std::ofstream(p) << base::as_text(text) << "\n";
  }
  const fs::path& dir_ = temp_.path;
  codes::CodeKey daily_ = codes::new_code();
  codes::CodeKey paper_ = codes::new_code();
};

TEST_F(VaultFolderTest, MarkerIsExact) {
  EXPECT_EQ(vault_marker_text().size(), 172u);
}

TEST_F(VaultFolderTest, NewFolderOpensWithEitherCodeInTheRealTools) {
  fs::path folder = dir_ / "a" / "b" / "vault";
  ASSERT_TRUE(create_vault_folder(folder, daily_, paper_));
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"READ-ME-FIRST.txt", "vault.tar.age"}));
  EXPECT_EQ(slurp(folder / "READ-ME-FIRST.txt"), english_read_me());

  const std::string recipients = "# daily\n" + codes::code_recipient(daily_).text() + "\n# paper\n" +
                                 codes::code_recipient(paper_).text() + "\n";
  for (const auto* key : {&daily_, &paper_}) {
    write_code(*key, dir_ / "key.txt");
    fs::path out = dir_ / "out";
    fs::remove_all(out);
    fs::create_directory(out);
    auto [rc, text] = run("age -d -i " + (dir_ / "key.txt").string() + " -o " + (dir_ / "v.tar").string() + " " +
                          (folder / "vault.tar.age").string());
    ASSERT_EQ(rc, 0) << text;
    auto [lrc, listing] = run("tar -tvf " + (dir_ / "v.tar").string());
    ASSERT_EQ(lrc, 0) << listing;
    EXPECT_NE(listing.find("172 1970-01-01 00:00 VAULT.md"), std::string::npos) << listing;
    EXPECT_NE(listing.find("app/recipients.txt"), std::string::npos) << listing;
    auto [xrc, xout] = run("tar -xf " + (dir_ / "v.tar").string() + " -C " + out.string());
    ASSERT_EQ(xrc, 0) << xout;
    EXPECT_EQ(entries(out), (std::vector<std::string>{"VAULT.md", "app"}));
    EXPECT_EQ(slurp(out / "VAULT.md"), vault_marker_text());
    EXPECT_EQ(slurp(out / "app" / "recipients.txt"), recipients);
  }
}

// The promise of the product: the page's own Linux commands, typed in a copy
// of the data folder with the PAPER code, open the vault and its attachments.
TEST_F(VaultFolderTest, ThePagesOwnCommandsOpenEverything) {
  fs::path folder = dir_ / "data";
  ASSERT_TRUE(create_vault_folder(folder, daily_, paper_));
  // An attachment file as the vault keeps one: an age file over a one-entry tar.
  const std::string picture = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, '\x42');
  const std::string entry = "files/01JABCDEFGHJKMNPQRSTVWXYZ0.png";
  const vault::TarItem items[] = {
      {entry, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size())}};
  auto one = vault::tar_of_entries(std::span<const vault::TarItem>(items, 1));
  ASSERT_TRUE(one);
  const codes::Recipient recipients[] = {codes::code_recipient(daily_), codes::code_recipient(paper_)};
  std::vector<std::uint8_t> encrypted;
  ASSERT_TRUE(codes::encrypt_to_recipients(recipients, *one, encrypted));
  fs::create_directory(folder / "files");
  const std::string name = "0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(platform::write_file_durably(folder / "files" / (name + ".tar.age"), encrypted));

  // A helper copies the folder and works in the copy, as the page says.
  fs::path copy = dir_ / "copy";
  fs::copy(folder, copy, fs::copy_options::recursive);
  auto [rc, out] = test::run_read_me_commands(copy, paper_, {name}, false);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(slurp(copy / "vault" / "VAULT.md"), vault_marker_text());
  EXPECT_EQ(slurp(copy / "vault" / entry), picture);
}

TEST_F(VaultFolderTest, RefusesAFolderThatHoldsSomething) {
  fs::create_directory(dir_ / "full");
  std::ofstream(dir_ / "full" / ".keep") << "";
  auto r = create_vault_folder(dir_ / "full", daily_, paper_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, base::ErrorKind::folder_not_empty);
  EXPECT_EQ(entries(dir_ / "full"), std::vector<std::string>{".keep"});
}

// A failure at each write leaves the folder as it was, and a retry succeeds.
TEST_F(VaultFolderTest, FailureAtEachWriteLeavesNothingBehind) {
  for (bool existed : {false, true}) {
    for (int fail_at = 1; fail_at <= 2; ++fail_at) {
      fs::path folder = dir_ / ("f" + std::to_string(existed) + std::to_string(fail_at)) / "data";
      if (existed) fs::create_directories(folder);
      int calls = 0;
      FileWriter failing = [&](const fs::path& target, std::span<const std::uint8_t> bytes,
                               std::string_view display) -> base::Status {
        if (++calls == fail_at) {
          // Leave a partial ".new" as an interrupted write would.
          (void)platform::write_file_durably(fs::path(target.string() + ".new"), bytes.first(bytes.size() / 2));
          return base::fail(base::io_error(display, std::make_error_code(std::errc::no_space_on_device)));
        }
        return codes::write_file_atomically(target, bytes, display);
      };
      auto r = create_vault_folder(folder, daily_, paper_, failing);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind, base::ErrorKind::io);
      EXPECT_EQ(r.error().file, fail_at == 1 ? "READ-ME-FIRST.txt" : "vault.tar.age");
      if (existed) {
        EXPECT_TRUE(entries(folder).empty()) << fail_at;
      } else {
        EXPECT_FALSE(fs::exists(folder.parent_path())) << fail_at;  // the parents it made are gone too
      }
      EXPECT_TRUE(create_vault_folder(folder, daily_, paper_)) << "retry after failure at " << fail_at;
      EXPECT_EQ(entries(folder), (std::vector<std::string>{"READ-ME-FIRST.txt", "vault.tar.age"}));
    }
  }
}

TEST_F(VaultFolderTest, WriteReadMeReplacesThePage) {
  fs::path folder = dir_ / "data";
  ASSERT_TRUE(create_vault_folder(folder, daily_, paper_));
  ASSERT_TRUE(write_read_me_file(folder, "sr-Latn"));
  EXPECT_EQ(detect_read_me_language(slurp(folder / "READ-ME-FIRST.txt")), std::optional<std::string>("sr-Latn"));
}

class RecordingImport final : public ArchiveImport {
 public:
  bool check_fails = false;
  std::vector<std::string> calls;
  base::Status check_archives() override {
    calls.push_back("check");
    if (check_fails) return base::fail(base::coded_refusal_error(base::coded("noArchive")));
    return {};
  }
  base::Status import_archives(const fs::path& folder, const codes::CodeKey&, const base::Clock&) override {
    calls.push_back(fs::exists(folder / "vault.tar.age") ? "import into a new vault" : "import without a vault");
    return {};
  }
};

TEST_F(VaultFolderTest, FromArchivesChecksFirstThenCreatesThenImports) {
  base::SystemClock clock;
  RecordingImport refusing;
  refusing.check_fails = true;
  auto r = create_vault_from_archives(dir_ / "a", daily_, paper_, refusing, clock);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().has_code("noArchive"));
  EXPECT_FALSE(fs::exists(dir_ / "a"));  // nothing written before the archives check
  RecordingImport ok;
  ASSERT_TRUE(create_vault_from_archives(dir_ / "b", daily_, paper_, ok, clock));
  EXPECT_EQ(ok.calls, (std::vector<std::string>{"check", "import into a new vault"}));
}

}  // namespace
}  // namespace quen::setup
