/*
 * Checks how a transaction reads, lists, removes and applies staged changes over a small committed
 * vault. No store takes part, so commit_transaction is not exercised here. The fixture builds
 * `files` and `attachments` anew for each test, and the table-driven tests make a new Transaction
 * for each case, so nothing staged in one case reaches the next. Staging must leave the committed
 * maps alone; the last test then moves the staged changes into `files` and compares the result.
 */
#include "core/vault/transaction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quen::vault {
namespace {

using base::SecureBytes;
using base::ErrorKind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Both ids have 26 characters of the record-id alphabet, so stage_removal accepts paths made from
// them. kOther differs in its last letter and sorts after kId, which the path order expected in
// the last test relies on. The fixture does not commit kOther.
constexpr std::string_view kId = "01HQ3Z8M4N5P6R7S8T9V0W1X2Y";
constexpr std::string_view kOther = "01HQ3Z8M4N5P6R7S8T9V0W1X2Z";

SecureBytes bytes_of(std::string_view text) { return base::secure_copy(text); }
std::string text_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// For valid vault paths only: the result is dereferenced without a check.
VaultPath path_of(std::string_view text) { return *vault_path(text); }

void put(FileMap& files, std::string_view path, std::string_view text) { files.put(path_of(path), bytes_of(text)); }

// Copies the bytes, so the result stays valid when the transaction changes. An absent or removed
// path gives none, which differs from the empty text of an empty file.
std::optional<std::string> seen(const Transaction& tx, std::string_view path) {
  auto bytes = read_staged(tx, path);
  if (!bytes) return std::nullopt;
  return text_of(*bytes);
}

struct Staging : ::testing::Test {
  FileMap files;
  AttachmentMap attachments;
  Staging() {
    put(files, "VAULT.md", "marker");
    put(files, "records/people/" + std::string(kId) + ".md", "current");
    put(files, "history/" + std::string(kId) + "/20260131T120000Z.md", "v1");
    // "-" is byte 0x2D and "." is 0x2E, so this name sorts before "20260131T120000Z.md" although
    // it holds the later copy. The expected lists below follow that order.
    put(files, "history/" + std::string(kId) + "/20260131T120000Z-2.md", "v2");
    // A nested file: list_staged leaves it out, stage_removal would refuse its shape, and
    // stage_folder_removal has to take it all the same.
    put(files, "history/" + std::string(kId) + "/deeper/x.md", "deep");
    std::string entry = "files/" + std::string(kId) + ".jpg";
    // The disk path is a mere value, as no test here opens it.
    attachments.emplace(std::string(kId), AttachmentFile{std::string(kId), path_of(entry), "/data/files/a.tar.age"});
  }
};

// Every case plays its steps on the same committed record and reads it back, so the last step
// decides the answer. With no steps, the committed text shows through.
TEST_F(Staging, ReadStagedSeesWritesAndRemovalsInStagingOrder) {
  const std::string record = "records/people/" + std::string(kId) + ".md";
  struct Step {
    enum { write, remove } kind;
    std::string text;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::optional<std::string> expected;
  } cases[] = {
      {"nothing staged reads the committed file", {}, "current"},
      {"write", {{Step::write, "new"}}, "new"},
      {"removal of a committed file", {{Step::remove, ""}}, std::nullopt},
      {"write after removal", {{Step::remove, ""}, {Step::write, "again"}}, "again"},
      {"removal after write", {{Step::write, "new"}, {Step::remove, ""}}, std::nullopt},
      {"second write wins", {{Step::write, "first"}, {Step::write, "second"}}, "second"},
  };
  for (const auto& c : cases) {
    Transaction tx(files, attachments);
    for (const auto& step : c.steps) {
      if (step.kind == Step::write) {
        ASSERT_TRUE(stage_write(tx, record, bytes_of(step.text)));
      } else {
        ASSERT_TRUE(stage_removal(tx, record));
      }
    }
    EXPECT_EQ(seen(tx, record), c.expected) << c.name;
    // One path keeps one map entry however many steps touched it: a write and then a removal leave
    // size 1, not 2.
    EXPECT_EQ(tx.staged.size(), c.steps.empty() ? 0u : 1u) << c.name;
  }
  Transaction tx(files, attachments);
  EXPECT_EQ(seen(tx, "no/such/file"), std::nullopt);
  EXPECT_EQ(seen(tx, "../VAULT.md"), std::nullopt);
  EXPECT_EQ(text_of(*files.find(record)), "current");  // the committed map is untouched by staging
}

TEST_F(Staging, ListStagedMergesCommittedAndStagedNamesOfOneFolder) {
  const std::string folder = "history/" + std::string(kId);
  Transaction tx(files, attachments);
  EXPECT_THAT(list_staged(tx, folder), ElementsAre("20260131T120000Z-2.md", "20260131T120000Z.md"));

  ASSERT_TRUE(stage_write(tx, folder + "/20260131T130000Z.md", bytes_of("v3")));
  ASSERT_TRUE(stage_write(tx, folder + "/sub/y.md", bytes_of("deeper, not listed")));
  ASSERT_TRUE(stage_write(tx, folder + "X/z.md", bytes_of("sibling folder, not listed")));
  EXPECT_THAT(list_staged(tx, folder),
              ElementsAre("20260131T120000Z-2.md", "20260131T120000Z.md", "20260131T130000Z.md"));

  ASSERT_TRUE(stage_removal(tx, folder + "/20260131T120000Z.md"));
  ASSERT_TRUE(stage_removal(tx, folder + "/20260131T120000Z-2.md"));
  // This file exists only as a staged write. Its removal turns that write into a mark, and the
  // name must vanish although no committed file stands behind it.
  ASSERT_TRUE(stage_removal(tx, folder + "/20260131T130000Z.md"));
  // "deeper/x.md" and "sub/y.md" are still in the vault; the list is empty because it gives only
  // names directly in the folder.
  EXPECT_THAT(list_staged(tx, folder), IsEmpty());
  EXPECT_THAT(list_staged(tx, "nothing/here"), IsEmpty());
}

// The pattern checks characters, not dates, so "2026-01-31.md" passes as a history name. The
// refused ids are 25 characters long, begin with "I" at the right length, or are in lower case, so
// each breaks one rule. The path ending in a line break shows that the whole text has to match.
TEST_F(Staging, StageRemovalAdmitsOnlyTheRemovableShapes) {
  const std::string id(kId);
  struct Case {
    std::string path;
    bool accepted;
  } cases[] = {
      {"records/people/" + id + ".md", true},
      {"records/my-area/" + id + ".md", true},
      {"history/" + id + "/20260131T120000Z.md", true},
      {"history/" + id + "/20260131T120000Z-2.md", true},
      {"app/runs/" + id + ".json", true},
      {"app/runs/" + id + "/20260131T120000Z.json", true},
      {"app/runs/" + id + "/run.v2-final.json", true},
      {"records/nowhere/" + std::string(26, 'Z') + ".md", true},  // need not exist
      {"VAULT.md", false},
      {"audit/log.jsonl", false},
      {"app/attachments.json", false},
      {"app/recipients.txt", false},
      {"app/settings.json", false},
      {"records/People/" + id + ".md", false},
      {"records/people/" + id.substr(1) + ".md", false},
      {"records/people/I" + id.substr(1) + ".md", false},
      {"records/people/" + std::string(26, 'a') + ".md", false},
      {"app/runs/" + id + "/a run.json", false},
      {"files/" + id + ".jpg", false},
      {"records/people/" + id + ".md\n", false},
      {"history/" + id + "/2026-01-31.md", true},
      {"history/" + id + "/sub/20260131T120000Z.md", false},
  };
  for (const auto& c : cases) {
    Transaction tx(files, attachments);
    auto st = stage_removal(tx, c.path);
    EXPECT_EQ(st.has_value(), c.accepted) << c.path;
    if (!c.accepted) {
      EXPECT_EQ(st.error().kind, ErrorKind::invalid_path) << c.path;
      EXPECT_EQ(st.error().path, c.path);
      EXPECT_TRUE(tx.staged.empty());
    } else {
      EXPECT_FALSE(read_staged(tx, c.path).has_value()) << c.path;
      // An absent file reads as none with or without a mark, so this check is what proves that the
      // removal was staged.
      EXPECT_TRUE(tx.has_changes());
    }
  }
}

TEST_F(Staging, StageWriteRefusesPathsOutsideTheVault) {
  // Each text breaks a path rule: empty text, a parent step, a leading slash, an empty segment, a
  // trailing slash, a colon, a backslash or a "." segment.
  for (std::string_view bad : {"", "a/../b", "../x", "/abs", "a//b", "trailing/", "c:drive", "back\\slash", "./x"}) {
    Transaction tx(files, attachments);
    auto st = stage_write(tx, bad, bytes_of("x"));
    ASSERT_FALSE(st) << bad;
    EXPECT_EQ(st.error().kind, ErrorKind::invalid_path);
    EXPECT_EQ(st.error().path, bad);
    EXPECT_FALSE(tx.has_changes());
  }
  Transaction tx(files, attachments);
  // Spaces and leading dots are allowed, and "..." is an ordinary name: only "." and ".." are
  // steps.
  EXPECT_TRUE(stage_write(tx, "any/safe path/.hidden/...", bytes_of("x")));
}

TEST_F(Staging, StageDetachLooksOnlyAtTheCommittedMap) {
  Transaction tx(files, attachments);
  EXPECT_EQ(stage_detach(tx, kOther), std::nullopt);
  EXPECT_THAT(tx.detached, IsEmpty());
  EXPECT_FALSE(tx.has_changes());

  ASSERT_TRUE(stage_attachment(tx, kOther, std::string(kOther) + ".png", bytes_of("png")));
  EXPECT_EQ(stage_detach(tx, kOther), std::nullopt);  // new in this transaction: not committed

  auto first = stage_detach(tx, kId);
  // The first call did not touch the committed map, so the second finds the same entry and lists
  // the id again. The commit copes with that by looking each id up before erasing it.
  auto second = stage_detach(tx, kId);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->text(), "files/" + std::string(kId) + ".jpg");
  EXPECT_THAT(tx.detached, ElementsAre(std::string(kId), std::string(kId)));
}

TEST_F(Staging, StageAttachmentChecksOnlyTheEntry) {
  struct Case {
    std::string name;
    std::optional<std::string> entry;  // none: refused
  } cases[] = {
      {std::string(kId) + ".jpg", "files/" + std::string(kId) + ".jpg"},
      {"a/b.jpg", "files/a/b.jpg"},
      {"", std::nullopt},
      {"..", std::nullopt},
      {"a//b.jpg", std::nullopt},
  };
  for (const auto& c : cases) {
    Transaction tx(files, attachments);
    // The id has no valid record-id shape and is still taken, which pins down that only the entry
    // path is tested.
    auto st = stage_attachment(tx, "not-checked", c.name, bytes_of("pic"));
    if (c.entry) {
      ASSERT_TRUE(st) << c.name;
      ASSERT_EQ(tx.new_attachments.size(), 1u);
      EXPECT_EQ(tx.new_attachments[0].entry.text(), *c.entry);
      EXPECT_EQ(tx.new_attachments[0].id, "not-checked");
      EXPECT_EQ(text_of(tx.new_attachments[0].bytes), "pic");
    } else {
      ASSERT_FALSE(st) << c.name;
      EXPECT_EQ(st.error().kind, ErrorKind::invalid_path);
      // The error carries the joined entry, not the bare name: an empty name is reported as
      // "files/".
      EXPECT_EQ(st.error().path, "files/" + c.name);
      EXPECT_FALSE(tx.has_changes());
    }
  }
}

TEST_F(Staging, FolderRemovalTakesEveryFileUnderTheFolder) {
  const std::string folder = "history/" + std::string(kId);
  // Goes straight into the committed map, before the transaction exists. The space and "!" fit no
  // removable shape, so the folder removal cannot depend on stage_removal.
  put(files, folder + "/odd name!.txt", "odd");
  put(files, folder + "X/other.md", "another folder");
  Transaction tx(files, attachments);
  ASSERT_TRUE(stage_write(tx, folder + "/20260131T130000Z.md", bytes_of("staged copy")));
  ASSERT_TRUE(stage_removal(tx, folder + "/20260131T120000Z-2.md"));  // already going

  auto removed = stage_folder_removal(tx, folder);
  // "20260131T120000Z-2.md" is missing because its removal was staged before the call. The rest is
  // in byte order: digits first, then "deeper", then "odd name!.txt".
  EXPECT_THAT(removed, ElementsAre(folder + "/20260131T120000Z.md", folder + "/20260131T130000Z.md",
                                   folder + "/deeper/x.md", folder + "/odd name!.txt"));
  EXPECT_THAT(list_staged(tx, folder), IsEmpty());
  EXPECT_FALSE(read_staged(tx, folder + "/deeper/x.md"));
  // "X" follows the id where the prefix has "/", so this sibling folder must survive.
  EXPECT_EQ(seen(tx, folder + "X/other.md"), "another folder");
}

TEST_F(Staging, MergedListAndApplyGiveTheContentAfterTheTransaction) {
  const std::string record = "records/people/" + std::string(kId) + ".md";
  Transaction tx(files, attachments);
  ASSERT_TRUE(stage_write(tx, record, bytes_of("changed")));
  ASSERT_TRUE(stage_write(tx, "app/attachments.json", bytes_of("{}")));
  ASSERT_TRUE(stage_removal(tx, "history/" + std::string(kId) + "/20260131T120000Z.md"));
  ASSERT_TRUE(stage_removal(tx, "records/people/" + std::string(kOther) + ".md"));  // absent

  std::vector<std::pair<std::string, std::string>> merged;
  // Copies path and bytes, because the items only borrow them and apply_staged_changes below moves
  // the staged bytes away.
  for (const auto& item : merged_file_list(files, tx.staged)) merged.emplace_back(item.path, text_of(item.bytes));
  const std::string h = "history/" + std::string(kId);
  // Two runs, each in path order: three committed files without a staged change, then the two
  // staged writes. "app/attachments.json" therefore comes after the history files here. "VAULT.md"
  // leads its run because upper-case letters sort before lower-case ones.
  EXPECT_THAT(merged, ElementsAre(std::pair<std::string, std::string>{"VAULT.md", "marker"},
                                  std::pair<std::string, std::string>{h + "/20260131T120000Z-2.md", "v2"},
                                  std::pair<std::string, std::string>{h + "/deeper/x.md", "deep"},
                                  std::pair<std::string, std::string>{"app/attachments.json", "{}"},
                                  std::pair<std::string, std::string>{record, "changed"}));

  std::vector<std::string> changed;
  for (const auto& p : staged_paths(tx.staged)) changed.push_back(p.text());
  // Four paths, although only two writes reached the merged list: removals count as changed paths,
  // even the one whose file never existed.
  EXPECT_THAT(changed, ElementsAre("app/attachments.json", h + "/20260131T120000Z.md", record,
                                   "records/people/" + std::string(kOther) + ".md"));

  apply_staged_changes(files, std::move(tx.staged));
  EXPECT_TRUE(tx.staged.empty());
  std::vector<std::pair<std::string, std::string>> after;
  for (const auto& [path, bytes] : files) after.emplace_back(path, text_of(bytes));
  // The same five files as in the merged list, now in one sorted map, so "app/attachments.json"
  // moves up to second place. Removing the absent record changed nothing.
  EXPECT_THAT(after, ElementsAre(std::pair<std::string, std::string>{"VAULT.md", "marker"},
                                 std::pair<std::string, std::string>{"app/attachments.json", "{}"},
                                 std::pair<std::string, std::string>{h + "/20260131T120000Z-2.md", "v2"},
                                 std::pair<std::string, std::string>{h + "/deeper/x.md", "deep"},
                                 std::pair<std::string, std::string>{record, "changed"}));
}

}  // namespace
}  // namespace quen::vault
