#pragma once
// Finding and checking exchange archives in a chosen folder: the archives of
// this build ("vault-YYYY-MM-DD.tar.age", marked by "VAULT.md") and those of
// earlier builds, one compartment each ("c1-..." to "c5-...", marked by
// "COMPARTMENT.md"). A check reads every archive to its end with the code
// that is to open it, compares the checksum file when there is one, counts
// records and attachments and refuses two archives that hold one path with
// different contents. It writes nothing.
//
// The archives are read through a FileSystem (the real one unless a test
// gives another), so that faults can be injected.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/byte_reader.h"
#include "core/base/pattern.h"
#include "core/codes/codes.h"
#include "core/base/vault_error.h"
#include "core/vault/file_system.h"

namespace quen::exchange {

using base::Result;
using base::Status;

// "^(vault|c[1-5])-(\d{4}-\d{2}-\d{2})\.tar\.age$" over a whole file name:
// group 1 the kind, group 2 the date text. Compiled once, on first use.
const base::Pattern& archive_name_pattern();

// One archive chosen in a folder.
struct FoundArchive {
  std::string kind;  // "vault", or "c1" to "c5"
  std::filesystem::path path;
  std::string date;  // YYYY-MM-DD from the name
  bool operator==(const FoundArchive&) const = default;
};

// The archives to bring in from a folder: per kind the one with the latest
// date; a vault archive alone when there is one, else the compartments in
// kind order. `io` {"the chosen folder"} when it cannot be listed,
// `noArchive` when no name matches. The entries' types are not checked.
Result<std::vector<FoundArchive>> find_archives(const std::filesystem::path& folder,
                                                vault::FileSystem& file_system = platform::real_file_system());

// The archive's name in messages: its file name.
std::string archive_name(const FoundArchive& archive);
// "VAULT.md" for the kind "vault", "COMPARTMENT.md" for the compartments.
std::string_view marker_file(std::string_view kind);

// What a check shows of one archive.
struct ArchiveSummary {
  std::string file;
  std::string date;
  std::uint64_t records = 0;
  std::uint64_t attachments = 0;
  bool operator==(const ArchiveSummary&) const = default;
};

// A record member: "records/<anything>/<name>.md" (three parts).
bool is_record_member(std::string_view path);
// The id of an attachment member "files/<ID>.<ext>" (the text up to the
// first "." after "files/" a record id), else none.
std::optional<std::string_view> attachment_member_id(std::string_view path);
// Where a member goes in the new vault: none for "app/attachments.json",
// "app/recipients.txt" and the archive's own marker file; a compartment's
// "audit/log.jsonl" becomes "audit/<kind>.jsonl"; every other path stays.
std::optional<std::string> archive_member_path(std::string_view kind, std::string_view path);

// Compares the first word of "<archive>.sha256" (ASCII letters lower-cased)
// with the archive's digest. A checksum file that is missing, unreadable or
// not UTF-8 means there is nothing to compare. `io` {name} when the archive
// cannot be read, `damaged` {name, "it does not match its checksum"}.
Status verify_checksum_file(vault::FileSystem& file_system, const FoundArchive& archive, std::string_view name);

// Mapped path to (the archive that first held it, digest of its content).
using SeenMembers = std::map<std::string, std::pair<std::string, std::string>, std::less<>>;

struct CheckState {
  const FoundArchive& archive;
  bool marker_seen = false;
  std::uint64_t records = 0;
  std::uint64_t attachments = 0;
  SeenMembers& seen;
};

// Reads one decrypted archive under the member rules, counting and comparing
// into `state`; `archivesDiffer` {first, second, path} for a mapped path seen
// before with other content.
Status read_archive_for_check(base::ByteReader& reader, std::string_view name, CheckState& state);

// Checks every archive in list order; the summaries, or the first error.
Result<std::vector<ArchiveSummary>> check_archives(const std::vector<FoundArchive>& archives, const codes::CodeKey& key);
Result<std::vector<ArchiveSummary>> check_archives(vault::FileSystem& file_system,
                                                   const std::vector<FoundArchive>& archives,
                                                   const codes::CodeKey& key);

// The decrypting reader of an archive: `io` {name} when it cannot be opened
// (a folder included), `wrongCode` or `damaged` from the header.
Result<std::unique_ptr<base::ByteReader>> open_archive(vault::FileSystem& file_system, const FoundArchive& archive,
                                                       const codes::CodeKey& key, const std::string& name);

base::VaultError archives_differ(std::string_view first, std::string_view second, std::string_view path);

}  // namespace quen::exchange
