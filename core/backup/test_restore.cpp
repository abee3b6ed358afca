/*
 * Tests a backup set without writing to it: the manifest is read first, then the files it lists,
 * then the attachment copies in the root's files folder, with digests checked before anything is
 * decrypted. Failures become texts in the outcome rather than errors, so one run reports them
 * together. The test on request finds the set in the vault's backup list, runs the same check with
 * the given code or the current one, and commits the result to the vault.
 */
#include "core/backup/test_restore.h"

#include "core/backup/backup_list.h"
#include "core/backup/backup_paths.h"
#include "core/backup/backup_results.h"
#include "core/backup/manifest.h"
#include "core/base/sha256.h"
#include "core/records/timestamp.h"
#include "core/vault/file_map.h"
#include "core/vault/folder_store.h"
#include "core/formats/unpack.h"

namespace quen::backup {
namespace {

constexpr std::string_view kMissing = " is missing";
constexpr std::string_view kChanged = " has changed";
constexpr std::string_view kOtherCode =
    " does not open with the code in use. An older backup may need your PAPER code.";
constexpr std::string_view kNotTheSame = " does not hold the same as your records";

// The unpacked entries of an age file, or the problem text.
base::Result<std::vector<formats::UnpackedFile>> open_archive(const codes::CodeKey& key,
                                                               std::span<const std::uint8_t> bytes,
                                                               const std::string& subject) {
  auto reader = codes::decrypt_with_key(key, bytes, subject);
  if (!reader) return base::fail(std::move(reader).error());
  return formats::unpack_archive(**reader, subject);
}

// Only a wrong code gets the hint about the PAPER code, since another code does not help with a
// damaged file.
std::string problem_of(const base::VaultError& error, const std::string& subject) {
  if (error.is(base::ErrorKind::wrong_code)) return subject + std::string(kOtherCode);
  return base::error_text(error);
}

// The loop tests the end of the left map alone, so the size check must come first to keep the
// right iterator in range.
bool same_files(const vault::FileMap& a, const vault::FileMap& b) {
  if (a.size() != b.size()) return false;
  for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
    if (left->first != right->first || left->second != right->second) return false;
  }
  return true;
}

}  // namespace

// An unreadable manifest ends the test with one problem, as nothing else can be checked without
// it. Later failures skip to the next file instead.
TestOutcome test_restore_set(vault::FileSystem& file_system, const std::filesystem::path& set_folder,
                             const std::filesystem::path& root, const codes::CodeKey& key,
                             const vault::Vault* compare) {
  TestOutcome outcome;
  auto text = file_system.read(set_folder / kManifestName);
  if (!text) {
    outcome.problems.push_back(base::error_text(base::io_error(kManifestName, text.error())));
    return outcome;
  }
  auto manifest = read_manifest(*text);
  if (!manifest) {
    outcome.problems.push_back(base::error_text(manifest.error()));
    return outcome;
  }
  for (const CopiedFile& file : manifest->files) {
    const std::string& subject = file.name;
    auto bytes = file_system.read(set_folder / file.name);
    if (!bytes) {
      outcome.problems.push_back(subject + std::string(kMissing));
      continue;
    }
    // The digest comes before decryption, so a flipped byte is reported as a change and not as a
    // wrong code or a damaged archive.
    if (base::sha256_hex(*bytes) != file.sha256) {
      outcome.problems.push_back(subject + std::string(kChanged));
      continue;
    }
    // For the other files, presence and digest are the whole test.
    if (file.name != vault::kVaultFileName) continue;
    auto unpacked = open_archive(key, *bytes, subject);
    // Gives up the encrypted bytes before the files are gathered, to hold less of a large vault in
    // memory at once.
    bytes->clear();
    bytes->shrink_to_fit();
    if (!unpacked) {
      outcome.problems.push_back(problem_of(unpacked.error(), subject));
      continue;
    }
    vault::FileMap files;
    for (formats::UnpackedFile& entry : *unpacked) vault::insert_loaded_file(files, entry.path, std::move(entry.bytes));
    unpacked->clear();
    if (!files.contains("VAULT.md")) {
      outcome.problems.push_back(
          base::error_text(base::damaged_error(vault::kVaultFileName, "it holds no VAULT.md")));
      continue;
    }
    // Set before the comparison, so a set that differs still reports how many records it holds.
    outcome.records = vault::list_record_paths(files).size();
    if (compare != nullptr && (!compare->is_loaded() || !same_files(compare->loaded->files, files))) {
      outcome.problems.push_back(subject + std::string(kNotTheSame));
    }
  }
  for (const StoredAttachment& attachment : manifest->attachments) {
    const std::string subject = "files/" + attachment.file;
    // The problem text uses the manifest's name, but the copy lies under its digest: for digest
    // "ab" the file read is files/ab.tar.age in root, not in the set folder.
    auto bytes = file_system.read(root / "files" / (attachment.sha256 + ".tar.age"));
    if (!bytes) {
      outcome.problems.push_back(subject + std::string(kMissing));
      continue;
    }
    if (base::sha256_hex(*bytes) != attachment.sha256) {
      outcome.problems.push_back(subject + std::string(kChanged));
      continue;
    }
    auto unpacked = open_archive(key, *bytes, subject);
    if (!unpacked) {
      outcome.problems.push_back(problem_of(unpacked.error(), subject));
      continue;
    }
    if (unpacked->empty()) {
      outcome.problems.push_back(base::error_text(base::damaged_error(subject, "it holds no file")));
    }
  }
  return outcome;
}

base::Result<BackupTest> test_backup_set(const index::MutableBorrowedVault& parts, std::string_view folder, std::string_view name,
                                            std::optional<codes::CodeKey> code) {
  const vault::StoreHandle handle = parts.vault.store->handle();
  auto list = read_backup_list(parts.vault);
  if (!list) return base::fail(std::move(list).error());
  const Path place_folder{std::string(folder)};
  const SetRecord* recorded = nullptr;
  for (const Place& place : list->places) {
    if (!same_folder(Path(place.folder), place_folder)) continue;
    for (const SetRecord& set : place.sets) {
      if (set.name == name) {
        recorded = &set;
        break;
      }
    }
    break;  // only the first matching place counts
  }
  // A name from the list is joined to the folder only when it is one entry
  // name: an imported list could hold "../x".
  if (recorded == nullptr || !is_one_component(name)) {
    return base::fail(base::not_found_error());
  }
  const codes::CodeKey& key = code ? *code : handle.key;
  // No comparison here: the vault may have changed since the set was made, and that does not make
  // the set a bad one.
  TestOutcome outcome =
      test_restore_set(*handle.file_system, place_folder / std::string(name), place_folder, key, nullptr);
  SetRecord set;
  set.name = std::string(name);
  set.made = recorded->made;
  set.tested = records::format_rfc3339_seconds(parts.clock.now());
  set.problems = outcome.problems;
  set.passed = set.problems.empty();
  // A set that fails its test is still a successful answer, with passed false; an error at this
  // point means the outcome could not be recorded.
  if (auto st = record_backup_result(parts, folder, set, outcome.records, "restore-test"); !st) {
    return base::fail(st.error());
  }
  return BackupTest{std::string(folder), set.name, set.problems, set.passed};
}

}  // namespace quen::backup
