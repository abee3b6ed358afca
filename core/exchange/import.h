#pragma once
// Bringing checked exchange archives into a new data folder: every member
// mapped into the new vault (archive_member_path), attachments stored at once
// as encrypted files of the new vault, the vault files staged in one
// transaction with the "import" audit entry, which also replaces the previous
// copy. A failed import takes back what it added, so the set-up can be tried
// again.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/codes/codes.h"
#include "core/exchange/check.h"
#include "core/base/vault_error.h"
#include "core/setup/vault_folder.h"
#include "core/vault/attachments.h"
#include "core/base/clock.h"
#include "core/vault/file_system.h"
#include "core/vault/runners.h"
#include "core/vault/vault.h"

namespace quen::exchange {

// Mapped path to (the archive it came from, its plain content).
using MergedFiles = std::map<std::string, std::pair<std::string, base::SecureBytes>, std::less<>>;

struct MergeState {
  const FoundArchive& archive;
  MergedFiles& merged;
  vault::AttachmentMap& attachments;  // id to the new vault's stored file
  vault::Vault& vault;                // the new vault
};

// Reads one decrypted archive into `state`: a mapped path met before must
// have the same bytes (`archivesDiffer` {first, second, path}); of an
// attachment id met twice the first stays, whatever its extension; a new
// attachment is stored right away in the new vault (`invalidPath`, `notOpen`
// or the store's error).
Status merge_archive(base::ByteReader& reader, std::string_view name, MergeState& state);

// Stages every merged file (path order), adopts every stored attachment,
// replaces the previous copy too and appends the "import" entry, read
// through the transaction so that it continues an imported log; commits.
// `notOpen` for an unreadable vault, `invalidPath` for an unsafe path.
Result<vault::TransactionOutcome<vault::Nothing>> import_transaction(const vault::VaultStore& store,
                                                                     vault::LoadedVault* vault,
                                                                     const base::Clock& clock, MergedFiles merged,
                                                                     const vault::AttachmentMap& attachments);

// Brings the archives into the data folder that create_vault_folder just
// made, opened with the new daily code. On failure (other than
// `saveUncertain`) the store is dropped and what the import added is
// removed: the stored attachment files, "files" when it made it, and
// "quenmarrow.lock"; the folder is then as create_vault_folder left it.
Status import_archives(const std::filesystem::path& folder, const codes::CodeKey& daily,
                       const std::vector<FoundArchive>& archives, const codes::CodeKey& archive_key,
                       const base::Clock& clock,
                       std::shared_ptr<vault::FileSystem> file_system = std::make_shared<vault::RealFileSystem>());

// The set-up's view of the archives found in a folder and the key that
// opens them (a copy, wiped when this is dropped).
class FoundArchivesImport final : public setup::ArchiveImport {
 public:
  FoundArchivesImport(std::vector<FoundArchive> archives, const codes::CodeKey& key,
                      std::shared_ptr<vault::FileSystem> file_system = std::make_shared<vault::RealFileSystem>())
      : archives_(std::move(archives)), key_(key.bytes()), file_system_(std::move(file_system)) {}
  Status check_archives() override;
  Status import_archives(const std::filesystem::path& folder, const codes::CodeKey& daily,
                         const base::Clock& clock) override;

 private:
  std::vector<FoundArchive> archives_;
  codes::CodeKey key_;
  std::shared_ptr<vault::FileSystem> file_system_;
};

}  // namespace quen::exchange
