/*
 * Collects the changes of one operation over borrowed committed content and turns them into a
 * single save. Staging puts writes and removal marks into one map keyed by path; reads look there
 * first and then in the committed files. The commit stores new attachments, works out the next
 * attachment map, stages that map as a file and hands the store one sorted list of borrowed bytes.
 * It leaves the committed maps alone: apply_staged_changes and remove_detached_files are separate
 * steps for after a successful save.
 */
#include "core/vault/transaction.h"

#include <algorithm>
#include <set>

#include "core/base/pattern.h"

namespace quen::vault {

using base::SecureBytes;
using base::invalid_path_error;

namespace {

const base::Pattern& removable_path_pattern() {
  // The record-id alphabet: digits and upper-case letters without I, L, O, U.
  static const base::Pattern pattern = [] {
    const std::string id = "[0-9A-HJKMNP-TV-Z]{26}";
    // The outer group puts "^" and "$" around all the alternatives, so a match covers the whole
    // text. No name part admits a slash: "history/<id>/sub/x.md" is refused.
    return base::Pattern("^(records/[a-z-]+/" + id + "\\.md|history/" + id + "/[0-9TZ-]+\\.md|app/runs/" + id +
                         "(\\.json|/[0-9A-Za-z.-]+\\.json))$");
  }();
  return pattern;
}

}  // namespace

bool is_removable_path(std::string_view path) {
  // The pattern cannot fail to match except on text that is not UTF-8, which
  // is no vault path either.
  auto matched = removable_path_pattern().test(path);
  return matched && *matched;
}

Status stage_attachment(Transaction& tx, std::string_view id, std::string_view name, SecureBytes bytes) {
  // The joined text is what gets checked: an empty name gives "files/" and is refused, while
  // "a/b.jpg" gives the deeper entry "files/a/b.jpg".
  std::string entry_text = "files/" + std::string(name);
  auto entry = vault_path(entry_text);
  if (!entry) return base::fail(invalid_path_error(entry_text));  // `bytes` is wiped as it goes out of scope
  tx.new_attachments.push_back(NewAttachment{std::move(*entry), std::string(id), std::move(bytes)});
  return {};
}

std::optional<VaultPath> stage_detach(Transaction& tx, std::string_view id) {
  auto it = tx.attachments().find(id);
  if (it == tx.attachments().end()) return std::nullopt;
  tx.detached.emplace_back(id);
  return it->second.entry;
}

std::vector<std::string> list_staged(const Transaction& tx, std::string_view folder) {
  std::vector<std::string> committed = list_paths_under(tx.files(), folder);
  std::set<std::string, std::less<>> names(committed.begin(), committed.end());
  const std::string prefix = std::string(folder) + "/";
  // Keys that share a prefix lie together in byte order, so the walk starts at the first and stops
  // at the first other key. The "/" in the prefix keeps "a/bX/z.md" out of folder "a/b".
  for (auto it = tx.staged.lower_bound(prefix); it != tx.staged.end() && it->first.starts_with(prefix); ++it) {
    std::string_view rest = std::string_view(it->first).substr(prefix.size());
    if (rest.find('/') != std::string_view::npos) continue;
    if (it->second.is_removal()) {
      // The removed path need not be a committed one, so the name may be absent.
      if (auto found = names.find(rest); found != names.end()) names.erase(found);
    } else {
      names.emplace(rest);
    }
  }
  return {names.begin(), names.end()};
}

std::optional<std::span<const std::uint8_t>> read_staged(const Transaction& tx, std::string_view path) {
  if (auto it = tx.staged.find(path); it != tx.staged.end()) {
    // The mark has to answer here: falling through would bring the committed bytes back.
    if (it->second.is_removal()) return std::nullopt;
    return std::span<const std::uint8_t>(*it->second.bytes);
  }
  if (const SecureBytes* bytes = tx.files().find(path)) return std::span<const std::uint8_t>(*bytes);
  return std::nullopt;
}

Status stage_write(Transaction& tx, std::string_view path, SecureBytes bytes) {
  // vault_path is is_safe_vault_path plus valid UTF-8, which every FileMap key has.
  if (!vault_path(path)) return base::fail(invalid_path_error(path));
  // Assigning over earlier staged bytes releases them through the wiping allocator.
  tx.staged.insert_or_assign(std::string(path), StagedChange{std::move(bytes)});
  return {};
}

Status stage_removal(Transaction& tx, std::string_view path) {
  // Stricter than the check for writes: "VAULT.md" can be written but not removed this way.
  if (!is_removable_path(path)) return base::fail(invalid_path_error(path));
  tx.staged.insert_or_assign(std::string(path), StagedChange{std::nullopt});
  return {};
}

std::vector<std::string> stage_folder_removal(Transaction& tx, std::string_view folder) {
  const std::string prefix = std::string(folder) + "/";
  std::set<std::string, std::less<>> paths;
  for (auto it = tx.files().lower_bound(prefix); it != tx.files().end() && it->first.starts_with(prefix); ++it) {
    // Files already marked are left out, so the result names just what this call takes away.
    if (auto staged = tx.staged.find(it->first); staged != tx.staged.end() && staged->second.is_removal()) continue;
    paths.insert(it->first);
  }
  for (auto it = tx.staged.lower_bound(prefix); it != tx.staged.end() && it->first.starts_with(prefix); ++it) {
    if (!it->second.is_removal()) paths.insert(it->first);
  }
  std::vector<std::string> removed(paths.begin(), paths.end());
  // Sets the marks directly, because stage_removal would refuse a name outside the removable
  // shapes, such as "odd name!.txt".
  for (const std::string& path : removed) tx.staged.insert_or_assign(path, StagedChange{std::nullopt});
  return removed;
}

// ---- Commit steps that need no storage ----

std::vector<SaveItem> merged_file_list(const FileMap& files, const StagedMap& staged) {
  std::vector<SaveItem> items;
  items.reserve(files.size() + staged.size());
  for (const auto& [path, bytes] : files) {
    // A staged change of either kind hides the committed file; a write comes back in the second
    // run, so no path occurs twice.
    if (staged.contains(path)) continue;
    items.push_back(SaveItem{path, std::span<const std::uint8_t>(bytes)});
  }
  for (const auto& [path, change] : staged) {
    if (change.is_removal()) continue;
    items.push_back(SaveItem{path, std::span<const std::uint8_t>(*change.bytes)});
  }
  return items;
}

std::vector<VaultPath> staged_paths(const StagedMap& staged) {
  std::vector<VaultPath> paths;
  paths.reserve(staged.size());
  for (const auto& entry : staged) {
    // Removals are listed too. After a commit that changed attachments, the attachment map's own
    // path is among them.
    if (auto path = vault_path(entry.first)) paths.push_back(std::move(*path));
  }
  return paths;
}

std::vector<std::string> remove_detached_files(const std::vector<std::string>& detached,
                                               const AttachmentMap& attachments, const VaultStore& store) {
  std::vector<std::string> warnings;
  for (const std::string& id : detached) {
    // Needs the map from before the commit, since the new one no longer holds the detached ids.
    auto it = attachments.find(id);
    if (it == attachments.end()) continue;
    if (!store.discard_attachment(it->second)) warnings.push_back(it->second.entry.text());
  }
  return warnings;
}

Result<CommitResult> commit_transaction(const VaultStore& store, Transaction& tx, const FileMap& files,
                                        const AttachmentMap& attachments, std::string_view revision) {
  // All changes go into a copy, so a failed commit leaves the committed map as it was.
  AttachmentMap next = attachments;
  std::vector<AttachmentFile> prepared;
  auto discard_prepared = [&] {
    for (const AttachmentFile& attachment : prepared) (void)store.discard_attachment(attachment);
  };

  for (const NewAttachment& added : tx.new_attachments) {
    auto stored = store.store_attachment(files, added.entry, added.id, added.bytes);
    if (!stored) {
      discard_prepared();
      return base::fail(std::move(stored).error());
    }
    // Must come before the move below, which empties `*stored`; a later failure needs this record
    // to discard the file.
    prepared.push_back(*stored);
    // An entry with the same id is replaced; its encrypted file stays as it is.
    next.insert_or_assign(added.id, std::move(*stored));
  }
  // Adopted files are not put into `prepared`: they lay in the folder before this commit, so a
  // failure does not discard them.
  for (const AttachmentFile& adopted : tx.adopted) next.insert_or_assign(adopted.id, adopted);
  // Detaching comes last and so wins over an addition with the same id. A repeated id is already
  // gone the second time, hence the lookup.
  for (const std::string& id : tx.detached) {
    if (auto it = next.find(id); it != next.end()) next.erase(it);
  }
  // Has to happen before the list is built, so that one save carries the files and the map that
  // names their attachments.
  if (!tx.new_attachments.empty() || !tx.adopted.empty() || !tx.detached.empty()) {
    tx.staged.insert_or_assign(std::string(kAttachmentMapPath), StagedChange{write_attachment_map(next)});
  }

  // Two ascending runs (committed, then staged): one linear merge sorts them.
  std::vector<SaveItem> items = merged_file_list(files, tx.staged);
  // Finds where the second run starts, counted from the end: with five items, two of them staged
  // writes, it starts at index 3. Removals gave no item and must not be counted.
  std::size_t staged_writes = 0;
  for (const auto& entry : tx.staged) staged_writes += entry.second.is_removal() ? 0 : 1;
  std::inplace_merge(items.begin(), items.end() - static_cast<std::ptrdiff_t>(staged_writes), items.end(),
                     [](const SaveItem& a, const SaveItem& b) { return a.path < b.path; });

  auto saved = store.save(items, revision, tx.replace_previous_copy);
  if (!saved) {
    // After saveUncertain the new vault file may be in place and refer to
    // the new attachment files: they stay.
    if (!saved.error().is(base::ErrorKind::save_uncertain)) discard_prepared();
    return base::fail(std::move(saved).error());
  }
  // `tx.staged` is still full here, the attachment map's entry included, ready for
  // apply_staged_changes.
  return CommitResult{std::move(*saved), std::move(next)};
}

void apply_staged_changes(FileMap& files, StagedMap&& staged) {
  while (!staged.empty()) {
    // Taking the whole node out lets its bytes be moved and removes the change from `staged` in
    // the same step.
    auto node = staged.extract(staged.begin());
    if (node.mapped().is_removal()) {
      files.remove(node.key());
    } else if (auto path = vault_path(node.key())) {
      files.put(*path, std::move(*node.mapped().bytes));
    }
    // The node, with any bytes not moved into `files`, is wiped as it goes.
  }
}

}  // namespace quen::vault
