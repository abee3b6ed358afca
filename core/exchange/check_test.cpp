/*
 * Tests the choice and the checking of archives against real ones, made by shell pipelines of tar
 * and age. A CheckArchives test fills the folder of an ArchiveFolder, lets find_archives choose
 * from it and hands the choice to check_archives with the folder's key. The FindArchives tests
 * judge names only, so a few placeholder bytes stand in for each archive there. Every
 * ArchiveFolder has its own temporary folder and key, so nothing passes from one test to the next.
 */
#include "core/base/error_messages.h"
#include "core/exchange/check.h"

#include <gtest/gtest.h>

#include "core/codes/testing_tools.h"
#include "core/testing/fault_file_system.h"
#include "core/exchange/import.h"

namespace quen::exchange {
namespace {

namespace fs = std::filesystem;
using codes::testing::run;
using codes::testing::shell_quote;

constexpr std::string_view kId = "01HZZZZZZZZZZZZZZZZZZZZZZA";

// A folder of archives made with GNU tar and the age tool.
struct ArchiveFolder {
  // The members below are initialised before this body runs, so `folder` already holds its path.
  ArchiveFolder() { fs::create_directories(folder); }

  // Writes `files` (path, content) under a staging folder and makes the
  // archive `name` of them with `tar --format=ustar` (extra options given
  // before the names), encrypted with `age -r` to `to`.
  fs::path make(std::string_view name, const std::vector<std::pair<std::string, std::string>>& files,
                const std::string& tar_options = "", const codes::CodeKey* to = nullptr) {
    // The number gives each archive its own staging folder, so the members of two archives never
    // mix. The first call uses "staging-0", a name the links test relies on.
    const fs::path staging = dir.path / ("staging-" + std::to_string(count++));
    std::string names;
    // Every file is named to tar one by one, so the members keep the order of `files` and no
    // folder entries are added. The names are quoted for the shell, since some tests use a
    // backslash in them.
    for (const auto& [path, content] : files) {
      fs::create_directories((staging / path).parent_path());
      codes::testing::write_bytes(staging / path, std::vector<std::uint8_t>(content.begin(), content.end()));
      names += " " + shell_quote(path);
    }
    const fs::path archive = folder / name;
    const std::string recipient = codes::code_recipient(to ? *to : key).text();
    // The `cd` makes the member names relative to the staging folder. This is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(run("cd " + shell_quote(staging.string()) + " && tar --format=ustar " + tar_options + " -cf -" + names +
                  " | age -r " + recipient + " -o " + shell_quote(archive.string())),
              0);
    return archive;
  }
  // A failed search marks the test as failed and yields an empty list. The message is built only
  // on failure, so error() is not asked of a success.
  std::vector<FoundArchive> found() {
    auto list = find_archives(folder);
    EXPECT_TRUE(list) << base::error_text(list.error());
    return list ? *list : std::vector<FoundArchive>{};
  }
  // The suffix goes after the whole name, giving "vault-2026-01-31.tar.age.sha256", which the
  // archive name pattern does not match.
  void checksum(const fs::path& archive, const std::string& text) {
    codes::testing::write_bytes(fs::path(archive.string() + ".sha256"),
                                std::vector<std::uint8_t>(text.begin(), text.end()));
  }

  // `folder` is built from `dir`, so `dir` must stay declared before it. The staging folders lie
  // beside "archives", not in it, and a listing of `folder` does not meet them.
  codes::testing::TempDir dir;
  fs::path folder = dir.path / "archives";
  codes::CodeKey key = codes::new_code();
  int count = 0;
};

// The digest comes from an outside tool, independent of the hashing code under test. sha256sum
// prints 64 hex digits before the file name, and only those are kept.
std::string digest_of(const fs::path& file) {
  auto [status, out] = test_support::run_capture("sha256sum " + shell_quote(file.string()));
  EXPECT_EQ(status, 0);
  return out.substr(0, 64);
}

std::string record(std::string_view id) { return "records/myself/" + std::string(id) + ".md"; }

TEST(FindArchives, TheLatestOfEachKindAndAVaultArchiveAlone) {
  ArchiveFolder a;
  // Three names fail the pattern: c9 is beyond c5, "2026-1-31" has a one-digit month, and
  // notes.txt has no such form. The c1 archive matches and is newer than both vaults, yet it must
  // give way to them.
  for (const char* name : {"vault-2025-01-01.tar.age", "vault-2026-01-31.tar.age", "c1-2026-02-01.tar.age",
                           "c9-2026-01-01.tar.age", "vault-2026-1-31.tar.age", "notes.txt"})
    codes::testing::write_bytes(a.folder / name, std::vector<std::uint8_t>{1});
  auto list = a.found();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (FoundArchive{"vault", a.folder / "vault-2026-01-31.tar.age", "2026-01-31"}));

  ArchiveFolder c;
  // The newest c1 wins over the 2018 one. c3 is created first and has the latest date, so only
  // ordering by kind puts c1 in front.
  for (const char* name : {"c3-2020-01-01.tar.age", "c1-2019-05-05.tar.age", "c1-2018-05-05.tar.age"})
    codes::testing::write_bytes(c.folder / name, std::vector<std::uint8_t>{1});
  auto compartments = c.found();
  ASSERT_EQ(compartments.size(), 2u);
  EXPECT_EQ(compartments[0].kind, "c1");
  EXPECT_EQ(compartments[0].date, "2019-05-05");
  EXPECT_EQ(compartments[1].kind, "c3");

  ArchiveFolder none;
  // An empty folder can be listed but offers no match, which is a different error from a folder
  // that cannot be listed.
  auto nothing = find_archives(none.folder);
  ASSERT_FALSE(nothing);
  EXPECT_TRUE(nothing.error().has_code("noArchive"));
  auto unlisted = find_archives(none.folder / "missing");
  ASSERT_FALSE(unlisted);
  EXPECT_TRUE(unlisted.error().is(base::ErrorKind::io));
}

TEST(FindArchives, AFailedListingIsACleanErrorAndTouchesNothing) {
  ArchiveFolder a;
  const std::string bytes = "not really an archive";
  codes::testing::write_bytes(a.folder / "vault-2024-01-01.tar.age", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  testing::FaultFileSystem faults(platform::shared_real_file_system());
  faults.refuse_all(testing::FsOp::list, std::make_error_code(std::errc::permission_denied));
  auto listed = find_archives(a.folder, faults);
  ASSERT_FALSE(listed);
  EXPECT_TRUE(listed.error().is(base::ErrorKind::io));
  EXPECT_NE(base::error_text(listed.error()).find("the chosen folder"), std::string::npos)
      << base::error_text(listed.error());
  const auto calls = faults.calls();
  ASSERT_EQ(calls.size(), 1u) << "the listing fails first and nothing else is asked or written";
  EXPECT_EQ(calls[0].op, testing::FsOp::list);
  EXPECT_TRUE(calls[0].failed);
  std::vector<std::string> names;
  // Read directly from the disk, past the fault-injecting file system, so the refusal of listings
  // does not apply here.
  for (const auto& entry : fs::directory_iterator(a.folder)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"vault-2024-01-01.tar.age"});

  // The same search on the same folder must succeed once the fault is lifted.
  faults.reset();
  auto found = find_archives(a.folder, faults);
  ASSERT_TRUE(found) << base::error_text(found.error());
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].kind, "vault");
}

TEST(MemberPaths, RecordsAttachmentsAndTheirPlaceInTheNewVault) {
  EXPECT_TRUE(is_record_member("records/myself/X.md"));
  // The middle part is free, and the name need not be a record id, as "X.md" above shows. Only the
  // number of parts decides the next two refusals.
  EXPECT_TRUE(is_record_member("records/anything/" + std::string(kId) + ".md"));
  EXPECT_FALSE(is_record_member("records/a/b/X.md"));
  EXPECT_FALSE(is_record_member("records/X.md"));
  EXPECT_FALSE(is_record_member("history/a/X.md"));
  EXPECT_EQ(attachment_member_id("files/" + std::string(kId) + ".jpg"), kId);
  // The id ends at the first dot, so a double extension does no harm; without a dot there is no
  // id.
  EXPECT_EQ(attachment_member_id("files/" + std::string(kId) + ".tar.gz"), kId);
  EXPECT_FALSE(attachment_member_id("files/short.jpg"));
  EXPECT_FALSE(attachment_member_id("files/" + std::string(kId)));
  EXPECT_EQ(archive_member_path("vault", "VAULT.md"), std::nullopt);
  EXPECT_EQ(archive_member_path("vault", "app/recipients.txt"), std::nullopt);
  EXPECT_EQ(archive_member_path("c2", "app/attachments.json"), std::nullopt);
  EXPECT_EQ(archive_member_path("c2", "COMPARTMENT.md"), std::nullopt);
  // Only the marker of the archive's own kind is dropped; the other kind's marker is an ordinary
  // file and keeps its path.
  EXPECT_EQ(archive_member_path("c2", "VAULT.md"), "VAULT.md");
  EXPECT_EQ(archive_member_path("vault", "COMPARTMENT.md"), "COMPARTMENT.md");
  EXPECT_EQ(archive_member_path("c3", "audit/log.jsonl"), "audit/c3.jsonl");
  EXPECT_EQ(archive_member_path("vault", "audit/log.jsonl"), "audit/log.jsonl");
}

TEST(CheckArchives, CountsRecordsAndAttachmentsAndPassesOverLinksAndDevices) {
  ArchiveFolder a;
  // This first archive serves only to fill the staging folder; it is removed and made again once
  // the links are there.
  const fs::path archive = a.make("vault-2026-01-31.tar.age",
                                  {{"VAULT.md", "marker"},
                                   {record(kId), "r"},
                                   {"records/other/Y.md", "shape only"},
                                   {"files/" + std::string(kId) + ".jpg", "picture"},
                                   {"files/notes.txt", "plain"}});
  // Links and a device beside them: passed over, never followed.
  const fs::path staging = a.dir.path / "staging-0";
  fs::create_symlink("/etc/passwd", staging / "records" / "myself" / "L.md");
  fs::create_hard_link(staging / "VAULT.md", staging / "hard");
  fs::remove(archive);
  // VAULT.md is named before `hard`, so tar stores its content once and `hard` as a link to it.
  ASSERT_EQ(run("cd " + shell_quote(staging.string()) + " && tar --format=ustar -cf - VAULT.md records files hard " +
                "/dev/null 2>/dev/null | age -r " + codes::code_recipient(a.key).text() + " -o " +
                shell_quote(archive.string())),
            0);
  auto summaries = check_archives(a.found(), a.key);
  ASSERT_TRUE(summaries) << base::error_text(summaries.error());
  ASSERT_EQ(summaries->size(), 1u);
  // Two records, because Y.md counts by its path alone, and L.md would have made three had the
  // link counted. One attachment, because "notes" is not a record id.
  EXPECT_EQ((*summaries)[0], (ArchiveSummary{"vault-2026-01-31.tar.age", "2026-01-31", 2, 1}));
}

TEST(CheckArchives, ChecksumFiles) {
  ArchiveFolder a;
  const fs::path archive = a.make("vault-2026-01-31.tar.age", {{"VAULT.md", "m"}});
  std::string digest = digest_of(archive);
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string edited = digest;
  // One hex digit is swapped for another, so the text keeps its length and form and only the
  // comparison can refuse it.
  edited[10] = edited[10] == '0' ? '1' : '0';
  struct Case {
    std::optional<std::string> text;
    bool passes;
  } cases[] = {{std::nullopt, true},
               {digest + "  vault-2026-01-31.tar.age\n", true},
               {"\n\t " + upper + " anything after", true},
               {edited + "  vault-2026-01-31.tar.age\n", false},
               {"", false},
               {digest.substr(0, 63), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("(none)"));
    // Clears the file of the previous round, so that the case without text really has none;
    // removing a missing file is no error.
    fs::remove(archive.string() + ".sha256");
    if (c.text) a.checksum(archive, *c.text);
    auto checked = check_archives(a.found(), a.key);
    EXPECT_EQ(bool(checked), c.passes);
    if (!checked && !c.passes) {
      EXPECT_TRUE(checked.error().is(base::ErrorKind::damaged));
      EXPECT_EQ(checked.error().reason, "it does not match its checksum");
    }
  }
}

struct Refusal {
  std::string label;
  std::vector<std::pair<std::string, std::string>> files;
  std::string tar_options;
  base::ErrorKind kind;
  std::string reason;  // for `damaged`
};

TEST(CheckArchives, HostileAndBrokenArchivesAreRefused) {
  // The transform renames "a" only inside the archive, so nothing is written outside the staging
  // folder, and -P keeps tar from stripping the leading "../" or "/". --no-unquote makes tar take
  // the backslash literally. In the first case a COMPARTMENT.md does not make up for the absent
  // VAULT.md.
  const std::vector<Refusal> refusals = {
      {"no marker", {{"records/a/X.md", "x"}, {"COMPARTMENT.md", "c"}}, "", base::ErrorKind::damaged,
       "it holds no VAULT.md"},
      {"dot-dot", {{"VAULT.md", "m"}, {"a", "evil"}}, "-P --transform=s,^a$,../x,", base::ErrorKind::damaged,
       "an entry has an unsafe path"},
      {"absolute", {{"VAULT.md", "m"}, {"a", "evil"}}, "-P --transform=s,^a$,/abs,", base::ErrorKind::damaged,
       "an entry has an unsafe path"},
      {"colon", {{"VAULT.md", "m"}, {"a:b", "evil"}}, "", base::ErrorKind::damaged,
       "an entry has an unsafe path"},
      {"backslash", {{"VAULT.md", "m"}, {"a\\b", "evil"}}, "--no-unquote", base::ErrorKind::damaged,
       "an entry has an unsafe path"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.label);
    ArchiveFolder a;
    a.make("vault-2026-01-31.tar.age", r.files, r.tar_options);
    auto checked = check_archives(a.found(), a.key);
    ASSERT_FALSE(checked);
    EXPECT_TRUE(checked.error().is(r.kind)) << base::error_text(checked.error());
    EXPECT_EQ(checked.error().reason, r.reason);
    EXPECT_EQ(checked.error().file, "vault-2026-01-31.tar.age");
  }
}

TEST(CheckArchives, AWrongCodeACutArchiveAndAFolderNamedLikeOne) {
  ArchiveFolder a;
  codes::CodeKey other = codes::new_code();
  a.make("vault-2026-01-31.tar.age", {{"VAULT.md", "m"}}, "", &other);
  auto wrong = check_archives(a.found(), a.key);
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().is(base::ErrorKind::wrong_code));

  ArchiveFolder cut;
  // The big member makes the encrypted data span more than one age chunk. Cutting 100 bytes leaves
  // the header and the first chunk whole, so the damage shows only when the archive is read to its
  // end.
  const fs::path archive = cut.make("vault-2026-01-31.tar.age", {{"VAULT.md", "m"}, {"big", std::string(100000, 'b')}});
  fs::resize_file(archive, fs::file_size(archive) - 100);
  auto short_one = check_archives(cut.found(), cut.key);
  ASSERT_FALSE(short_one);
  EXPECT_TRUE(short_one.error().is(base::ErrorKind::damaged));

  ArchiveFolder folder;
  // The search does not look at entry types and returns this folder as an archive; the failure
  // comes when the check opens it.
  fs::create_directories(folder.folder / "vault-2026-01-31.tar.age");
  auto io = check_archives(folder.found(), folder.key);
  ASSERT_FALSE(io);
  EXPECT_TRUE(io.error().is(base::ErrorKind::io));
}

TEST(CheckArchives, CompartmentsWithOnePathMustAgree) {
  ArchiveFolder same;
  // The record agrees in both archives. The logs differ but still pass, because they map to
  // audit/c1.jsonl and audit/c3.jsonl, and the differing markers map to nothing.
  same.make("c1-2026-01-01.tar.age", {{"COMPARTMENT.md", "1"}, {record(kId), "same"}, {"audit/log.jsonl", "a\n"}});
  same.make("c3-2026-01-01.tar.age", {{"COMPARTMENT.md", "3"}, {record(kId), "same"}, {"audit/log.jsonl", "b\n"}});
  auto passed = check_archives(same.found(), same.key);
  ASSERT_TRUE(passed) << base::error_text(passed.error());
  ASSERT_EQ(passed->size(), 2u);
  EXPECT_EQ((*passed)[0].file, "c1-2026-01-01.tar.age");

  ArchiveFolder differ;
  differ.make("c1-2026-01-01.tar.age", {{"COMPARTMENT.md", "1"}, {record(kId), "one"}});
  differ.make("c2-2026-01-01.tar.age", {{"COMPARTMENT.md", "2"}, {record(kId), "two"}});
  auto refused = check_archives(differ.found(), differ.key);
  ASSERT_FALSE(refused);
  // The archive that held the path first is named first, here c1, since archives are checked in
  // list order.
  EXPECT_EQ(base::describe_error(refused.error()).message,
            "c1-2026-01-01.tar.age and c2-2026-01-01.tar.age both hold " + record(kId) +
                ", with different contents. Nothing was brought in, because choosing one is for you to decide.");
}

}  // namespace
}  // namespace quen::exchange
