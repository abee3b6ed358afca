// The index over a vault's file map: full rebuild and per-path refresh.
#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/base/secure_bytes.h"
#include "core/base/work_pool.h"
#include "core/index/index.h"
#include "core/index/refresh.h"
#include "core/records/record.h"
#include "core/vault/file_map.h"

namespace quen::index {
namespace {

std::optional<records::Record> read_record(const vault::FileMap& files, const records::SchemaSet& schemas,
                                           std::string_view path) {
  // The record's body is a view into the file map's bytes, which it shares.
  std::shared_ptr<const base::SecureBytes> bytes = files.share(path);
  if (bytes == nullptr) return std::nullopt;
  return records::parse_record(schemas, path, std::move(bytes));
}

}  // namespace

Index rebuild_index(const vault::FileMap& files, const records::SchemaSet& schemas) {
  // Records are parsed and checked on the shared work pool, each into its own
  // slot, then taken in path order: the index is the serial one.
  std::vector<vault::VaultPath> paths = vault::list_record_paths(files);
  std::vector<std::optional<records::Record>> parsed(paths.size());
  base::WorkPool& pool = base::WorkPool::shared();
  const std::size_t per_task = std::clamp<std::size_t>(paths.size() / (8 * pool.workers()), 1, 64);
  pool.run((paths.size() + per_task - 1) / per_task, [&](std::size_t task) {
    const std::size_t end = std::min(paths.size(), (task + 1) * per_task);
    for (std::size_t i = task * per_task; i < end; ++i) parsed[i] = read_record(files, schemas, paths[i].view());
  });
  // Only the parsed records stay for the index: the paths and the slots go
  // now, not when this call returns, so they do not add to its peak.
  std::vector<vault::VaultPath>().swap(paths);
  std::vector<records::Record> records;
  records.reserve(parsed.size());
  for (auto& record : parsed) {
    if (record) records.push_back(std::move(*record));
  }
  std::vector<std::optional<records::Record>>().swap(parsed);
  return index_records(std::move(records));
}

void reindex_record(Index& index, const vault::FileMap& files, const records::SchemaSet& schemas,
                    std::string_view path) {
  reindex_parsed(index, path, read_record(files, schemas, path));
}

void reindex_paths(Index& index, const vault::FileMap& files, const records::SchemaSet& schemas,
                   std::span<const vault::VaultPath> paths) {
  for (const vault::VaultPath& path : paths) reindex_record(index, files, schemas, path.view());
}

Index rebuild_index(const vault::LoadedVault* vault, const records::SchemaSet& schemas) {
  if (vault == nullptr) return Index();
  return rebuild_index(vault->files, schemas);
}

void reindex_record(Index& index, const vault::LoadedVault* vault, const records::SchemaSet& schemas,
                    std::string_view path) {
  if (vault == nullptr) {
    reindex_parsed(index, path, std::nullopt);
    return;
  }
  reindex_record(index, vault->files, schemas, path);
}

Index rebuild_index(const vault::Vault& vault, const records::SchemaSet& schemas) {
  return rebuild_index(vault.loaded_state(), schemas);
}

void reindex_record(Index& index, const vault::Vault& vault, const records::SchemaSet& schemas,
                    std::string_view path) {
  reindex_record(index, vault.loaded_state(), schemas, path);
}

}  // namespace quen::index
