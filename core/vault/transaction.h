#pragma once
// Transactions: the staged changes of one vault operation, and their commit.
//
// An operation never changes the loaded vault directly. It stages its writes,
// removals and attachments in a Transaction, reads the vault through it (so it
// sees its own staged changes), and the transaction runner (runners.h) commits
// the whole Transaction with one verified save of the vault file. Nothing in
// the data folder or in memory changes before that save succeeded.
//
// Ownership and wiping: a Transaction owns every staged buffer and the plain
// bytes of every new attachment, all held as base::SecureBytes, so each one is
// wiped over its whole capacity when it is replaced, refused or dropped.
// Not thread-safe: a Transaction belongs to one operation on one thread, under
// the session's lock.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/secure_bytes.h"
#include "core/base/vault_error.h"
#include "core/vault/attachments.h"
#include "core/vault/file_map.h"
#include "core/vault/folder_store.h"
#include "core/vault/path.h"

namespace quen::vault {

using base::Result;
using base::Status;

// One attachment added by an operation: its entry "files/<name>", its id and
// its plain content (owned, wiped when dropped).
struct NewAttachment {
  VaultPath entry;
  std::string id;
  base::SecureBytes bytes;
};

// A staged change of one vault path: new bytes, or a removal mark.
struct StagedChange {
  std::optional<base::SecureBytes> bytes;  // none: the path is removed
  bool is_removal() const { return !bytes.has_value(); }
};

// Path text to staged change, in byte-wise path order; one change per path,
// the last staging wins.
using StagedMap = std::map<std::string, StagedChange, std::less<>>;

class Transaction {
 public:
  // An empty transaction over the committed content. Both maps are borrowed
  // read-only and must outlive the transaction.
  Transaction(const FileMap& files, const AttachmentMap& attachments) : files_(&files), attachments_(&attachments) {}
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  Transaction(Transaction&&) noexcept = default;
  Transaction& operator=(Transaction&&) noexcept = default;

  std::vector<NewAttachment> new_attachments;
  // Attachments whose encrypted files already lie in the data folder and that
  // the commit takes into the attachment map as they are (imports fill it).
  std::vector<AttachmentFile> adopted;
  // Attachment ids to take off the vault; repeats allowed.
  std::vector<std::string> detached;
  StagedMap staged;
  // Makes the save write the new content as the previous copy too.
  bool replace_previous_copy = false;

  const FileMap& files() const { return *files_; }
  const AttachmentMap& attachments() const { return *attachments_; }

  // True when anything is staged, added, adopted or detached: only then is
  // the transaction committed.
  bool has_changes() const {
    return !staged.empty() || !new_attachments.empty() || !adopted.empty() || !detached.empty();
  }

 private:
  const FileMap* files_;
  const AttachmentMap* attachments_;
};

// ---- Staging ----

// Stages a new attachment under the entry "files/<name>". `invalidPath`
// {path: "files/<name>"} when that is no vault path; the bytes are then wiped
// and nothing is staged. The id is not checked here.
Status stage_attachment(Transaction& tx, std::string_view id, std::string_view name, base::SecureBytes bytes);

// Marks a committed attachment to be taken off. Gives a copy of its entry, or
// none (and no change) when the committed map does not hold the id. An id
// detached twice is listed twice.
std::optional<VaultPath> stage_detach(Transaction& tx, std::string_view id);

// Names of the files directly in `folder` (no trailing "/") as the
// transaction sees them: committed files plus staged writes, minus staged
// removals; byte-wise ascending, without repeats.
std::vector<std::string> list_staged(const Transaction& tx, std::string_view folder);

// The bytes of `path` as the transaction sees them, or none when the path is
// absent or its removal is staged. The span is valid until the transaction
// changes. The path is not checked: a text that is no vault path is never found.
std::optional<std::span<const std::uint8_t>> read_staged(const Transaction& tx, std::string_view path);

// Stages new bytes for any safe vault path; earlier staged bytes of the path
// are wiped. `invalidPath` {path as given} otherwise, the bytes wiped.
Status stage_write(Transaction& tx, std::string_view path, base::SecureBytes bytes);

// Stages the removal of a path of one of the removable shapes (a record file,
// a history copy, a current or archived run file); staged bytes of the path
// are wiped. `invalidPath` {path as given} for every other path. The path need
// not exist.
Status stage_removal(Transaction& tx, std::string_view path);

// True when the whole text is one of the removable shapes.
bool is_removable_path(std::string_view path);

// Stages the removal of every file under `folder` + "/" at any depth, as the
// transaction sees them, whatever their names (every such path is a safe vault
// path already). Gives their paths in path order. Used when a record goes, so
// that no file of its history or runs can keep the record from being deleted.
std::vector<std::string> stage_folder_removal(Transaction& tx, std::string_view folder);

// ---- Commit ----


struct CommitResult {
  std::string revision;       // lower-case hex SHA-256 of the new vault file
  AttachmentMap attachments;  // the new attachment map
};

// Stores the new attachments, works out the new attachment map, stages
// "app/attachments.json" when the attachments changed, and saves the complete
// new content through the store's verified save. All or nothing: on failure
// every attachment file this commit stored is removed again (failures of
// that ignored), except after `saveUncertain`, and nothing in memory changed.
// `files`, `attachments` and `revision` are the vault's committed state.
Result<CommitResult> commit_transaction(const VaultStore& store, Transaction& tx, const FileMap& files,
                                        const AttachmentMap& attachments, std::string_view revision);

// The complete content after the transaction, referring to the bytes in
// place (paths and bytes borrowed from `files` and `staged`): committed files
// without a staged change (path order), then the staged writes (path order).
// Not sorted as a whole.
std::vector<SaveItem> merged_file_list(const FileMap& files, const StagedMap& staged);

// Discards the encrypted files of the detached ids that `attachments` (the
// map before the commit) holds; each failure gives its entry path text as a
// warning, in the order of `detached`.
std::vector<std::string> remove_detached_files(const std::vector<std::string>& detached,
                                               const AttachmentMap& attachments, const VaultStore& store);

// Every staged path, in path order.
std::vector<VaultPath> staged_paths(const StagedMap& staged);

// Moves the staged changes into `files` without copying: writes replace (the
// old bytes wiped), removals remove (wiped). `staged` is empty afterwards.
void apply_staged_changes(FileMap& files, StagedMap&& staged);

}  // namespace quen::vault
