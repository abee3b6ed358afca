/*
 * Turns a store into a usable open vault and runs the session's operations on it, handing refusals
 * and failures back as Result values. Opening loads the vault and then builds the index from it;
 * recovery keeps that order before it saves an audit entry. Both steps of a daily-code change
 * derive a new recipients text from the loaded files and share one tail, which re-encrypts the
 * attachments and then saves the vault file. An unreadable vault is still a valid object, so
 * is_loaded() is checked before `vault.loaded` is read.
 */
#include "core/open_vault/open_vault.h"

#include <string_view>
#include <utility>

#include "core/backup/backup_set.h"
#include "core/backup/test_restore.h"
#include "core/open_vault/vault_runners.h"
#include "core/base/secure_bytes.h"
#include "core/base/utf8.h"
#include "core/base/zeroing_heap.h"
#include "core/index/refresh.h"
#include "core/records/timestamp.h"

namespace quen::open_vault {
namespace {

using base::ErrorKind;

base::VaultError code_cannot_change() { return base::coded_refusal_error(base::coded("codeCannotChange")); }

// The text of "app/recipients.txt" as the vault holds it now (a view into
// the file map); `noRecipients` when the file is missing or not UTF-8.
Result<std::string_view> current_recipients(const vault::LoadedVault& loaded) {
  const base::SecureBytes* bytes = loaded.files.find(kRecipientsPath);
  if (bytes == nullptr) return base::fail(base::no_recipients_error());
  const std::string_view text = base::as_text(*bytes);
  if (!base::is_valid_utf8(text)) return base::fail(base::no_recipients_error());
  return text;
}

// Re-keys the attachments to `text` (taken over and wiped: it is vault
// content) and saves the vault with it as the new recipients file: the shared
// tail of both steps of a daily-code change.
Result<MissingAttachments> rekey_and_save(OpenVault& open, std::string text, bool replace_previous_copy) {
  // The copy has to come before the wipe, because `text` is the only source of the new recipients.
  base::SecureBytes recipients = base::secure_copy(std::string_view(text));
  base::wipe_string(text);
  // Attachments go before the vault file. If one fails, the function returns without saving, so
  // the vault file still holds the former recipients.
  auto missing = rekey_all_attachments(open.vault, recipients);
  if (!missing) return base::fail(std::move(missing).error());
  auto saved = new_daily_code_transaction(*open.vault.store, open.vault.loaded_state(), *open.clock,
                                                 std::move(recipients), replace_previous_copy);
  if (!saved) return base::fail(std::move(saved).error());
  return std::move(*missing);
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const VaultStatus& status) {
  // Starting from an empty object drops whatever `j` held, and the ordered type then keeps the
  // keys in the order they are assigned.
  j = nlohmann::ordered_json::object();
  j["unlocked"] = status.unlocked;
  j["records"] = status.records;
  j["lastReconcile"] = status.last_reconcile;
  if (status.damage) j["damage"] = *status.damage;
}

Result<OpenVault> OpenVault::open(std::unique_ptr<vault::VaultStore> store,
                                  std::shared_ptr<const base::Clock> clock) {
  // Decrypted records live in the C++ heap, which zeroes every block it frees.
  static_cast<void>(base::zeroing_heap_linked());
  // The store is moved in, so on an error it does not outlive this call.
  auto opened_vault = vault::open_vault(std::move(store));
  if (!opened_vault) return base::fail(std::move(opened_vault).error());
  // Designated initialisers must follow the order of the members in the class. The index starts
  // empty because building it needs the vault and the schemas already in place.
  OpenVault open{.index = {},
                 .schemas = records::build_schema_set(),
                 .opened = {},
                 .vault = std::move(*opened_vault),
                 .clock = std::move(clock)};
  open.index = index::rebuild_index(open.vault, open.schemas);
  open.opened = records::format_rfc3339_fraction(open.clock->now());
  return open;
}

VaultStatus OpenVault::status() const {
  VaultStatus status;
  status.unlocked = vault.is_loaded();
  status.records = index.entries().size();
  status.last_reconcile = opened;
  if (!vault.is_loaded()) status.damage = vault.reason;
  return status;
}

Result<MissingAttachments> OpenVault::begin_daily_code_change(const codes::Recipient& new_daily) {
  // This check must stay ahead of the next line, which dereferences `vault.loaded`.
  if (!vault.is_loaded()) return base::fail(code_cannot_change());
  auto current = current_recipients(*vault.loaded);
  if (!current) return base::fail(std::move(current).error());
  // The new text is a string of its own before the tail runs, so nothing depends on the view
  // `current` once the save changes the loaded files.
  return rekey_and_save(*this, codes::add_new_daily_recipient(*current, new_daily), /*replace_previous_copy=*/false);
}

Result<MissingAttachments> OpenVault::finish_daily_code_change(codes::CodeKey new_daily) {
  // The key goes first: from here on every read-back checks with the new code.
  if (auto st = vault.store->set_key(std::move(new_daily)); !st) return base::fail(std::move(st).error());
  // The store already holds the new key at this point, also when the call ends in this refusal.
  if (!vault.is_loaded()) return base::fail(code_cannot_change());
  auto current = current_recipients(*vault.loaded);
  if (!current) return base::fail(std::move(current).error());
  return rekey_and_save(*this, codes::drop_replaced_daily_recipient(*current), /*replace_previous_copy=*/true);
}

Status OpenVault::use_previous_copy() {
  // Recovery comes first because both the index and the audit entry need a loaded vault. If only
  // the recording fails, the error is returned while the recovered contents and their index stay
  // in memory.
  if (auto st = recover_previous_copy(vault); !st) return st;
  index = index::rebuild_index(vault, schemas);
  auto recorded = use_previous_copy_transaction(*vault.store, vault.loaded_state(), *clock);
  if (!recorded) return base::fail(std::move(recorded).error());
  return {};
}

Result<settings::Settings> OpenVault::save_settings(const settings::ChosenSettings& chosen) {
  return settings::write_settings(borrow(), chosen);
}

Result<settings::Settings> OpenVault::settings() const { return settings::read_settings(vault); }

Result<exchange::ExportedArchive> OpenVault::export_archive(const std::filesystem::path& folder) {
  return exchange::export_vault_archive(borrow(), folder);
}

// The day is asked of the clock at each call, so a session left open past midnight moves on to the
// new day.
query::Timeline OpenVault::timeline() const { return query::build_timeline(index, clock->today()); }

Result<backup::BackupTest> OpenVault::make_backup(const std::filesystem::path& folder) {
  return backup::create_backup(borrow(), folder);
}

Result<backup::BackupTest> OpenVault::test_backup(std::string_view folder, std::string_view name,
                                                  std::optional<codes::CodeKey> code) {
  return backup::test_backup_set(borrow(), folder, name, std::move(code));
}

Result<backup::List> OpenVault::backup_status() const { return backup::read_backup_list(vault); }

Result<MissingAttachments> rekey_all_attachments(const vault::Vault& vault, std::span<const std::uint8_t> recipients) {
  if (!vault.is_loaded()) return MissingAttachments{};
  return vault::rekey_attachments(*vault.store, vault.loaded->attachments, recipients);
}

Status recover_previous_copy(vault::Vault& vault) {
  if (vault.is_loaded()) return base::fail(base::coded_refusal_error(base::coded("notDamaged")));
  if (auto st = vault.store->use_previous_copy(); !st) return st;
  auto contents = vault::load_vault_contents(*vault.store);
  if (!contents) return base::fail(std::move(contents).error());
  // The Result tells whether loading worked; the optional inside it is empty when there was no
  // vault file to load.
  if (!*contents) return base::fail(base::not_open_error());
  // Memory changes only after every step has succeeded, so an earlier failure leaves the vault
  // unreadable with its reason intact.
  vault.loaded = std::move(**contents);
  vault.reason.clear();
  return {};
}

}  // namespace quen::open_vault
