/*
 * Converts between the bytes of a manifest and a Manifest. Reading has two stages: parse settles
 * the JSON shape and the field types, and a failure there has the single reason "not readable";
 * read_manifest then checks the values in a fixed order and lower-cases the digests once all
 * checks have passed. Writing checks nothing, so a caller must supply values that read_manifest
 * accepts if the text is to be read back.
 */
#include "core/backup/manifest.h"

#include <algorithm>
#include <optional>

#include "core/backup/strict_fields.h"
#include "core/base/json_strict.h"
#include "core/vault/path.h"

namespace quen::backup {
namespace {

using detail::Json;

constexpr std::string_view kNotReadable = "not readable";
constexpr std::string_view kNewer = "a newer version of Quenmarrow made it. Use that version.";
constexpr std::string_view kEarlier =
    "an earlier build of Quenmarrow made it, with one file per compartment, and this one cannot open it";
constexpr std::string_view kNoVaultFile = "it does not list the file with your records";
constexpr std::string_view kForeignFile = "it names a file a backup does not hold";
constexpr std::string_view kUnsafeAttachment = "it names an attachment in a way that is not safe";

base::VaultError manifest_damaged(std::string_view reason) { return base::damaged_error(kManifestName, reason); }

// The two-text entries of `files` and `attachments`.
template <class Entry>
bool read_pairs(const Json& value, std::string_view first, std::vector<Entry>& out) {
  if (!value.is_array()) return false;
  for (const Json& item : value) {
    std::string why;
    auto fields = detail::field_values(item, {first, "sha256"}, why);
    if (!fields || !(*fields)[0]->is_string() || !(*fields)[1]->is_string()) return false;
    // Both entry types declare the name or file first and the digest second; this positional
    // initialisation depends on that order. After a later bad item `out` keeps the earlier ones,
    // which does no harm because parse then drops the whole manifest.
    out.push_back(Entry{(*fields)[0]->get<std::string>(), (*fields)[1]->get<std::string>()});
  }
  return true;
}

std::optional<Manifest> parse(std::span<const std::uint8_t> bytes) {
  auto json = base::read_json_strict(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!json) return std::nullopt;
  std::string why;
  auto fields = detail::field_values(*json, {"format", "made", "files", "attachments"}, why);
  if (!fields) return std::nullopt;
  const auto& f = *fields;
  // A non-negative whole number within 32 bits; -1 and 2.5 are refused.
  if (!f[0]->is_number_unsigned()) return std::nullopt;
  // Taken as 64 bits so that the range is checked before narrowing: 4294967296 cast straight to 32
  // bits would become 0 and be reported as an earlier format instead of as not readable.
  const auto format = f[0]->get<std::uint64_t>();
  if (format > 0xFFFFFFFFull) return std::nullopt;
  if (!f[1]->is_string()) return std::nullopt;
  Manifest manifest;
  manifest.format = static_cast<std::uint32_t>(format);
  // Any string is accepted here; its form as a time is not checked.
  manifest.made = f[1]->get<std::string>();
  if (!read_pairs(*f[2], "name", manifest.files)) return std::nullopt;
  if (!read_pairs(*f[3], "file", manifest.attachments)) return std::nullopt;
  return manifest;
}

// 64 hex digits are the 32 bytes of a SHA-256. Capitals pass because read_manifest lowers them
// afterwards.
bool is_hex_digest(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

void lower_case(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

}  // namespace

// The order of the checks decides which reason is reported. The format comes first, so that a
// manifest of another version is named as such and not blamed for its contents; only format 2 gets
// past both tests.
base::Result<Manifest> read_manifest(std::span<const std::uint8_t> bytes) {
  auto parsed = parse(bytes);
  if (!parsed) return base::fail(manifest_damaged(kNotReadable));
  Manifest& m = *parsed;
  if (m.format >= 3) return base::fail(manifest_damaged(kNewer));
  if (m.format <= 1) return base::fail(manifest_damaged(kEarlier));
  if (m.files.empty()) return base::fail(manifest_damaged(kNoVaultFile));
  // Foreign names are looked for before the vault file: a list of "unlock.age" and "VAULT.md"
  // lacks the vault file too, but is reported as naming a foreign file.
  for (const CopiedFile& file : m.files) {
    if (file.name != "unlock.age" && file.name != "READ-ME-FIRST.txt" && file.name != "vault.tar.age") {
      return base::fail(manifest_damaged(kForeignFile));
    }
  }
  if (std::none_of(m.files.begin(), m.files.end(), [](const CopiedFile& f) { return f.name == "vault.tar.age"; })) {
    return base::fail(manifest_damaged(kNoVaultFile));
  }
  // Restoring builds paths from both fields, the source from the digest and the destination from
  // the file name, so neither may lead out of its folder. The slash test leaves a single name and
  // no subfolder.
  for (const StoredAttachment& a : m.attachments) {
    if (!is_hex_digest(a.sha256) || a.file.find('/') != std::string::npos || !vault::is_safe_vault_path(a.file)) {
      return base::fail(manifest_damaged(kUnsafeAttachment));
    }
  }
  // Later comparisons and the copies' names use lower-case digests.
  for (CopiedFile& file : m.files) lower_case(file.sha256);
  for (StoredAttachment& a : m.attachments) lower_case(a.sha256);
  // `m` is a reference into the optional, so a plain return would copy both lists.
  return std::move(m);
}

std::vector<std::uint8_t> write_manifest(const Manifest& manifest) {
  // Made as an array at once, so that an empty list is written as [] and not as null.
  Json files = Json::array();
  for (const CopiedFile& file : manifest.files) {
    Json entry = Json::object();
    entry["name"] = file.name;
    entry["sha256"] = file.sha256;
    files.push_back(std::move(entry));
  }
  Json attachments = Json::array();
  for (const StoredAttachment& a : manifest.attachments) {
    Json entry = Json::object();
    entry["file"] = a.file;
    entry["sha256"] = a.sha256;
    attachments.push_back(std::move(entry));
  }
  // The keys appear in the text in the order they are set here, and manifest_test.cpp pins that
  // text exactly.
  Json root = Json::object();
  root["format"] = manifest.format;
  root["made"] = manifest.made;
  root["files"] = std::move(files);
  root["attachments"] = std::move(attachments);
  const std::string text = detail::pretty_text(root);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace quen::backup
