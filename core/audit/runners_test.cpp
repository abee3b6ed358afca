/*
 * Runs the audited vault operations on a test vault that has files on disk, and checks what they
 * leave there and in the loaded vault. A runner takes the store, the loaded vault and a clock,
 * saves the change together with its log entry, and reports the paths it changed. The loaded vault
 * is brought up to date as well, so a second run can follow without a reload.
 */
#include "core/audit/runners.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/audit/audit.h"
#include "core/base/sha256.h"
#include "core/vault/vault_test_util.h"

namespace quen::audit {
namespace {

using records::ErrorKind;
using testing::ElementsAre;
using vault::test::read_whole;
using vault::test::TestVault;
using vault::test::text_of;

std::vector<std::string> texts(const std::vector<vault::VaultPath>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.text());
  return out;
}

records::Timestamp noon() {
  using namespace std::chrono;
  return sys_days(year(2026) / January / 31) + hours(12);
}

TEST(VaultRunners, AnAuditOnlyTransactionChangesOnlyTheLog) {
  TestVault v;
  vault::FixedClock clock(noon());
  auto first = use_previous_copy_transaction(*v.store, &v.loaded, clock);
  ASSERT_TRUE(first) << records::error_text(first.error());
  EXPECT_THAT(texts(first->changed), ElementsAre("audit/log.jsonl"));
  // The list of changed paths could leave a file out, so the vault is also checked for an
  // attachment list that nobody asked for.
  EXPECT_FALSE(v.loaded.files.contains("app/attachments.json"));
  // Run without a reload, so its "prev" depends on the first run having updated the loaded vault.
  auto second = use_previous_copy_transaction(*v.store, &v.loaded, clock);
  ASSERT_TRUE(second);

  v.reload();  // what was saved reads back as two chained entries
  auto entries = read_audit_entries(&v.loaded);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].action, "use-previous-copy");
  EXPECT_EQ((*entries)[0].ts, "2026-01-31T12:00:00Z");
  EXPECT_EQ((*entries)[0].prev, std::string(64, '0'));
  const std::string log = text_of(*v.loaded.files.find(kLogPath));
  // The hash covers the first line up to its feed, not including it.
  EXPECT_EQ((*entries)[1].prev, base::sha256_hex(log.substr(0, log.find('\n'))));
}

TEST(VaultRunners, DailyCodeStepsRewriteTheRecipientsAndTheSecondReplacesThePreviousCopy) {
  TestVault v;
  vault::FixedClock clock(noon());
  // Read before the first step, as the later comparison needs the vault file as it was.
  const std::string old_vault = read_whole(v.folder / "vault.tar.age");
  codes::CodeKey next = codes::new_code();
  // The first step keeps the old recipient beside the new one, and the second leaves just the new
  // one.
  const std::string both = codes::add_new_daily_recipient(v.recipients_text, codes::code_recipient(next));

  auto step1 = new_daily_code_transaction(*v.store, &v.loaded, clock, base::secure_copy(both), false);
  ASSERT_TRUE(step1) << records::error_text(step1.error());
  EXPECT_THAT(texts(step1->changed), ElementsAre("app/recipients.txt", "audit/log.jsonl"));
  // With false as the last argument, the previous copy is the vault from before the change.
  EXPECT_EQ(read_whole(v.folder / "vault.tar.age.bak"), old_vault);

  // The new code became a recipient in step one, so the store can take its key before the old
  // recipient is dropped.
  v.store->set_key(next).value();
  const std::string only_new = codes::drop_replaced_daily_recipient(both);
  auto step2 = new_daily_code_transaction(*v.store, &v.loaded, clock, base::secure_copy(only_new), true);
  ASSERT_TRUE(step2) << records::error_text(step2.error());
  // With true, the previous copy is the new vault too, so the copy from before step two is gone.
  EXPECT_EQ(read_whole(v.folder / "vault.tar.age.bak"), read_whole(v.folder / "vault.tar.age"));
  EXPECT_EQ(text_of(*v.loaded.files.find("app/recipients.txt")), only_new);
  auto entries = read_audit_entries(&v.loaded);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[1].action, "new-daily-code");
}

TEST(VaultRunners, AnUnreadableVaultIsNotOpen) {
  TestVault v;
  vault::FixedClock clock(noon());
  // The recipients are valid, so the null vault is the one reason for the refusal.
  auto outcome = new_daily_code_transaction(*v.store, nullptr, clock, base::secure_copy(v.recipients_text), true);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, ErrorKind::notOpen);
  EXPECT_FALSE(use_previous_copy_transaction(*v.store, nullptr, clock));
}

}  // namespace
}  // namespace quen::audit
