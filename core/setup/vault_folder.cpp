/*
 * Makes a new data folder in such a way that a failure can be rolled back. An Undo object notes
 * folders and files before they are made and removes them in its destructor unless commit was
 * called, so early returns need no clean-up of their own. The vault file is built and encrypted in
 * memory, opened with both codes as a check, and written last. create_vault_from_archives wraps
 * the same creation in a second Undo that also covers the import.
 */
#include "core/setup/vault_folder.h"

#include <algorithm>
#include <vector>

#include "core/base/byte_reader.h"
#include "core/setup/folder_probes.h"
#include "core/setup/read_me.h"
#include "core/formats/encrypted_write.h"
#include "core/formats/tar.h"
#include "platform/file_system.h"

namespace quen::setup {

namespace {
constexpr std::string_view kMarker =
    "# Quenmarrow vault\n"
    "\n"
    "This folder is a Quenmarrow vault.\n"
    "\n"
    "- Records: `records/<area>/<ID>.md` (plain text: YAML front matter plus Markdown)\n"
    "- Attachments: `files/<ID>.<ext>`\n";

// A view, not a copy: the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// What this set-up made, so a failure can take it away again.
class Undo {
 public:
  Undo(platform::FileSystem& fs, const std::filesystem::path& folder) : fs_(fs) {
    // The folders that do not exist yet, innermost first.
    for (std::filesystem::path p = folder; !p.empty(); p = p.parent_path()) {
      auto kind = fs_.entry_kind(p);
      // A failed probe ends the walk just as an existing folder does, so a folder is listed only
      // when it was seen to be missing. With /t there and /t/a/b wanted, folders_ becomes /t/a/b,
      // then /t/a.
      if (!kind || *kind != platform::EntryKind::missing) break;
      folders_.push_back(p);
      // The parent of a root is the root itself, so without this the walk would not end.
      if (p == p.parent_path()) break;
    }
  }
  void file(const std::filesystem::path& p) {
    files_.push_back(p);
    // An interrupted atomic write can leave its ".new" file behind, and that would keep the folder
    // from being removed.
    files_.push_back(std::filesystem::path(p.string() + ".new"));
  }
  void commit() { done_ = true; }
  ~Undo() {
    if (done_) return;
    // Files go first so that the folders are empty when their turn comes. Errors are dropped,
    // because a destructor has no way to return them.
    for (const auto& f : files_) (void)fs_.remove(f);
    for (const auto& d : folders_) (void)fs_.remove(d);  // only empty ones go
  }

 private:
  platform::FileSystem& fs_;
  std::vector<std::filesystem::path> files_;
  std::vector<std::filesystem::path> folders_;
  bool done_ = false;
};

}  // namespace

std::string_view vault_marker_text() { return kMarker; }

FileWriter atomic_writer(platform::FileSystem& fs) {
  // Holds fs by reference, so the file system must outlive the writer.
  return [&fs](const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
               std::string_view display_name) { return codes::write_file_atomically(fs, target, bytes, display_name); };
}

base::Status create_vault_folder(const std::filesystem::path& folder, const codes::CodeKey& daily,
                                    const codes::CodeKey& paper, platform::FileSystem& fs) {
  return create_vault_folder(folder, daily, paper, atomic_writer(fs), fs);
}

base::Status create_vault_folder(const std::filesystem::path& folder, const codes::CodeKey& daily,
                                    const codes::CodeKey& paper, const FileWriter& write, platform::FileSystem& fs) {
  // Comes before Undo exists, so a refusal removes nothing.
  if (auto st = check_folder_empty_or_new(folder, fs); !st) return st;
  // Has to look before create_folder runs, or the new folders would count as old ones and stay
  // after a failure.
  Undo undo(fs, folder);
  if (auto made = fs.create_folder(folder); !made)
    return base::fail(base::io_error("the data folder", made.error()));

  // Noted before the write, since a failed write may already have left something.
  undo.file(folder / "READ-ME-FIRST.txt");
  if (auto st = write(folder / "READ-ME-FIRST.txt", bytes_of(english_read_me()), "READ-ME-FIRST.txt"); !st)
    return st;

  const codes::Recipient recipients[] = {codes::code_recipient(daily), codes::code_recipient(paper)};
  const std::string recipients_text =
      "# daily\n" + recipients[0].text() + "\n# paper\n" + recipients[1].text() + "\n";
  const formats::TarItem items[] = {{"VAULT.md", bytes_of(kMarker)}, {"app/recipients.txt", bytes_of(recipients_text)}};
  auto tar = formats::tar_of_entries(items);  // wiped when it goes out of scope, in every case
  if (!tar) return base::fail(std::move(tar).error());

  std::vector<std::uint8_t> encrypted;
  if (auto st = codes::encrypt_to_recipients(recipients, *tar, encrypted); !st) return st;
  // Checked to open with both codes before anything is written.
  if (auto st = formats::check_decrypts_to(daily, encrypted, *tar, "vault.tar.age"); !st) return st;
  if (auto st = formats::check_decrypts_to(paper, encrypted, *tar, "vault.tar.age"); !st) return st;

  undo.file(folder / "vault.tar.age");
  if (auto st = write(folder / "vault.tar.age", encrypted, "vault.tar.age"); !st) return st;
  undo.commit();
  return {};
}

base::Status create_vault_from_archives(const std::filesystem::path& folder, const codes::CodeKey& daily,
                                           const codes::CodeKey& paper, ArchiveImport& archives,
                                           const base::Clock& clock) {
  if (auto st = archives.check_archives(); !st) return st;
  Undo undo(platform::real_file_system(), folder);  // the folders missing now, taken away again on failure
  if (auto st = create_vault_folder(folder, daily, paper); !st) {
    undo.commit();  // create_vault_folder cleaned up after itself
    return st;
  }
  // create_vault_folder has committed its own Undo by now, so from here the outer one has to know
  // the files, including the .bak.
  for (const char* name : {"READ-ME-FIRST.txt", "vault.tar.age", "vault.tar.age.bak"}) undo.file(folder / name);
  auto imported = archives.import_archives(folder, daily, clock);
  // After an uncertain save nothing is removed: the vault file may be the new one.
  if (imported || imported.error().is(base::ErrorKind::save_uncertain)) undo.commit();
  return imported;
}

base::Status write_read_me_file(const std::filesystem::path& folder, std::string_view tag, const FileWriter& write) {
  // Kept in a named string because bytes_of only views it, and the bytes must last until write
  // returns.
  const std::string text = read_me_text(tag);
  return write(folder / "READ-ME-FIRST.txt", bytes_of(text), "READ-ME-FIRST.txt");
}

}  // namespace quen::setup
