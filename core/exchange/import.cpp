/*
 * Merges the members of one or more archives into an opened vault and commits them as a single
 * transaction. Archives are walked in the given order: ordinary members gather in memory, while
 * attachments go into the store at once and are noted in a shared map. That map outlives the
 * merge, so the outermost function can discard the stored files when a later step fails. It also
 * removes the folder and lock file that this run brought into being, once the store is closed.
 */
#include "core/exchange/import.h"

#include "core/audit/audit.h"
#include "core/vault/folder_store.h"
#include "core/vault/path.h"
#include "core/vault/transaction.h"
#include "core/formats/unpack.h"

namespace quen::exchange {

Status merge_archive(base::ByteReader& reader, std::string_view name, MergeState& state) {
  return formats::walk_archive(reader, name, [&](formats::ArchiveMember& member) -> Status {
    auto mapped = archive_member_path(state.archive.kind, member.path());
    if (!mapped) return {};
    // The path is looked up across all archives merged so far. If archive A gave a path and B
    // brings it again, equal bytes are passed over and different bytes end the import with an
    // error naming A, B and the path.
    if (auto it = state.merged.find(*mapped); it != state.merged.end()) {
      auto bytes = member.read_all();
      if (!bytes) return base::fail(std::move(bytes).error());
      if (*bytes == it->second.second) return {};
      return base::fail(archives_differ(it->second.first, name, *mapped));
    }
    if (auto id = attachment_member_id(*mapped)) {
      // The first attachment with an id is kept; a later one is skipped without reading its
      // content.
      if (state.attachments.contains(*id)) return {};
      auto entry = vault::vault_path(*mapped);
      if (!entry) return base::fail(std::move(entry).error());
      if (!state.vault.is_loaded()) return base::fail(base::not_open_error());
      auto bytes = member.read_all();
      if (!bytes) return base::fail(std::move(bytes).error());
      auto stored = state.vault.store->store_attachment(state.vault.loaded->files, *entry, *id, *bytes);
      if (!stored) return base::fail(std::move(stored).error());
      // Recorded as soon as it is stored, because the caller discards exactly what this map lists
      // if the import fails.
      state.attachments.emplace(std::string(*id), std::move(*stored));
      return {};
    }
    auto bytes = member.read_all();
    if (!bytes) return base::fail(std::move(bytes).error());
    state.merged.emplace(std::move(*mapped), std::make_pair(std::string(name), std::move(*bytes)));
    return {};
  });
}

Result<vault::TransactionOutcome<vault::Nothing>> import_transaction(const vault::VaultStore& store,
                                                                     vault::LoadedVault* vault,
                                                                     const base::Clock& clock, MergedFiles merged,
                                                                     const vault::AttachmentMap& attachments) {
  return vault::transact(store, vault, [&](vault::Transaction& tx) -> Result<vault::Nothing> {
    // Contents are moved out of the map, so `merged` can't be used again after this loop.
    for (auto& [path, source] : merged)
      if (auto st = vault::stage_write(tx, path, std::move(source.second)); !st) return base::fail(st.error());
    for (const auto& [id, file] : attachments) tx.adopted.push_back(file);
    tx.replace_previous_copy = true;
    if (auto st = audit::append_audit_entry(tx, clock, "import"); !st) return base::fail(st.error());
    return vault::Nothing{};
  });
}

namespace {

// A failed lookup counts as not missing, so the cleanup never removes something whose earlier
// absence wasn't established.
bool is_missing(vault::FileSystem& file_system, const std::filesystem::path& path) {
  auto kind = file_system.entry_kind(path);
  return kind && *kind == platform::EntryKind::missing;
}

// Nothing is committed until every archive has been merged, so an error in the last one leaves the
// records of the earlier ones unwritten. `attachments` is filled even when this fails.
Status import_into(vault::Vault& vault, const std::vector<FoundArchive>& archives, const codes::CodeKey& archive_key,
                   const base::Clock& clock, vault::FileSystem& archive_files, vault::AttachmentMap& attachments) {
  MergedFiles merged;
  for (const FoundArchive& archive : archives) {
    const std::string name = archive_name(archive);
    if (auto st = verify_checksum_file(archive_files, archive, name); !st) return st;
    auto reader = open_archive(archive_files, archive, archive_key, name);
    if (!reader) return base::fail(std::move(reader).error());
    MergeState state{archive, merged, attachments, vault};
    if (auto st = merge_archive(**reader, name, state); !st) return st;
  }
  auto committed = import_transaction(*vault.store, vault.loaded_state(), clock, std::move(merged), attachments);
  if (!committed) return base::fail(std::move(committed).error());
  return {};
}

}  // namespace

Status import_archives(const std::filesystem::path& folder, const codes::CodeKey& daily,
                       const std::vector<FoundArchive>& archives, const codes::CodeKey& archive_key,
                       const base::Clock& clock, std::shared_ptr<vault::FileSystem> file_system) {
  const std::filesystem::path files_folder = folder / std::string(vault::kFilesFolder);
  const std::filesystem::path lock_file = folder / std::string(vault::kLockFileName);
  // Both must be asked before the store is opened, since afterwards an entry made by this run
  // would look like one that was already there.
  const bool makes_files = is_missing(*file_system, files_folder);
  const bool makes_lock = is_missing(*file_system, lock_file);

  vault::AttachmentMap attachments;
  base::VaultError failure;
  {
    auto store = vault::FolderStore::open(folder, codes::CodeKey(daily.bytes()), file_system);
    if (!store) return base::fail(std::move(store).error());
    auto opened = vault::open_vault(std::move(*store));
    if (!opened) {
      failure = std::move(opened).error();
    } else {
      auto imported = import_into(*opened, archives, archive_key, clock, *file_system, attachments);
      if (imported) return {};
      failure = std::move(imported).error();
      // The save may have taken effect, so the attachments it would refer to have to stay, and
      // nothing is cleaned up.
      if (failure.is(base::ErrorKind::save_uncertain)) return base::fail(std::move(failure));
      // Results are ignored so that the caller gets the error that stopped the import.
      for (const auto& [id, file] : attachments) (void)opened->store->discard_attachment(file);
    }
  }  // the store goes here, and with it the folder lock
  if (makes_files) (void)file_system->remove(files_folder);  // only when empty
  if (makes_lock) (void)file_system->remove(lock_file);
  return base::fail(std::move(failure));
}

Status FoundArchivesImport::check_archives() {
  auto checked = exchange::check_archives(*file_system_, archives_, key_);
  if (!checked) return base::fail(std::move(checked).error());
  return {};
}

Status FoundArchivesImport::import_archives(const std::filesystem::path& folder, const codes::CodeKey& daily,
                                            const base::Clock& clock) {
  return exchange::import_archives(folder, daily, archives_, key_, clock, file_system_);
}

}  // namespace quen::exchange
