/*
 * Picks the archives to check from a folder and verifies them by reading them through. Each one is
 * compared with its checksum file if there is one, decrypted with the given key, and walked member
 * by member. Member digests are collected under mapped paths across the archives, so that a path
 * held by two of them must have the same content in both. An archive without its marker file
 * counts as damaged. The first failure ends the check; otherwise each archive yields a summary
 * with its record and attachment counts.
 */
#include "core/exchange/check.h"

#include <algorithm>

#include "core/base/sha256.h"
#include "core/base/text.h"
#include "core/base/utf8.h"
#include "core/exchange/export.h"
#include "core/vault/folder_store.h"
#include "core/vault/path.h"
#include "core/formats/unpack.h"

namespace quen::exchange {
namespace {

constexpr std::string_view kAuditLog = "audit/log.jsonl";

// The first run of characters that are not Unicode white space (valid
// UTF-8 in, as the caller checked).
std::string_view first_word(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // next_code_point moves `pos` past the character, so its start is kept to step back to. For "
    // ab12  name" the first loop stops at 2 and the second at 6, giving "ab12"; empty or all-blank
    // text gives an empty word.
    std::size_t at = pos;
    if (!base::is_white_space(base::next_code_point(text, pos))) {
      pos = at;
      break;
    }
  }
  const std::size_t begin = pos;
  while (pos < text.size()) {
    std::size_t at = pos;
    if (base::is_white_space(base::next_code_point(text, pos))) {
      pos = at;
      break;
    }
  }
  return text.substr(begin, pos - begin);
}

}  // namespace

const base::Pattern& archive_name_pattern() {
  static const base::Pattern pattern(R"(^(vault|c[1-5])-(\d{4}-\d{2}-\d{2})\.tar\.age$)");
  return pattern;
}

std::string archive_name(const FoundArchive& archive) { return vault::path_text(archive.path); }

std::string_view marker_file(std::string_view kind) { return kind == "vault" ? "VAULT.md" : "COMPARTMENT.md"; }

base::VaultError archives_differ(std::string_view first, std::string_view second, std::string_view path) {
  return base::coded_refusal_error(
      base::coded("archivesDiffer").with_param("first", first).with_param("second", second).with_param("path", path));
}

Result<std::vector<FoundArchive>> find_archives(const std::filesystem::path& folder, vault::FileSystem& file_system) {
  auto names = file_system.list_folder(folder);
  if (!names) return base::fail(base::io_error("the chosen folder", names.error()));
  std::map<std::string, FoundArchive> kept;
  for (const std::string& name : *names) {
    // Names that are not valid UTF-8 are skipped before they reach the pattern.
    if (!base::is_valid_utf8(name)) continue;
    auto match = archive_name_pattern().search(name);
    if (!match || !*match) continue;
    FoundArchive found{std::string((*match)->text(name, 1)), folder / name, std::string((*match)->text(name, 2))};
    auto it = kept.find(found.kind);
    // Keeps the newest archive of each kind. Dates have the fixed form YYYY-MM-DD, so comparing
    // them as text gives calendar order: "2025-12-31" < "2026-01-01".
    if (it == kept.end() || it->second.date < found.date) kept[found.kind] = std::move(found);
  }
  if (kept.empty()) return base::fail(base::coded_refusal_error(base::coded("noArchive")));
  // A whole-vault archive is checked alone, even when compartment archives lie beside it with
  // later dates.
  if (auto vault = kept.find("vault"); vault != kept.end()) return std::vector<FoundArchive>{vault->second};
  std::vector<FoundArchive> list;
  for (auto& [kind, archive] : kept) list.push_back(std::move(archive));  // "c1" < ... < "c5"
  return list;
}

// Accepts exactly one folder between records/ and the file: records/people/x.md counts, while
// records/x.md and records/people/old/x.md do not.
bool is_record_member(std::string_view path) {
  if (!path.starts_with("records/")) return false;
  std::string_view rest = path.substr(8);
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view last = rest.substr(slash + 1);
  return last.find('/') == std::string_view::npos && last.ends_with(".md");
}

// The id is the text between files/ and the first dot, so files/<id>.tar.gz gives the same id as
// files/<id>.jpg. The returned view points into `path` and must not outlive it.
std::optional<std::string_view> attachment_member_id(std::string_view path) {
  if (!path.starts_with("files/")) return std::nullopt;
  std::string_view rest = path.substr(6);
  std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view id = rest.substr(0, dot);
  if (!vault::is_record_id(id)) return std::nullopt;
  return id;
}

// Gives the path under which a member is compared between archives, or nothing for members left
// out of the comparison. A compartment's log is renamed by kind, audit/log.jsonl in c2 becoming
// audit/c2.jsonl, so that differing logs of two compartments do not count as a conflict.
std::optional<std::string> archive_member_path(std::string_view kind, std::string_view path) {
  if (path == "app/attachments.json" || path == "app/recipients.txt" || path == marker_file(kind))
    return std::nullopt;
  if (kind != "vault" && path == kAuditLog) return "audit/" + std::string(kind) + ".jsonl";
  return std::string(path);
}

Status verify_checksum_file(vault::FileSystem& file_system, const FoundArchive& archive, std::string_view name) {
  std::filesystem::path checksum = archive.path;
  // Appends to the whole file name, giving vault-2026-01-31.tar.age.sha256; replacing the
  // extension would lose ".age".
  checksum += ".sha256";
  auto bytes = file_system.read(checksum);
  // The checksum file is optional: if it cannot be read, or is not UTF-8, the check goes on
  // without it. A readable but empty one gives an empty word, which matches no digest and is
  // reported as damage.
  if (!bytes) return {};
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!base::is_valid_utf8(text)) return {};
  std::string word(first_word(text));
  // Lets a checksum written in uppercase hex match the digest.
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  auto digest = file_sha256_hex(file_system, archive.path);
  if (!digest) return base::fail(base::io_error(name, digest.error()));
  if (word != *digest) return base::fail(base::damaged_error(name, "it does not match its checksum"));
  return {};
}

Status read_archive_for_check(base::ByteReader& reader, std::string_view name, CheckState& state) {
  const std::string_view marker = marker_file(state.archive.kind);
  return formats::walk_archive(reader, name, [&](formats::ArchiveMember& member) -> Status {
    const std::string& path = member.path();
    // The marker and the counts are handled before the mapping, since the marker itself maps to
    // nothing and would be passed over below.
    if (path == marker) state.marker_seen = true;
    if (is_record_member(path)) ++state.records;
    if (attachment_member_id(path)) ++state.attachments;
    auto mapped = archive_member_path(state.archive.kind, path);
    // An empty status tells the walk to go on with the next member.
    if (!mapped) return {};
    auto digest = member.sha256_hex();
    if (!digest) return base::fail(std::move(digest).error());
    auto it = state.seen.find(*mapped);
    if (it == state.seen.end()) {
      // The archive's name is stored with the digest so that a later mismatch can name both
      // archives.
      state.seen.emplace(std::move(*mapped), std::make_pair(std::string(name), std::move(*digest)));
      return {};
    }
    // Equal content is no conflict, and the first archive stays recorded as the holder.
    if (it->second.second == *digest) return {};
    return base::fail(archives_differ(it->second.first, name, *mapped));
  });
}

Result<std::unique_ptr<base::ByteReader>> open_archive(vault::FileSystem& file_system, const FoundArchive& archive,
                                                       const codes::CodeKey& key, const std::string& name) {
  auto source = file_system.open_reader(archive.path);
  if (!source) return base::fail(base::io_error(name, source.error()));
  // The decrypting reader takes over the opened source, so the caller has a single reader to keep
  // alive during the walk.
  auto reader = codes::decrypt_reader_with_key(key, std::move(*source), name);
  if (!reader) return base::fail(std::move(reader).error());
  return std::unique_ptr<base::ByteReader>(std::move(*reader));
}

Result<std::vector<ArchiveSummary>> check_archives(vault::FileSystem& file_system,
                                                   const std::vector<FoundArchive>& archives,
                                                   const codes::CodeKey& key) {
  // Declared outside the loop so that digests from one archive are still there when the next is
  // read.
  SeenMembers seen;
  std::vector<ArchiveSummary> summaries;
  for (const FoundArchive& archive : archives) {
    const std::string name = archive_name(archive);
    // Runs before the archive is opened with the key, so a file that differs from its checksum is
    // reported as such and not as a decryption error.
    if (auto st = verify_checksum_file(file_system, archive, name); !st) return base::fail(st.error());
    auto reader = open_archive(file_system, archive, key, name);
    if (!reader) return base::fail(std::move(reader).error());
    CheckState state{archive, false, 0, 0, seen};
    if (auto st = read_archive_for_check(**reader, name, state); !st) return base::fail(st.error());
    // Can be judged just after the full walk, because the marker may be at any position in the
    // archive.
    if (!state.marker_seen)
      return base::fail(base::damaged_error(name, "it holds no " + std::string(marker_file(archive.kind))));
    summaries.push_back(ArchiveSummary{name, archive.date, state.records, state.attachments});
  }
  return summaries;
}

Result<std::vector<ArchiveSummary>> check_archives(const std::vector<FoundArchive>& archives,
                                                   const codes::CodeKey& key) {
  vault::RealFileSystem real;
  return check_archives(real, archives, key);
}

}  // namespace quen::exchange
