/*
 * Runs the two runners, and one record deletion, against a real vault folder. Each successful
 * transaction is checked from two sides: the state it leaves in `v.loaded`, and the bytes of the
 * vault file and its previous copy on disk. Where a test calls reload(), what follows is read from
 * the saved file and not from memory. The clock stands still, so time stamps can be compared as
 * exact text.
 */
#include "core/open_vault/vault_runners.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/audit/audit.h"
#include "core/editing/stagers.h"
#include "core/base/error_messages.h"
#include "core/records/schema.h"
#include "core/base/sha256.h"
#include "core/records/timestamp.h"
#include "core/vault/vault_test_util.h"

namespace quen::open_vault {
namespace {

using base::ErrorKind;
using ::testing::ElementsAre;
using vault::test::read_whole;
using vault::test::TestVault;
using vault::test::text_of;

// ElementsAre compares in order, so the expected lists below also pin that `changed` is sorted by
// path.
std::vector<std::string> texts(const std::vector<vault::VaultPath>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.text());
  return out;
}

records::Timestamp noon() {
  using namespace std::chrono;
  // sys_days counts in UTC, so the entry's time reads "2026-01-31T12:00:00Z" in whatever zone the
  // test runs.
  return sys_days(year(2026) / January / 31) + hours(12);
}

TEST(VaultRunners, AnAuditOnlyTransactionChangesOnlyTheLog) {
  TestVault v;
  base::FixedClock clock(noon());
  auto first = use_previous_copy_transaction(*v.store, &v.loaded, clock);
  ASSERT_TRUE(first) << base::error_text(first.error());
  EXPECT_THAT(texts(first->changed), ElementsAre("audit/log.jsonl"));
  // Without an attachment staged, the transaction must not create the attachment map as a side
  // effect.
  EXPECT_FALSE(v.loaded.files.contains("app/attachments.json"));
  // A second entry is needed to test the chain, as the first has no line before it and carries 64
  // zeros as `prev`.
  auto second = use_previous_copy_transaction(*v.store, &v.loaded, clock);
  ASSERT_TRUE(second);

  v.reload();  // what was saved reads back as two chained entries
  auto entries = audit::read_audit_entries(&v.loaded);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].action, "use-previous-copy");
  EXPECT_EQ((*entries)[0].ts, "2026-01-31T12:00:00Z");
  EXPECT_EQ((*entries)[0].prev, std::string(64, '0'));
  const std::string log = text_of(*v.loaded.files.find(audit::kLogPath));
  // The hash covers the first line without its newline: substr stops just before the '\n'.
  EXPECT_EQ((*entries)[1].prev, base::sha256_hex(log.substr(0, log.find('\n'))));
}

TEST(VaultRunners, DailyCodeStepsRewriteTheRecipientsAndTheSecondReplacesThePreviousCopy) {
  TestVault v;
  base::FixedClock clock(noon());
  // Read before the first step, because that step replaces the vault file and these bytes must
  // turn up again as the previous copy.
  const std::string old_vault = read_whole(v.folder / "vault.tar.age");
  codes::CodeKey next = codes::new_code();
  const std::string both = codes::add_new_daily_recipient(v.recipients_text, codes::code_recipient(next));

  auto step1 = new_daily_code_transaction(*v.store, &v.loaded, clock, base::secure_copy(both), false);
  ASSERT_TRUE(step1) << base::error_text(step1.error());
  EXPECT_THAT(texts(step1->changed), ElementsAre("app/recipients.txt", "audit/log.jsonl"));
  EXPECT_EQ(read_whole(v.folder / "vault.tar.age.bak"), old_vault);

  // The key changes between the steps: after the first, the new code is among the recipients;
  // after the second, the old one no longer is.
  v.store->set_key(next).value();
  const std::string only_new = codes::drop_replaced_daily_recipient(both);
  auto step2 = new_daily_code_transaction(*v.store, &v.loaded, clock, base::secure_copy(only_new), true);
  ASSERT_TRUE(step2) << base::error_text(step2.error());
  // age encrypts with a fresh random file key each time, so equal bytes mean the previous copy is
  // the new vault file itself, not the same content encrypted again.
  EXPECT_EQ(read_whole(v.folder / "vault.tar.age.bak"), read_whole(v.folder / "vault.tar.age"));
  EXPECT_EQ(text_of(*v.loaded.files.find("app/recipients.txt")), only_new);
  auto entries = audit::read_audit_entries(&v.loaded);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[1].action, "new-daily-code");
}

TEST(VaultRunners, AnUnreadableVaultIsNotOpen) {
  TestVault v;
  base::FixedClock clock(noon());
  // The store and the recipients text are both usable here, so the null vault alone accounts for
  // the error.
  auto outcome = new_daily_code_transaction(*v.store, nullptr, clock, base::secure_copy(v.recipients_text), true);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, ErrorKind::not_open);
  EXPECT_FALSE(use_previous_copy_transaction(*v.store, nullptr, clock));
}

// A deletion run end to end: the record, its history and run files and its
// picture leave the vault, the picture's file leaves the data folder, and the
// previous copy no longer holds any of it.
TEST(VaultRunners, ADeletedRecordLeavesNoCopyBehind) {
  TestVault v;
  base::FixedClock clock(noon());
  const std::string id = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
  const std::string pic = "01BX5ZZKBKACTAV9WEVGEMMVR1";
  const std::string path = "records/people/" + id + ".md";
  const std::string text = "---\nid: " + id + "\ntype: person\narea: people\ntitle: Ana\nfiles:\n- " + pic + "\n---\n";
  // This set-up appends no audit entry, so the log that shows up in the lists below comes from the
  // deletion.
  auto created = vault::transact(*v.store, &v.loaded, [&](vault::Transaction& tx) -> Result<Nothing> {
    if (auto st = vault::stage_attachment(tx, pic, pic + ".jpg", base::secure_copy(std::string("jpeg"))); !st) {
      return base::fail(st.error());
    }
    // One text fills all three files, as the test tells them apart by path alone. The space in
    // "odd name.json" shows that a run file goes with its record's folder, whatever it is called.
    for (const std::string& p : {path, "history/" + id + "/20260101T000000Z.md", "app/runs/" + id + "/odd name.json"}) {
      if (auto st = vault::stage_write(tx, p, base::secure_copy(text)); !st) return base::fail(st.error());
    }
    return Nothing{};
  });
  ASSERT_TRUE(created) << base::error_text(created.error());
  // Copied now, since the deletion empties the attachment map and the path is needed afterwards to
  // look for the file.
  const auto picture_file = v.loaded.attachments.at(pic).stored;
  ASSERT_TRUE(std::filesystem::exists(picture_file));

  const records::SchemaSet schemas = records::build_schema_set();
  // `bytes` refers into the loaded files, and the deletion removes that entry, so it must not be
  // read after the transaction.
  const base::SecureBytes& bytes = *v.loaded.files.find(path);
  editing::LoadedRecord record{*records::parse_record(schemas, path, bytes), bytes};
  auto deleted = vault::transact(*v.store, &v.loaded, [&](vault::Transaction& tx) {
    return editing::stage_record_deletion(tx, schemas, clock, record, path, {});
  });
  ASSERT_TRUE(deleted) << base::error_text(deleted.error());
  // The value names what was deleted, record first and picture last, by its name inside the vault.
  // `changed` below differs: it lists the vault's own files, so it has the attachment map and the
  // log but not the picture.
  EXPECT_THAT(deleted->value, ElementsAre(path, "history/" + id + "/20260101T000000Z.md",
                                          "app/runs/" + id + "/odd name.json", "files/" + pic + ".jpg"));
  EXPECT_THAT(texts(deleted->changed),
              ElementsAre("app/attachments.json", "app/runs/" + id + "/odd name.json", "audit/log.jsonl",
                          "history/" + id + "/20260101T000000Z.md", path));
  EXPECT_TRUE(deleted->warnings.empty());
  EXPECT_FALSE(std::filesystem::exists(picture_file));
  EXPECT_TRUE(v.loaded.attachments.empty());
  // The test never sets replace_previous_copy; the deletion has to bring this about itself, or the
  // previous copy would still hold the record.
  EXPECT_EQ(read_whole(v.folder / "vault.tar.age.bak"), read_whole(v.folder / "vault.tar.age"));
  v.reload();
  std::vector<std::string> left;
  for (const auto& [p, b] : v.loaded.files) left.push_back(p);
  // The attachment map stays as a file even with no attachment left in it.
  EXPECT_THAT(left, ElementsAre("VAULT.md", "app/attachments.json", "app/recipients.txt", "audit/log.jsonl"));
}

}  // namespace
}  // namespace quen::open_vault
