#include "core/exchange/export.h"

#include <cstdio>

#include "core/audit/audit.h"
#include "core/base/sha256.h"
#include "core/base/utf8.h"
#include "core/vault/attachments.h"
#include "core/formats/tar.h"
#include "core/formats/unpack.h"
#include "core/vault/vault_file.h"

namespace quen::exchange {
namespace {

using base::ErrorKind;

constexpr std::string_view kChosenFolder = "the chosen folder";
constexpr std::size_t kDigestPiece = 65536;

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
    for (const auto& [path, bytes] : vault.loaded->files) {
      if (path == vault::kAttachmentMapPath || path == vault::kRecipientsFile) continue;
      if (auto st = write_member(tar, scratch, **age, path, bytes); !st) return base::fail(st.error());
      digests[path] = base::sha256_hex(bytes);
    }
  }
  for (const vault::AttachmentFile* attachment : vault::list_attachment_files(vault)) {
    auto plain = vault.store->read_attachment(*attachment);
    if (!plain) return base::fail(std::move(plain).error());
    std::string_view entry = attachment->entry.view();
    if (auto st = write_member(tar, scratch, **age, entry, *plain); !st) return base::fail(st.error());
    digests[std::string(entry)] = base::sha256_hex(*plain);
  }
  scratch.clear();
  tar.finish();
  if (auto written = (*age)->write(scratch); !written) return base::fail(base::encryption_error(written.error()));
  if (auto finished = (*age)->finish(); !finished) return base::fail(base::encryption_error(finished.error()));
  return digests;
}

Status archive_digest_map(base::ByteReader& reader, std::string_view label, MemberDigests& digests) {
  return formats::walk_archive(reader, label, [&](formats::ArchiveMember& member) -> Status {
    auto digest = member.sha256_hex();
    if (!digest) return base::fail(std::move(digest).error());
    digests[member.path()] = std::move(*digest);
    return {};
  });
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
  // A failure to ask counts as nothing there; the final move refuses a file
  // that is there after all. Only an early answer, so it asks the disk
  // itself rather than the store's file system: every call of that one is a
  // step whose failure fails the export.
  if (auto kind = platform::real_file_system().entry_kind(path); kind && *kind != platform::EntryKind::missing)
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

  {
    auto source = fs.open_reader(work);
    if (!source) return failed(base::io_error(name, source.error()), false);
    auto reader = codes::decrypt_reader_with_key(handle.key, std::move(*source), name);
    if (!reader) return failed(std::move(reader).error(), false);
    MemberDigests read_back;
    if (auto st = archive_digest_map(**reader, name, read_back); !st) return failed(st.error(), false);
    if (read_back != *written) return failed(base::read_back_failed_error(name), false);
  }

  auto digest = file_sha256_hex(fs, work);
  if (!digest) return failed(base::io_error(name, digest.error()), false);
  const std::string line = *digest + "  " + name + "\n";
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
