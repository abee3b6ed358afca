#include "core/base/error_messages.h"
#include "core/exchange/export.h"

#include <gtest/gtest.h>

#include <set>

#include "core/exchange/exchange_test_util.h"
#include "core/testing/fault_file_system.h"

namespace quen::exchange {
namespace {

using namespace test;

constexpr std::string_view kName = "vault-2026-01-31.tar.age";

std::set<std::string> names_in(const fs::path& folder) { return open_vault::test::names_in_folder(folder); }

TEST(Export, TheRealToolsCheckAndOpenTheArchive) {
  FilledVault v;
  const fs::path out = v.data.dir.path / "out" / "deeper";  // made with its parents
  auto exported = export_vault_archive(v.parts(), out);
  ASSERT_TRUE(exported) << base::error_text(exported.error());
  EXPECT_EQ(*exported, (ExportedArchive{out.string(), {std::string(kName)}}));
  EXPECT_EQ(names_in(out), (std::set<std::string>{std::string(kName), std::string(kName) + ".sha256"}));

  EXPECT_EQ(run("cd " + shell_quote(out.string()) + " && sha256sum -c --status " + std::string(kName) + ".sha256"), 0);

  const fs::path archive = out / kName;
  const std::string expected_listing =
      "VAULT.md\napp/settings.json\naudit/log.jsonl\nhistory/" + std::string(kIdA) +
      "/2026-01-31T12-00-00Z.md\nrecords/myself/" + std::string(kIdA) + ".md\nrecords/myself/" + std::string(kIdB) +
      ".md\nfiles/" + std::string(kIdA) + ".jpg\nfiles/" + std::string(kIdB) + ".jpg\n";
  for (const auto* code : {&v.data.daily, &v.data.paper}) {
    auto [status, names] = run_capture("age -d -i " + shell_quote(code->identity.string()) + " " +
                                       shell_quote(archive.string()) + " | tar -tf -");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(names, expected_listing);
  }
  // Every member: a regular file, mode 0600, owner 0/0, time 1970-01-01.
  auto [status, verbose] = run_capture("age -d -i " + shell_quote(v.data.daily.identity.string()) + " " +
                                       shell_quote(archive.string()) + " | TZ=UTC tar --numeric-owner -tvf -");
  ASSERT_EQ(status, 0);
  std::size_t lines = 0;
  for (std::size_t pos = 0; pos < verbose.size(); pos = verbose.find('\n', pos) + 1, ++lines) {
    std::string line = verbose.substr(pos, verbose.find('\n', pos) - pos);
    EXPECT_TRUE(line.starts_with("-rw------- 0/0 ")) << line;
    EXPECT_NE(line.find(" 1970-01-01 00:00 "), std::string::npos) << line;
  }
  EXPECT_EQ(lines, 8u);

  // The plain stream ends in 1024 zero bytes; the pictures come out equal.
  const fs::path plain = v.data.dir.path / "plain.tar";
  ASSERT_EQ(run("age -d -i " + shell_quote(v.data.paper.identity.string()) + " -o " + shell_quote(plain.string()) +
                " " + shell_quote(archive.string())),
            0);
  auto bytes = test_support::read_bytes(plain);
  ASSERT_GE(bytes.size(), 1024u);
  EXPECT_TRUE(std::all_of(bytes.end() - 1024, bytes.end(), [](std::uint8_t b) { return b == 0; }));
  const fs::path x = v.data.dir.path / "x";
  fs::create_directories(x);
  ASSERT_EQ(run("tar -xf " + shell_quote(plain.string()) + " -C " + shell_quote(x.string())), 0);
  EXPECT_EQ(test_support::read_text(x / "files" / (std::string(kIdA) + ".jpg")), picture(1));
  EXPECT_EQ(test_support::read_text(x / "files" / (std::string(kIdB) + ".jpg")), picture(2, 5000));

  // The READ-ME-FIRST page's commands, with the archive's name, open it.
  const fs::path readme = v.data.dir.path / "readme";
  fs::create_directories(readme);
  fs::copy_file(v.data.paper.identity, readme / "paper-code.txt");
  fs::copy_file(archive, readme / kName);
  ASSERT_EQ(run("cd " + shell_quote(readme.string()) + " && mkdir vault && age -d -i paper-code.txt -o vault.tar " +
                std::string(kName) + " && tar -xf vault.tar -C vault"),
            0);
  EXPECT_EQ(test_support::read_text(readme / "vault" / "app" / "settings.json"), R"({"level":"guided"})");

  // The audit log ends with "export".
  const auto* log = v.open->vault.loaded->files.find("audit/log.jsonl");
  ASSERT_NE(log, nullptr);
  EXPECT_NE(std::string(base::as_text(*log)).rfind("\"action\":\"export\""), std::string::npos);
}

TEST(Export, ASecondExportThatDayWritesNothing) {
  FilledVault v;
  const fs::path out = v.data.dir.path / "out";
  ASSERT_TRUE(export_vault_archive(v.parts(), out));
  const auto before = test_support::read_bytes(out / kName);
  const auto log_before = std::string(base::as_text(*v.open->vault.loaded->files.find("audit/log.jsonl")));
  auto again = export_vault_archive(v.parts(), out);
  ASSERT_FALSE(again);
  EXPECT_EQ(base::describe_error(again.error()).message,
            "vault-2026-01-31.tar.age is already there. Nothing was written.");
  EXPECT_EQ(test_support::read_bytes(out / kName), before);
  EXPECT_EQ(names_in(out).size(), 2u);
  EXPECT_EQ(std::string(base::as_text(*v.open->vault.loaded->files.find("audit/log.jsonl"))), log_before);
}

TEST(Export, AnUnreadableVaultMakesNoFolder) {
  FilledVault v;
  v.open.reset();
  test_support::write_text(v.data.vault_file(), "not an age file");
  auto opened = v.data.open(v.data.daily);
  ASSERT_TRUE(opened);
  v.open.emplace(std::move(*opened));
  ASSERT_FALSE(v.open->vault.is_loaded());
  const fs::path out = v.data.dir.path / "never";
  auto refused = export_vault_archive(v.parts(), out);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().has_code("archiveNotWhole"));
  EXPECT_FALSE(fs::exists(out));
}

TEST(Export, AnEmptyRecipientListLeavesNoFile) {
  FilledVault v;
  // The save itself refuses a vault without recipients, so the loaded map is
  // changed in place.
  v.open->vault.loaded->files.put(*vault::vault_path("app/recipients.txt"), base::secure_copy("# nobody\n"));
  const fs::path out = v.data.dir.path / "out";
  auto refused = export_vault_archive(v.parts(), out);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(base::ErrorKind::encryption));
  EXPECT_TRUE(names_in(out).empty());
}

TEST(Export, AnAttachmentThatDoesNotDecryptFailsWithItsError) {
  FilledVault v;
  const auto& stored = v.open->vault.loaded->attachments.at(std::string(kIdB)).stored;
  test_support::write_text(stored, "garbage");
  const fs::path out = v.data.dir.path / "out";
  auto refused = export_vault_archive(v.parts(), out);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(base::ErrorKind::damaged)) << base::error_text(refused.error());
  EXPECT_TRUE(names_in(out).empty());  // no ".new" left
}

// Each file-system call of the export failing in turn: the export fails
// cleanly (nothing of it left in the folder, the vault as it was), except
// when the audit transaction fails after the archive is in place, which
// leaves both files and the vault unchanged.
TEST(Export, EveryFailingCallLeavesNothingHalfWritten) {
  FilledVault v;
  const fs::path out = v.data.dir.path / "out";
  v.data.faults->reset();
  auto first = export_vault_archive(v.parts(), out);
  ASSERT_TRUE(first) << base::error_text(first.error());
  const auto calls = v.data.faults->calls();
  // The first look for an archive of that name goes through the store's file
  // system too.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().op, vault::FsOp::stat);
  EXPECT_EQ(calls.front().path, out / kName);
  fs::remove_all(out);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(std::to_string(i) + " " + std::string(vault::fs_op_name(calls[i].op)) + " " + calls[i].path.string());
    const std::string revision = v.open->vault.loaded->revision;
    v.data.faults->reset();
    v.data.faults->fail_call(calls[i].op, calls[i].nth, std::make_error_code(std::errc::io_error));
    auto result = export_vault_archive(v.parts(), out);
    // Two calls only inform: the first look for an archive of that name (a
    // failure counts as nothing there) and the listing of the attachment
    // files' folder (their sizes unknown, they are read one at a time). The
    // export then succeeds all the same, with a whole archive.
    if ((calls[i].op == vault::FsOp::stat && calls[i].path == out / kName) ||
        (calls[i].op == vault::FsOp::list && calls[i].path == v.data.folder / "files")) {
      ASSERT_TRUE(result) << base::error_text(result.error());
      EXPECT_EQ(names_in(out), (std::set<std::string>{std::string(kName), std::string(kName) + ".sha256"}));
      EXPECT_EQ(run("cd " + shell_quote(out.string()) + " && sha256sum -c --status " + std::string(kName) + ".sha256"),
                0);
      fs::remove_all(out);
      continue;
    }
    ASSERT_FALSE(result) << "call " << i;
    // The attachment files are read (through the store's file system) before
    // the archive is written; every other call in the data folder is the
    // audit transaction's, after it.
    const bool in_data_folder = calls[i].path.string().starts_with(v.data.folder.string());
    if (in_data_folder && calls[i].op != vault::FsOp::open_reader) {
      EXPECT_EQ(names_in(out).size(), 2u);
      EXPECT_FALSE(fs::exists(out / (std::string(kName) + ".new")));
    } else {
      EXPECT_TRUE(!fs::exists(out) || names_in(out).empty());
    }
    EXPECT_EQ(v.open->vault.loaded->revision, revision);
    fs::remove_all(out);
  }
}

}  // namespace
}  // namespace quen::exchange
