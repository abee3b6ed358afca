#include "core/exchange/export.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>

#include "core/audit/audit.h"
#include "core/base/sha256.h"
#include "core/base/utf8.h"
#include "core/base/work_pool.h"
#include "core/vault/attachments.h"
#include "core/formats/tar.h"
#include "core/formats/unpack.h"
#include "core/vault/vault_file.h"

namespace quen::exchange {
namespace {

using base::ErrorKind;

constexpr std::string_view kChosenFolder = "the chosen folder";
constexpr std::size_t kDigestPiece = 65536;
// What the export and its read-back hold at once to share out work: files
// of up to this many bytes together, and no more files than the work pool
// has workers. With one worker nothing is held ahead.
constexpr std::uint64_t kWindowBytes = std::uint64_t{2} << 20;

std::size_t window_files() { return base::WorkPool::shared().workers(); }

base::VaultError archive_there(std::string_view name) {
  return base::coded_refusal_error(base::coded("archiveThere").with_param("name", name));
}

// Encrypted bytes go straight on to the file.
Status write_member(formats::TarWriter& tar, base::SecureBytes& scratch, codes::AgeWriter& age, std::string_view path,
                    std::span<const std::uint8_t> bytes) {
  scratch.clear();
  if (auto added = tar.add_file(path, bytes); !added) return base::fail(base::encryption_error(added.error()));
  if (auto written = age.write(scratch); !written) return base::fail(base::encryption_error(written.error()));
  return {};
}

// Runs step(i) for every i in [0, count) on the shared work pool, in a few
// runs of consecutive indices, so that many small steps cost few hand-overs.
void run_in_ranges(std::size_t count, const std::function<void(std::size_t)>& step) {
  base::WorkPool& pool = base::WorkPool::shared();
  const std::size_t ranges = std::min(count, 4 * pool.workers());
  pool.run(ranges, [&](std::size_t r) {
    for (std::size_t i = r * count / ranges; i < (r + 1) * count / ranges; ++i) step(i);
  });
}

// The sizes of the entries of the folders that hold the attachment files,
// by path; a folder that cannot be listed gives none (sizes then unknown).
std::map<std::filesystem::path, std::uint64_t> stored_sizes(vault::FileSystem& file_system,
                                                            const std::vector<const vault::AttachmentFile*>& files) {
  std::map<std::filesystem::path, std::uint64_t> sizes;
  std::set<std::filesystem::path> listed;
  for (const vault::AttachmentFile* a : files) {
    const std::filesystem::path folder = a->stored.parent_path();
    if (!listed.insert(folder).second) continue;
    auto entries = file_system.list_entries(folder);
    if (!entries) continue;
    for (const platform::FolderEntry& e : *entries) {
      if (e.kind == platform::EntryKind::file) sizes[folder / e.name] = e.size;
    }
  }
  return sizes;
}

// One attachment read and hashed ahead of its turn in the archive.
struct ReadAhead {
  std::optional<base::SecureBytes> plain;  // none after a failure, or once written
  std::optional<base::VaultError> error;
  std::string digest;
};

}  // namespace

std::string archive_file_name(std::chrono::year_month_day day) {
  char text[32];
  std::snprintf(text, sizeof text, "vault-%04d-%02u-%02u.tar.age", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return text;
}

Result<std::vector<codes::Recipient>> read_recipient_list(const vault::FileMap& files) {
  const base::SecureBytes* bytes = files.find(vault::kRecipientsFile);
  if (bytes == nullptr) return base::fail(base::no_recipients_error());
  std::string_view rest = base::as_text(*bytes);
  if (!base::is_valid_utf8(rest)) return base::fail(base::no_recipients_error());
  std::vector<codes::Recipient> recipients;
  while (true) {
    auto next = codes::parse_recipient_line(rest);
    if (!next) return base::fail(std::move(next).error());
    if (!*next) return recipients;
    recipients.push_back(**next);
  }
}

Result<MemberDigests> encrypt_vault_archive(std::span<const codes::Recipient> recipients, base::ByteWriter& out,
                                            const vault::Vault& vault) {
  auto age = codes::AgeWriter::start(recipients, out);
  if (!age) return base::fail(base::encryption_error(age.error().text));
  base::SecureBytes scratch;  // one tar entry at a time
  formats::TarWriter tar(scratch);
  MemberDigests digests;
  if (vault.loaded) {
    // The digests side by side on the work pool first, then the members in
    // path order through the one stream.
    std::vector<vault::FileMap::const_iterator> members;
    for (auto it = vault.loaded->files.begin(); it != vault.loaded->files.end(); ++it) {
      if (it->first == vault::kAttachmentMapPath || it->first == vault::kRecipientsFile) continue;
      members.push_back(it);
    }
    std::vector<std::string> hex(members.size());
    run_in_ranges(members.size(), [&](std::size_t i) { hex[i] = base::sha256_hex(members[i]->second); });
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (auto st = write_member(tar, scratch, **age, members[i]->first, members[i]->second); !st)
        return base::fail(st.error());
      digests[members[i]->first] = std::move(hex[i]);
    }
  }
  // The attachments in id order, a window at a time: the files of a window
  // (together at most kWindowBytes as stored, or one alone; at most one per
  // worker) are decrypted and hashed side by side on the work pool, then
  // written in order. An
  // attachment whose stored size is unknown is a window of its own. The
  // first failure in id order is the answer, as the one-by-one order gives.
  const std::vector<const vault::AttachmentFile*> attachments = vault::list_attachment_files(vault);
  const auto sizes = stored_sizes(*vault.store->handle().file_system, attachments);
  auto stored_size = [&](std::size_t i) {
    auto it = sizes.find(attachments[i]->stored);
    return it == sizes.end() ? kWindowBytes : it->second;
  };
  const std::size_t most = window_files();
  for (std::size_t begin = 0; begin < attachments.size();) {
    std::size_t end = begin + 1;
    for (std::uint64_t held = stored_size(begin); end < attachments.size() && end - begin < most; ++end) {
      held += stored_size(end);
      if (held > kWindowBytes) break;
    }
    std::vector<ReadAhead> window(end - begin);
    base::WorkPool::shared().run(window.size(), [&](std::size_t i) {
      auto plain = vault.store->read_attachment(*attachments[begin + i]);
      if (!plain) {
        window[i].error = std::move(plain).error();
        return;
      }
      window[i].digest = base::sha256_hex(*plain);
      window[i].plain = std::move(*plain);
    });
    for (std::size_t i = 0; i < window.size(); ++i) {
      if (window[i].error) return base::fail(std::move(*window[i].error));
      std::string_view entry = attachments[begin + i]->entry.view();
      if (auto st = write_member(tar, scratch, **age, entry, *window[i].plain); !st) return base::fail(st.error());
      window[i].plain.reset();  // wiped as soon as it is written
      digests[std::string(entry)] = std::move(window[i].digest);
    }
    begin = end;
  }
  scratch.clear();
  tar.finish();
  if (auto written = (*age)->write(scratch); !written) return base::fail(base::encryption_error(written.error()));
  if (auto finished = (*age)->finish(); !finished) return base::fail(base::encryption_error(finished.error()));
  return digests;
}

Status archive_digest_map(base::ByteReader& reader, std::string_view label, MemberDigests& digests) {
  // With several workers, members of up to kWindowBytes are read whole and
  // hashed side by side on the work pool, a window of them at a time (the
  // digests entered in archive order, so a later member of a path still
  // counts); a larger one, and every one with a single worker, is hashed as
  // it streams.
  const std::uint64_t window_bytes = window_files() > 1 ? kWindowBytes : 0;
  struct Held {
    std::string path;
    base::SecureBytes bytes;
    std::string digest;
  };
  std::vector<Held> window;
  std::uint64_t held = 0;
  auto flush = [&] {
    run_in_ranges(window.size(), [&](std::size_t i) { window[i].digest = base::sha256_hex(window[i].bytes); });
    for (Held& h : window) digests[std::move(h.path)] = std::move(h.digest);
    window.clear();
    held = 0;
  };
  auto walked = formats::walk_archive(reader, label, [&](formats::ArchiveMember& member) -> Status {
    if (member.size() > window_bytes) {
      flush();
      auto digest = member.sha256_hex();
      if (!digest) return base::fail(std::move(digest).error());
      digests[member.path()] = std::move(*digest);
      return {};
    }
    if (held + member.size() > window_bytes) flush();
    // The size is the header's: at most kWindowBytes are taken for it, and
    // what the stream really holds is kept.
    base::SecureBytes bytes(static_cast<std::size_t>(member.size()));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
      auto n = member.read(std::span<std::uint8_t>(bytes.data() + filled, bytes.size() - filled));
      if (!n) return base::fail(std::move(n).error());
      if (*n == 0) break;
      filled += *n;
    }
    bytes.resize(filled);
    held += filled;
    window.push_back(Held{member.path(), std::move(bytes), {}});
    return {};
  });
  flush();
  return walked;
}

vault::FsResult<std::string> file_sha256_hex(vault::FileSystem& file_system, const std::filesystem::path& path) {
  auto reader = file_system.open_reader(path);
  if (!reader) return base::fail(reader.error());
  base::Sha256 digest;
  std::vector<std::uint8_t> piece(kDigestPiece);
  while (true) {
    auto n = (*reader)->read(piece);
    if (!n) return base::fail(std::make_error_code(std::errc::io_error));
    if (*n == 0) break;
    digest.update(std::span<const std::uint8_t>(piece.data(), *n));
  }
  return base::to_hex(digest.finish());
}

Result<ReadBack> read_back_archive(vault::FileSystem& file_system, const std::filesystem::path& path,
                                   const codes::CodeKey& key, std::string_view name) {
  std::optional<Status> walked;
  vault::FsResult<std::string> file_digest = base::fail(std::make_error_code(std::errc::io_error));
  MemberDigests members;
  base::WorkPool::shared().run(2, [&](std::size_t task) {
    if (task == 1) {
      file_digest = file_sha256_hex(file_system, path);
      return;
    }
    walked = [&]() -> Status {
      auto source = file_system.open_reader(path);
      if (!source) return base::fail(base::io_error(name, source.error()));
      auto reader = codes::decrypt_reader_with_key(key, std::move(*source), name);
      if (!reader) return base::fail(std::move(reader).error());
      return archive_digest_map(**reader, name, members);
    }();
  });
  if (!*walked) return base::fail(walked->error());
  return ReadBack{std::move(members), std::move(file_digest)};
}

Result<vault::TransactionOutcome<vault::Nothing>> export_transaction(const vault::VaultStore& store,
                                                                     vault::LoadedVault* vault,
                                                                     const base::Clock& clock) {
  return vault::transact(store, vault, [&](vault::Transaction& tx) -> Result<vault::Nothing> {
    if (auto st = audit::append_audit_entry(tx, clock, "export"); !st) return base::fail(st.error());
    return vault::Nothing{};
  });
}

Result<ExportedArchive> export_vault_archive(const index::MutableBorrowedVault& parts, const std::filesystem::path& folder) {
  vault::Vault& vault = parts.vault;
  vault::StoreHandle handle = vault.store->handle();
  if (!vault.is_loaded()) return base::fail(base::coded_refusal_error(base::coded("archiveNotWhole")));
  vault::FileSystem& fs = *handle.file_system;

  const std::string name = archive_file_name(parts.clock.today());
  const std::filesystem::path path = folder / name;
  // An early answer only: a failure to ask counts as nothing there, and the
  // final move refuses a file that is there after all.
  if (auto kind = fs.entry_kind(path); kind && *kind != platform::EntryKind::missing)
    return base::fail(archive_there(name));
  if (auto made = fs.create_folder(folder); !made)
    return base::fail(base::io_error(kChosenFolder, made.error()));

  const std::filesystem::path work = vault::new_path(path);
  std::filesystem::path checksum = path;
  checksum += ".sha256";
  const std::filesystem::path checksum_work = vault::new_path(checksum);

  auto recipients = read_recipient_list(vault.loaded->files);
  if (!recipients) return base::fail(std::move(recipients).error());

  // Every failure from here on removes what was written (failures of that
  // removal are ignored: the error that stopped the export is what counts).
  auto failed = [&](base::VaultError error, bool with_checksum) -> Result<ExportedArchive> {
    vault::remove_quietly(fs, {work, checksum_work});
    if (with_checksum) vault::remove_quietly(fs, {checksum});
    return base::fail(std::move(error));
  };

  auto writer = fs.open_writer(work);
  if (!writer) return failed(base::io_error(name, writer.error()), false);
  auto written = encrypt_vault_archive(*recipients, **writer, vault);
  if (!written) {
    writer->reset();
    return failed(std::move(written).error(), false);
  }
  auto synced = (*writer)->sync();
  writer->reset();
  if (!synced) return failed(base::io_error(name, synced.error()), false);

  auto back = read_back_archive(fs, work, handle.key, name);
  if (!back) return failed(std::move(back).error(), false);
  if (back->members != *written) return failed(base::read_back_failed_error(name), false);
  if (!back->file_digest) return failed(base::io_error(name, back->file_digest.error()), false);
  const std::string line = *back->file_digest + "  " + name + "\n";
  if (auto st = fs.write(checksum_work, std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
      !st)
    return failed(base::io_error(name, st.error()), false);
  if (auto st = fs.rename(checksum_work, checksum); !st) return failed(base::io_error(name, st.error()), false);
  if (auto moved = fs.rename_no_replace(work, path); !moved) {
    if (moved.error() == std::make_error_code(std::errc::file_exists)) return failed(archive_there(name), true);
    return failed(base::io_error(name, moved.error()), true);
  }
  if (auto st = fs.sync_folder(folder); !st) {
    // Not known to be on the disk: taken away again, so a retry starts clean.
    vault::remove_quietly(fs, {path});
    return failed(base::io_error(name, st.error()), true);
  }

  auto recorded = index::reindex_committed(export_transaction(*vault.store, vault.loaded_state(), parts.clock),
                                           parts.index, vault, parts.schemas);
  if (!recorded) return base::fail(std::move(recorded).error());
  return ExportedArchive{folder.string(), {name}};
}

}  // namespace quen::exchange
