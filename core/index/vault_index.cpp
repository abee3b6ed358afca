// The index over a vault's file map: full rebuild and per-path refresh.
#include <span>

#include "core/base/secure_bytes.h"
#include "core/index/index.h"
#include "core/index/refresh.h"
#include "core/records/record.h"
#include "core/vault/file_map.h"

namespace quen::index {
namespace {

std::optional<records::Record> read_record(const vault::FileMap& files, const records::SchemaSet& schemas,
                                           std::string_view path) {
  const base::SecureBytes* bytes = files.find(path);
  if (bytes == nullptr) return std::nullopt;
  return records::parse_record(schemas, path, std::span<const std::uint8_t>(bytes->data(), bytes->size()));
}

}  // namespace

Index rebuild_index(const vault::FileMap& files, const records::SchemaSet& schemas) {
  std::vector<records::Record> records;
  for (const vault::VaultPath& path : vault::list_record_paths(files)) {
    if (auto record = read_record(files, schemas, path.view())) records.push_back(std::move(*record));
  }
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
