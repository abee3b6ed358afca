/*
 * Checks set-up from the outside: what a finished folder holds, that the age and tar command-line
 * tools open it, and that a failure leaves things as they were. Failures come in two ways: a
 * FileWriter that fails at a chosen write, and a FaultFileSystem that first records the calls of a
 * clean run, which are then failed one at a time in fresh folders. The later tests put atomic
 * writes and the unlock file through the same file system. Several tests run shell commands, so
 * age and tar have to be installed.
 */
#include "core/setup/vault_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/base/byte_reader.h"
#include "core/base/test_support.h"
#include "core/setup/read_me.h"
#include "core/formats/tar.h"
#include "core/setup/read_me_test_util.h"
#include "platform/files.h"

namespace quen::setup {
namespace {

namespace fs = std::filesystem;

using test_support::run_capture;
std::string slurp(const fs::path& p) { return test_support::read_text(p); }
auto run(const std::string& command) { return run_capture(command); }

// Sorted because directory_iterator gives no fixed order, so the result can be compared with a
// literal list.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class VaultFolderTest : public ::testing::Test {
 protected:
  test_support::TempDir temp_{"quen-setup"};
  // Saves a code as text on a line of its own, the form in which age reads it with -i.
  void write_code(const codes::CodeKey& key, const fs::path& p) {
    auto text = codes::code_text(key);
    std::ofstream(p) << base::as_text(text) << "\n";
  }
  // Refers into temp_, so temp_ has to stay declared above it.
  const fs::path& dir_ = temp_.path;
  codes::CodeKey daily_ = codes::new_code();
  codes::CodeKey paper_ = codes::new_code();
};

TEST_F(VaultFolderTest, MarkerIsExact) {
  EXPECT_EQ(vault_marker_text().size(), 172u);
}

TEST_F(VaultFolderTest, NewFolderOpensWithEitherCodeInTheRealTools) {
  // None of a, b and vault exists yet, so the missing parents have to be made too.
  fs::path folder = dir_ / "a" / "b" / "vault";
  ASSERT_TRUE(create_vault_folder(folder, daily_, paper_));
  // The whole listing is compared, so a leftover ".new" file would fail here as well.
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"READ-ME-FIRST.txt", "vault.tar.age"}));
  EXPECT_EQ(slurp(folder / "READ-ME-FIRST.txt"), english_read_me());

  // Spelled out here rather than taken from set-up, so a change of the labels or of their order
  // shows.
  const std::string recipients = "# daily\n" + codes::code_recipient(daily_).text() + "\n# paper\n" +
                                 codes::code_recipient(paper_).text() + "\n";
  for (const auto* key : {&daily_, &paper_}) {
    write_code(*key, dir_ / "key.txt");
    fs::path out = dir_ / "out";
    // Made anew for each key: files unpacked with the daily code would otherwise satisfy the
    // checks for the PAPER code.
    fs::remove_all(out);
    fs::create_directory(out);
    auto [rc, text] = run("age -d -i " + (dir_ / "key.txt").string() + " -o " + (dir_ / "v.tar").string() + " " +
                          (folder / "vault.tar.age").string());
    ASSERT_EQ(rc, 0) << text;
    auto [lrc, listing] = run("tar -tvf " + (dir_ / "v.tar").string());
    ASSERT_EQ(lrc, 0) << listing;
    // The size is the marker's 172 bytes and the time is the epoch, so the entry does not tell
    // when the vault was made.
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
  // This path inside the tar decides where the picture lands under vault/; the name of the
  // encrypted file on disk is separate.
  const std::string entry = "files/01JABCDEFGHJKMNPQRSTVWXYZ0.png";
  const formats::TarItem items[] = {
      {entry, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size())}};
  auto one = formats::tar_of_entries(std::span<const formats::TarItem>(items, 1));
  ASSERT_TRUE(one);
  const codes::Recipient recipients[] = {codes::code_recipient(daily_), codes::code_recipient(paper_)};
  std::vector<std::uint8_t> encrypted;
  ASSERT_TRUE(codes::encrypt_to_recipients(recipients, *one, encrypted));
  fs::create_directory(folder / "files");
  // Passed to the helper without ".tar.age", because the page's command already has that ending
  // after NAME.
  const std::string name = "0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(platform::write_file_durably(folder / "files" / (name + ".tar.age"), encrypted));

  // A helper copies the folder and works in the copy, as the page says.
  fs::path copy = dir_ / "copy";
  fs::copy(folder, copy, fs::copy_options::recursive);
  // The false stands for a data folder, which keeps its attachments in files/ and not in ../files/
  // as a backup set does.
  auto [rc, out] = test::run_read_me_commands(copy, paper_, {name}, false);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(slurp(copy / "vault" / "VAULT.md"), vault_marker_text());
  // The picture starts with a non-ASCII byte and holds a CR LF pair, so equality shows that
  // nothing was converted on the way.
  EXPECT_EQ(slurp(copy / "vault" / entry), picture);
}

TEST_F(VaultFolderTest, RefusesAFolderThatHoldsSomething) {
  fs::create_directory(dir_ / "full");
  // A hidden, empty file is enough to make the folder count as not empty.
  std::ofstream(dir_ / "full" / ".keep") << "";
  auto r = create_vault_folder(dir_ / "full", daily_, paper_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, base::ErrorKind::folder_not_empty);
  EXPECT_EQ(entries(dir_ / "full"), std::vector<std::string>{".keep"});
}

// A failure at each write leaves the folder as it was, and a retry succeeds.
TEST_F(VaultFolderTest, FailureAtEachWriteLeavesNothingBehind) {
  // Covers a folder that was there before, which must stay, and one that was not, which must go.
  for (bool existed : {false, true}) {
    // Set-up makes two writes, the page and then the vault file; a third one would need a higher
    // bound here.
    for (int fail_at = 1; fail_at <= 2; ++fail_at) {
      // A name per case, such as f01 or f12, keeps the four runs apart.
      fs::path folder = dir_ / ("f" + std::to_string(existed) + std::to_string(fail_at)) / "data";
      if (existed) fs::create_directories(folder);
      int calls = 0;
      FileWriter failing = [&](const fs::path& target, std::span<const std::uint8_t> bytes,
                               std::string_view display) -> base::Status {
        // Counts calls from 1. When fail_at is 2 the page has already been written in full, so a
        // finished file and a half-written one both have to be taken away.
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
      // A file left over from the failed run would make this refuse the folder as not empty.
      EXPECT_TRUE(create_vault_folder(folder, daily_, paper_)) << "retry after failure at " << fail_at;
      EXPECT_EQ(entries(folder), (std::vector<std::string>{"READ-ME-FIRST.txt", "vault.tar.age"}));
    }
  }
}

TEST_F(VaultFolderTest, WriteReadMeReplacesThePage) {
  fs::path folder = dir_ / "data";
  ASSERT_TRUE(create_vault_folder(folder, daily_, paper_));
  ASSERT_TRUE(write_read_me_file(folder, "sr-Latn"));
  // Recognition needs the exact page, so this also shows that nothing of the English page was left
  // behind.
  EXPECT_EQ(detect_read_me_language(slurp(folder / "READ-ME-FIRST.txt")), std::optional<std::string>("sr-Latn"));
}

// Notes the order of the calls, and whether the vault file was there when the import ran.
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
    // Looked up at the time of the call, which is what proves that creation came before the
    // import.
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

#include <sys/stat.h>

#include <algorithm>

#include "core/codes/codes.h"
#include "core/setup/folder_probes.h"
#include "core/testing/fault_file_system.h"

namespace quen::setup {
namespace {

namespace fs = std::filesystem;
using quen::testing::FaultFileSystem;
using quen::testing::FsCall;
using quen::testing::fs_op_name;

// A folder that does not exist gives an empty list, where directory_iterator would throw. A caller
// that must tell the two apart checks for the folder itself.
std::vector<std::string> names_under(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string call_text(const FsCall& call) {
  return std::string(fs_op_name(call.op)) + " #" + std::to_string(call.nth) + " " + call.path.filename().string();
}

// Set-up through a fault-injecting file system: each call of a clean run is
// failed in turn. Either a clean error leaves nothing behind (and a retry
// works), or the set-up did not need that call and the folder is complete.
TEST(SetUpFaults, EveryCallOfCreateVaultFolder) {
  const codes::CodeKey daily = codes::new_code();
  const codes::CodeKey paper = codes::new_code();
  for (bool existed : {false, true}) {
    // The calls of a run without faults, used below as the list of places to fail. Recorded
    // separately for a new and an existing folder, since the two need not make the same calls.
    std::vector<FsCall> clean;
    {
      test_support::TempDir dir;
      const fs::path folder = dir.path / "parent" / "data";
      if (existed) fs::create_directories(folder);
      FaultFileSystem faults(platform::shared_real_file_system());
      ASSERT_TRUE(create_vault_folder(folder, daily, paper, faults));
      clean = faults.calls();
      if (!existed) {
        // Compared for equality within the permission bits: the owner has everything, group and
        // others nothing. Left out for an existing folder, because the test itself made that one.
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << "a new data folder is 0700";
      }
    }
    // Guards against a loop over nothing. Two atomic writes of three calls each (write, rename,
    // folder flush) already make six.
    ASSERT_GE(clean.size(), 6u);
    for (const FsCall& call : clean) {
      SCOPED_TRACE(std::string(existed ? "existing folder, " : "new folder, ") + call_text(call));
      test_support::TempDir dir;
      const fs::path folder = dir.path / "parent" / "data";
      if (existed) fs::create_directories(folder);
      FaultFileSystem faults(platform::shared_real_file_system());
      // The pair of op and nth finds the same call again, because the run does not differ from the
      // clean one up to that point.
      faults.fail_call(call.op, call.nth, std::make_error_code(std::errc::io_error));
      auto made = create_vault_folder(folder, daily, paper, faults);
      // Not every failure stops set-up: the Undo constructor, for one, takes a failed probe as the
      // end of its walk and goes on. The folder must then be complete.
      if (made) {
        EXPECT_EQ(names_under(folder), (std::vector<std::string>{"READ-ME-FIRST.txt", "vault.tar.age"}));
        continue;
      }
      EXPECT_EQ(made.error().kind, base::ErrorKind::io);
      if (existed) {
        EXPECT_TRUE(names_under(folder).empty());
      } else {
        // Set-up had to make "parent" as well, so its absence shows that both levels were taken
        // away.
        EXPECT_FALSE(fs::exists(dir.path / "parent"));
      }
      // Runs without faults on the same path, which has to be empty or gone for this to succeed.
      EXPECT_TRUE(create_vault_folder(folder, daily, paper)) << "a retry works";
    }
  }
}

// The folder probes through the seam: a failed look is never "present" and
// never "new".
TEST(SetUpFaults, FailedProbes) {
  test_support::TempDir dir;
  test_support::write_text(dir.path / "vault.tar.age", "v");
  test_support::write_text(dir.path / "unlock.age", "u");
  FaultFileSystem faults(platform::shared_real_file_system());
  // Both files exist, so a false below comes from the refused look and not from an absent file.
  faults.refuse_all(quen::testing::FsOp::stat, std::make_error_code(std::errc::permission_denied));
  EXPECT_FALSE(has_vault_file(dir.path, faults));
  EXPECT_FALSE(has_unlock_file(dir.path, faults));
  // "x" does not exist, but a look that fails cannot show that, so an io error is expected and not
  // a new folder.
  auto checked = check_folder_empty_or_new(dir.path / "x", faults);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().kind, base::ErrorKind::io);
  faults.reset();
  faults.refuse_all(quen::testing::FsOp::list, std::make_error_code(std::errc::permission_denied));
  checked = check_folder_empty_or_new(dir.path, faults);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().kind, base::ErrorKind::io);
  // Looking for one file by name needs no listing, so it still works while listing is refused.
  EXPECT_TRUE(has_vault_file(dir.path, faults));
}

// write_file_atomically through a fault-injecting file system: each call
// failed in turn leaves the old file as it was, or (a failed folder flush)
// the new one in place with the error told.
TEST(SetUpFaults, EveryCallOfAnAtomicWrite) {
  std::vector<FsCall> clean;
  {
    test_support::TempDir dir;
    // The old file is there from the start, so the write has to replace it and not merely create
    // it.
    test_support::write_text(dir.path / "READ-ME-FIRST.txt", "old");
    FaultFileSystem faults(platform::shared_real_file_system());
    ASSERT_TRUE(codes::write_file_atomically(faults, dir.path / "READ-ME-FIRST.txt",
                                             base::as_bytes(std::string_view("new")), "READ-ME-FIRST.txt"));
    clean = faults.calls();
  }
  ASSERT_EQ(clean.size(), 3u);  // write, rename, folder flush
  for (const FsCall& call : clean) {
    SCOPED_TRACE(call_text(call));
    test_support::TempDir dir;
    test_support::write_text(dir.path / "READ-ME-FIRST.txt", "old");
    FaultFileSystem faults(platform::shared_real_file_system());
    faults.fail_call(call.op, call.nth, std::make_error_code(std::errc::io_error));
    auto written = codes::write_file_atomically(faults, dir.path / "READ-ME-FIRST.txt",
                                                base::as_bytes(std::string_view("new")), "READ-ME-FIRST.txt");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, base::ErrorKind::io);
    EXPECT_EQ(written.error().file, "READ-ME-FIRST.txt");
    // When the write or the rename fails, the old text stands. The folder flush comes after the
    // rename, so the new text is already in place although an error is returned.
    EXPECT_EQ(test_support::read_text(dir.path / "READ-ME-FIRST.txt"),
              call.op == quen::testing::FsOp::sync_folder ? "new" : "old");
  }
}

// The unlock.age write and read go through the seam as well.
TEST(SetUpFaults, TheUnlockFileThroughTheSeam) {
  const codes::CodeKey old_daily = codes::new_code();
  const codes::CodeKey new_daily = codes::new_code();
  const std::string password = "correct horse battery";
  test_support::TempDir dir;
  ASSERT_TRUE(codes::write_unlock_file(dir.path, old_daily, password));
  const std::string before = test_support::read_text(dir.path / "unlock.age");
  FaultFileSystem faults(platform::shared_real_file_system());
  // Fails the step that would put the new file in the old one's place.
  faults.fail_call(quen::testing::FsOp::rename, 1, std::make_error_code(std::errc::io_error));
  auto written = codes::write_unlock_file(dir.path, new_daily, password, faults);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, base::ErrorKind::io);
  EXPECT_EQ(written.error().file, "unlock.age");
  // Byte for byte the same, so the file still belongs to old_daily.
  EXPECT_EQ(test_support::read_text(dir.path / "unlock.age"), before);
  faults.reset();
  faults.fail_call(quen::testing::FsOp::read, 1, std::make_error_code(std::errc::io_error));
  auto opened = codes::open_unlock_file(dir.path, password, faults);
  ASSERT_FALSE(opened);
  // A file that cannot be read is told as io, so it is not mistaken for a wrong password.
  EXPECT_EQ(opened.error().kind, base::ErrorKind::io);
  faults.reset();
  faults.fail_call(quen::testing::FsOp::remove, 1, std::make_error_code(std::errc::io_error));
  EXPECT_FALSE(codes::remove_unlock_file(dir.path, faults));
  // A failed removal is reported and leaves the file whole.
  EXPECT_EQ(test_support::read_text(dir.path / "unlock.age"), before);

  // A FIFO in place of unlock.age is a clear error, not a wait.
  fs::remove(dir.path / "unlock.age");
  // Opening a FIFO for reading normally blocks until a writer comes, so a plain open would hang
  // the test here. mkfifo is a POSIX call.
  ASSERT_EQ(::mkfifo((dir.path / "unlock.age").c_str(), 0600), 0);
  auto fifo = codes::open_unlock_file(dir.path, password);
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().kind, base::ErrorKind::io);
  EXPECT_EQ(fifo.error().file, "unlock.age");
}

}  // namespace
}  // namespace quen::setup
