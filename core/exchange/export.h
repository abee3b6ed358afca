#pragma once
// Writing an exchange archive: the whole vault as one age-encrypted tar with
// a checksum file beside it, in a folder the user chooses.
//
// The archive "vault-YYYY-MM-DD.tar.age" (the local day of the vault's clock)
// is a raw age v1 file to every recipient of "app/recipients.txt"; inside, a
// ustar tar (mode 0600, time 0, owner 0/0) of every vault file in byte-wise
// path order except "app/recipients.txt" and "app/attachments.json", then the
// plain content of every attachment under "files/<ID>.<ext>" in id order, and
// the two zero blocks. The checksum file "<archive>.sha256" holds one line in
// the form of the sha256sum tool: 64 lower-case hex digits, two spaces, the
// archive's name, a line feed.
//
// Every file access goes through the store handle's FileSystem. Nothing is
// ever replaced: the archive is written beside with ".new", flushed, read
// back and compared, and moved into place only when nothing is there.
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/base/byte_reader.h"
#include "core/base/byte_writer.h"
#include "core/codes/codes.h"
#include "core/index/borrowed_vault.h"
#include "core/index/refresh.h"
#include "core/base/vault_error.h"
#include "core/vault/file_system.h"
#include "core/vault/runners.h"
#include "core/vault/vault.h"

namespace quen::exchange {

using base::Result;
using base::Status;

// What an export answers: the folder as the caller gave it and the list of
// written archives (exactly one name; the checksum file is not listed).
struct ExportedArchive {
  std::string folder;
  std::vector<std::string> files;
  bool operator==(const ExportedArchive&) const = default;
};

// Member path to the lower-case hex SHA-256 of its content; of a path met
// twice the later member counts.
using MemberDigests = std::map<std::string, std::string>;

// "vault-" + the day as YYYY-MM-DD + ".tar.age".
std::string archive_file_name(std::chrono::year_month_day day);

// Writes the archive of the loaded vault of `parts` into `folder` (made with
// its parents when missing), checks it and records "export" in the audit log.
// Refusals: `archiveNotWhole` (unreadable vault, nothing made), `archiveThere`
// {name} (nothing written), `noRecipients`, `invalidCode`, `encryption`,
// `io`, `wrongCode`, `damaged`, `readBackFailed`, an attachment's read error.
// Every failure before the archive is in place removes what the export
// wrote; a failure of the audit transaction after it leaves both files.
Result<ExportedArchive> export_vault_archive(const index::MutableBorrowedVault& parts, const std::filesystem::path& folder);

// Streams the archive's plain tar through an age encryptor into `out`, one
// member at a time (never the whole archive in memory), and answers the
// digests of what it wrote. Neither flushes nor closes `out`. `encryption`
// {reason} when the encryptor cannot be made (no recipients) or a write
// fails; the error of read_attachment as it is.
Result<MemberDigests> encrypt_vault_archive(std::span<const codes::Recipient> recipients, base::ByteWriter& out,
                                            const vault::Vault& vault);

// The digests of every member of a decrypted tar stream, under the member
// rules of walk_archive; `label` names the file in errors.
Status archive_digest_map(base::ByteReader& reader, std::string_view label, MemberDigests& digests);

// The SHA-256 of a whole file as 64 lower-case hex digits, read through the
// file system in pieces of 65,536 bytes. A read failure of the stream is
// std::errc::io_error.
vault::FsResult<std::string> file_sha256_hex(vault::FileSystem& file_system, const std::filesystem::path& path);

// What reading a written archive back gives: the digests of its members,
// and the SHA-256 of the whole file or the error of taking it.
struct ReadBack {
  MemberDigests members;
  vault::FsResult<std::string> file_digest;
};

// Reads the archive at `path` back with `key` (archive_digest_map) and,
// side by side on the work pool, takes the digest of the whole file
// (file_sha256_hex). `io` {name} when it cannot be opened, the decryption's
// or the walk's error.
Result<ReadBack> read_back_archive(vault::FileSystem& file_system, const std::filesystem::path& path,
                                   const codes::CodeKey& key, std::string_view name);

// The recipients listed in "app/recipients.txt" (parse_recipient_line):
// `noRecipients` when the file is missing or not UTF-8, `invalidCode` for a
// line that is no recipient; an empty list is given back as it is.
Result<std::vector<codes::Recipient>> read_recipient_list(const vault::FileMap& files);

// The "export" audit entry in one committed transaction; `notOpen` for an
// unreadable vault (null).
Result<vault::TransactionOutcome<vault::Nothing>> export_transaction(const vault::VaultStore& store,
                                                                     vault::LoadedVault* vault,
                                                                     const base::Clock& clock);

}  // namespace quen::exchange
