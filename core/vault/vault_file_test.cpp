/*
 * Runs FolderStore's load, save and return to the previous copy in temporary folders and checks
 * what is left on disk: exact bytes, the set of file names, inodes and permissions. Most tests
 * begin with a seeded folder whose vault file and previous copy differ, so the bytes alone tell
 * which of them a name holds. The fault tests first record the file-system calls of a clean run,
 * then repeat the operation and fail one recorded call at a time. Stores open the folder with one
 * fixed key unless a test passes another.
 */
#include "core/vault/vault_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <set>

#include "core/base/error_messages.h"
#include "core/base/sha256.h"
#include "core/testing/fault_file_system.h"
#include "core/vault/folder_store.h"
#include "core/vault/store_test_util.h"
#include "core/formats/tar_test_util.h"

// The test file systems under the names the store's tests use.
namespace quen::vault {
using quen::testing::FaultFileSystem;
using quen::testing::FsCall;
using quen::testing::FsOp;
using quen::testing::fs_op_name;
}  // namespace quen::vault

namespace quen::vault {
namespace {

using namespace store_testing;
using base::ErrorKind;
namespace tu = formats::testing_util;

// The key that `open_store` and `age_of` use when a test names none. A vault file encrypted for it
// opens in the default store.
const codes::CodeKey kKey = test_key(1);
// A second recipient of the seeded vaults; one test opens the folder with it to show that a save
// encrypts for each listed recipient and not just for the store's own key.
const codes::CodeKey kPaper = test_key(2);
// No store is opened with this key. Files encrypted for it alone are well formed, yet the default
// store must answer `wrong_code` to them.
const codes::CodeKey kStranger = test_key(3);

// Encrypts `plain` exactly as given and builds no tar around it, so a test can put a malformed or
// cut archive inside a valid age file and reach the checks behind the decryption.
std::vector<std::uint8_t> age_of(const std::string& plain, std::initializer_list<const codes::CodeKey*> keys = {&kKey}) {
  return encrypt_for(bytes_of(plain), keys);
}

// A null `file_system` leaves the choice of file system to FolderStore::open. A failed opening is
// recorded as a test failure here and gives null.
std::unique_ptr<FolderStore> open_store(const Path& folder, std::shared_ptr<FileSystem> file_system = nullptr,
                                        const codes::CodeKey& key = kKey) {
  auto store = file_system ? FolderStore::open(folder, key, std::move(file_system)) : FolderStore::open(folder, key);
  EXPECT_TRUE(store);
  return store ? std::move(*store) : nullptr;
}

// Lists everything directly in the folder, links and subfolders included. Tests compare the whole
// set, which also catches a temporary file that an operation left behind.
std::set<std::string> names_in(const Path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// ---------------------------------------------------------------------------
// load

TEST(VaultLoad, ContentsOfTheTar) {
  // The second argument is the tar type flag: '0' is a regular file, '1' a hard link, '2' a
  // symbolic link and '5' a folder.
  const std::string marker = tu::entry("VAULT.md", '0', "# Vault\n");
  const std::string end = tu::end_marker();
  // A tail after the end marker long enough to fill further age chunks.
  const std::string long_tail(200 * 1024, '\0');
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    std::optional<ErrorKind> error;
    std::string reason;  // empty: any non-empty reason
    // In the order in which the loaded files are iterated, not the tar's: the row with folders and
    // links stores records/a.md before VAULT.md but expects VAULT.md first.
    tu::Files files;     // expected on success
  };
  std::vector<std::uint8_t> cut = age_of(marker + end + long_tail);
  // age encrypts in chunks of 64 KiB. The 204800 zero bytes span more than three of them, so the
  // end marker lies in the first chunk and the 100 bytes come off the last one. A load that
  // stopped at the end marker would accept this file; it has to read the stream to its end.
  cut.resize(cut.size() - 100);
  // The first line is the correct one for an age v1 file, so this row fails in the header that
  // follows, unlike the plain-text row, which fails at once.
  std::vector<std::uint8_t> garbage = bytes_of("age-encryption.org/v1\n-> nonsense\n");
  const Case cases[] = {
      {"the marker with a leading ./", age_of(tu::entry("./VAULT.md", '0', "m") + end), {}, "", {{"VAULT.md", "m"}}},
      {"folders and links are skipped",
       age_of(tu::entry("records", '5', "") + tu::entry("records/a.md", '0', "a") +
              tu::entry("link", '2', "") + tu::entry("hard", '1', "") + marker + end),
       {}, "", {{"VAULT.md", "# Vault\n"}, {"records/a.md", "a"}}},
      {"the same path twice keeps the later bytes",
       age_of(marker + tu::entry("x", '0', "first") + tu::entry("x", '0', "second") + end), {}, "",
       {{"VAULT.md", "# Vault\n"}, {"x", "second"}}},
      {"an entry with ..", age_of(marker + tu::entry("records/../x", '0', "x") + end), ErrorKind::damaged,
       "an entry has an unsafe path", {}},
      {"an absolute entry", age_of(marker + tu::entry("/etc/passwd", '0', "x") + end), ErrorKind::damaged,
       "an entry has an unsafe path", {}},
      {"an entry with a colon", age_of(marker + tu::entry("c:x", '0', "x") + end), ErrorKind::damaged,
       "an entry has an unsafe path", {}},
      {"no VAULT.md", age_of(tu::entry("records/a.md", '0', "a") + end), ErrorKind::damaged, "it holds no VAULT.md",
       {}},
      {"an empty tar", age_of(end), ErrorKind::damaged, "it holds no VAULT.md", {}},
      {"a cut-off tail after the end marker", cut, ErrorKind::damaged, "", {}},
      {"a tar cut in an entry", age_of(marker + tu::header_block("x", '0', 5000) + std::string(600, 'x')),
       ErrorKind::damaged, "", {}},
      {"another code", age_of(marker + end, {&kStranger}), ErrorKind::wrong_code, "", {}},
      {"not an age file", bytes_of("plain text"), ErrorKind::damaged, "", {}},
      {"a damaged age header", garbage, ErrorKind::damaged, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_bytes(dir.path / "vault.tar.age", c.file);
    auto store = open_store(dir.path);
    auto loaded = store->load();
    if (c.error) {
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error().kind, *c.error);
      // The `wrong_code` row is checked by its kind alone; the file name and the reason are
      // compared for damaged files.
      if (*c.error == ErrorKind::damaged) {
        EXPECT_EQ(loaded.error().file, "vault.tar.age");
        // These rows leave the wording to the code that found the damage. The reason must still
        // exist, and it must not be the missing-marker one, which would mean that the broken file
        // was read as a complete tar.
        if (c.reason.empty()) {
          EXPECT_FALSE(loaded.error().reason.empty());
          EXPECT_NE(loaded.error().reason, "it holds no VAULT.md");
        } else {
          EXPECT_EQ(loaded.error().reason, c.reason);
        }
      }
      continue;
    }
    ASSERT_TRUE(loaded) << base::error_text(loaded.error());
    ASSERT_TRUE(loaded->has_value());
    tu::Files got;
    for (const auto& [path, bytes] : (*loaded)->files) got.emplace_back(path, tu::text_of(bytes));
    EXPECT_EQ(got, c.files);
    // The revision is the hash of the encrypted bytes as they lie on disk, not of the unpacked
    // content, so it can be computed here without opening the file.
    EXPECT_EQ((*loaded)->revision, base::sha256_hex(c.file));
  }
}

// With no vault file, `load` looks for a file of an earlier build. Only a regular file of that
// name makes the folder `damaged`; a subfolder of the same name, like an empty folder, gives
// success without a value. A folder at the vault file's own name is no missing file, so it is an
// `io` error.
TEST(VaultLoad, TheFolderAroundTheVaultFile) {
  struct Case {
    const char* what;
    std::function<void(const Path&)> prepare;
    std::optional<ErrorKind> error;  // none: "no vault yet"
    std::string file;
  };
  const Case cases[] = {
      {"an empty folder", [](const Path&) {}, {}, ""},
      {"a folder named c1.tar.age", [](const Path& d) { fs::create_directory(d / "c1.tar.age"); }, {}, ""},
      {"only c1.tar.age", [](const Path& d) { write_bytes(d / "c1.tar.age", bytes_of("x")); }, ErrorKind::damaged,
       "vault.tar.age"},
      {"a folder named vault.tar.age", [](const Path& d) { fs::create_directory(d / "vault.tar.age"); },
       ErrorKind::io, "vault.tar.age"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.prepare(dir.path);
    auto loaded = open_store(dir.path)->load();
    if (!c.error) {
      ASSERT_TRUE(loaded);
      EXPECT_FALSE(loaded->has_value());
      continue;
    }
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, *c.error);
    EXPECT_EQ(loaded.error().file, c.file);
    if (*c.error == ErrorKind::damaged) {
      EXPECT_EQ(loaded.error().reason, kEarlierBuildReason);
      // The reason is made of two joined literals of 105 and 64 characters, 169 together. Losing a
      // word, or the space between the two, changes the sum.
      EXPECT_EQ(loaded.error().reason.size(), 169u);
      EXPECT_EQ(base::error_text(loaded.error()), "vault.tar.age is damaged: " + std::string(kEarlierBuildReason));
    }
  }
}

// ---------------------------------------------------------------------------
// save

struct SeededFolder {
  TempDir dir;
  Content content;
  // The bytes as first written. Tests of refused operations compare with these instead of
  // decrypted content, because encrypting the same content again would give other bytes and so
  // reveal a rewrite.
  std::vector<std::uint8_t> vault_bytes;
  std::vector<std::uint8_t> bak_bytes;
  // The base revision to hand to `save`. It matches until something replaces the vault file; after
  // a successful save the returned revision takes its place.
  std::string revision;

  // The vault file gets `files` files and the previous copy a different, smaller content (2 files,
  // another seed). Both are encrypted for both keys, so either key opens either file.
  explicit SeededFolder(std::size_t files = 5) {
    content = make_content({&kKey, &kPaper}, files, 1);
    vault_bytes = vault_file_of(content, {&kKey, &kPaper});
    Content earlier = make_content({&kKey, &kPaper}, 2, 9);
    bak_bytes = vault_file_of(earlier, {&kKey, &kPaper});
    write_bytes(dir.path / "vault.tar.age", vault_bytes);
    write_bytes(dir.path / "vault.tar.age.bak", bak_bytes);
    revision = base::sha256_hex(vault_bytes);
  }
  Path vault() const { return dir.path / "vault.tar.age"; }
  Path bak() const { return dir.path / "vault.tar.age.bak"; }
};

TEST(VaultSave, WritesAVerifiedFileAndKeepsThePreviousCopy) {
  for (bool replace_previous : {false, true}) {
    SCOPED_TRACE(replace_previous ? "replacing the previous copy" : "keeping the previous copy");
    SeededFolder seeded;
    auto store = open_store(seeded.dir.path);
    Content next = make_content({&kKey, &kPaper}, 8, 2);
    auto revision = store->save(items_of(next), seeded.revision, replace_previous);
    ASSERT_TRUE(revision) << base::error_text(revision.error());
    const auto vault = read_bytes(seeded.vault());
    EXPECT_EQ(*revision, base::sha256_hex(vault));
    // When the previous copy is replaced, it takes the new vault file's bytes. Otherwise it holds
    // what was the vault file until now, and the seeded older copy is gone.
    EXPECT_EQ(read_bytes(seeded.bak()), replace_previous ? vault : seeded.vault_bytes);
    // The lock file belongs to the open store. Neither "vault.tar.age.new" nor
    // "vault.tar.age.bak.new" may remain, since both were renamed to their final names.
    EXPECT_EQ(names_in(seeded.dir.path),
              (std::set<std::string>{"quenmarrow.lock", "vault.tar.age", "vault.tar.age.bak"}));
    auto loaded = store->load();
    ASSERT_TRUE(loaded && loaded->has_value());
    EXPECT_EQ(content_of((*loaded)->files), next);
    EXPECT_EQ((*loaded)->revision, *revision);
    // Both codes open it.
    auto paper_store = (store.reset(), open_store(seeded.dir.path, nullptr, kPaper));
    // The first store was reset before this one was opened, because a store holds the folder's
    // lock until it is dropped.
    auto by_paper = paper_store->load();
    ASSERT_TRUE(by_paper && by_paper->has_value());
    EXPECT_EQ(content_of((*by_paper)->files), next);
  }
}

// A disk that hands back other bytes than were written to the file beside.
class AlteringReads final : public quen::testing::ForwardingFileSystem {
 public:
  // One bit changed at the same length, or one byte missing at the end. Comparing lengths alone
  // would miss the first, and comparing just the bytes that came back would miss the second.
  enum class How { flip_a_byte, cut_short };
  explicit AlteringReads(How how) : how_(how) {}
  // Changes what is returned and leaves the file on disk as written. It acts by name: the vault
  // file and its previous copy read back unchanged, so the failure can only come from the check of
  // the file written beside them.
  FsResult<std::vector<std::uint8_t>> read(const Path& path) override {
    auto bytes = real_.read(path);
    // An empty result passes as it is; `size() - 1` would wrap around and there would be no byte
    // to flip.
    if (bytes && path.string().ends_with(".new") && !bytes->empty()) {
      if (how_ == How::flip_a_byte) {
        (*bytes)[bytes->size() / 2] ^= 0x01;
      } else {
        bytes->resize(bytes->size() - 1);
      }
    }
    return bytes;
  }
  FsStatus write(const Path& p, std::span<const std::uint8_t> b) override { return real_.write(p, b); }
  FsStatus rename(const Path& f, const Path& t) override { return real_.rename(f, t); }
  FsStatus sync_folder(const Path& f) override { return real_.sync_folder(f); }
  FsStatus create_folder(const Path& f) override { return real_.create_folder(f); }
  FsStatus remove(const Path& p) override { return real_.remove(p); }
  FsResult<std::unique_ptr<WritableFile>> open_writer(const Path& p) override { return real_.open_writer(p); }
  FsResult<std::unique_ptr<base::ByteReader>> open_reader(const Path& p) override { return real_.open_reader(p); }
  FsStatus rename_no_replace(const Path& f, const Path& t) override { return real_.rename_no_replace(f, t); }

 private:
  RealFileSystem real_;
  How how_;
};

TEST(VaultSave, AReadBackThatDiffersReplacesNothing) {
  for (auto how : {AlteringReads::How::flip_a_byte, AlteringReads::How::cut_short}) {
    for (bool replace_previous : {false, true}) {
      SeededFolder seeded;
      auto store = open_store(seeded.dir.path, std::make_shared<AlteringReads>(how));
      Content next = make_content({&kKey, &kPaper}, 8, 2);
      auto revision = store->save(items_of(next), seeded.revision, replace_previous);
      ASSERT_FALSE(revision);
      EXPECT_EQ(revision.error().kind, ErrorKind::read_back_failed);
      EXPECT_EQ(revision.error().file, "vault.tar.age");
      // The read-back check comes before the previous copy is touched, so ".bak" keeps its seeded
      // bytes in both modes, and the rejected ".new" file is removed.
      EXPECT_EQ(read_bytes(seeded.vault()), seeded.vault_bytes);
      EXPECT_EQ(read_bytes(seeded.bak()), seeded.bak_bytes);
      EXPECT_EQ(names_in(seeded.dir.path),
                (std::set<std::string>{"quenmarrow.lock", "vault.tar.age", "vault.tar.age.bak"}));
    }
  }
}

// age draws a new random file key for each encryption, so equal items still give different bytes
// and a different revision. A caller therefore has to carry on with the revision that the latest
// save returned.
TEST(VaultSave, TwoSavesOfTheSameItemsDiffer) {
  SeededFolder seeded;
  auto store = open_store(seeded.dir.path);
  auto items = items_of(seeded.content);
  auto first = store->save(items, seeded.revision, false);
  ASSERT_TRUE(first);
  auto second = store->save(items, *first, false);
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
  // The disk is at `second` now. Naming `first` is refused although the content on disk is the
  // same, because revisions are compared and contents are not.
  auto stale = store->save(items, *first, false);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().kind, ErrorKind::changed_on_disk);
}

// The recipients are taken from the items being saved, not from the vault on disk, and are parsed
// as the first step. Content that would lose its recipients thus stops the save before any file is
// written.
TEST(VaultSave, RefusalsBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    // Alters the content handed to `save`; the seeded files on disk stay as they are.
    std::function<void(Content&)> change;
  };
  const Case cases[] = {
      {"no recipients file", [](Content& c) { c.erase("app/recipients.txt"); }},
      {"an empty recipients file", [](Content& c) { c["app/recipients.txt"] = bytes_of("# daily\n"); }},
      {"a line that is no recipient", [](Content& c) { c["app/recipients.txt"] = bytes_of("age1nonsense\n"); }},
      {"not UTF-8", [](Content& c) { c["app/recipients.txt"] = {0xFF, 0xFE}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeededFolder seeded;
    auto faults = std::make_shared<FaultFileSystem>(std::make_shared<RealFileSystem>());
    auto store = open_store(seeded.dir.path, faults);
    Content content = seeded.content;
    c.change(content);
    auto saved = store->save(items_of(content), seeded.revision, false);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, ErrorKind::no_recipients);
    // The fault file system records the calls made through it, so an empty list shows that the
    // save did not even read the vault file.
    EXPECT_TRUE(faults->calls().empty()) << "no file was touched";
  }
  // A path the tar cannot hold is an encryption error.
  SeededFolder seeded;
  auto store = open_store(seeded.dir.path);
  Content content = seeded.content;
  // The explicit length keeps the NUL inside the name. Built from the literal alone, the string
  // would end at "bad", which is an ordinary path.
  content[std::string("bad\0name", 8)] = bytes_of("x");
  auto saved = store->save(items_of(content), seeded.revision, false);
  ASSERT_FALSE(saved);
  // Building the tar fails here, after the recipients were accepted and before the first write, so
  // there is nothing to clean up.
  EXPECT_EQ(saved.error().kind, ErrorKind::encryption);
  EXPECT_EQ(read_bytes(seeded.vault()), seeded.vault_bytes);
}

// Both changes happen after the store was opened and are found when `save` reads the vault file
// again, just before it would touch the previous copy. The rewritten file even holds the same
// content, encrypted anew: different bytes are enough for a refusal.
TEST(VaultSave, AnOutsideChangeIsFound) {
  struct Case {
    const char* what;
    std::function<void(const SeededFolder&)> outside;
  };
  const Case cases[] = {
      {"rewritten by another program",
       [](const SeededFolder& s) { write_bytes(s.vault(), vault_file_of(s.content, {&kKey})); }},
      {"removed", [](const SeededFolder& s) { fs::remove(s.vault()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeededFolder seeded;
    auto store = open_store(seeded.dir.path);
    c.outside(seeded);
    // Empty bytes stand for the removed file and switch off the comparison of the vault file
    // below.
    const auto outside_bytes = fs::exists(seeded.vault()) ? read_bytes(seeded.vault()) : std::vector<std::uint8_t>{};
    auto saved = store->save(items_of(make_content({&kKey}, 3, 4)), seeded.revision, true);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, ErrorKind::changed_on_disk);
    EXPECT_EQ(saved.error().file, "vault.tar.age");
    // `replace_previous` is set, so a save that checked the revision too late would already have
    // overwritten ".bak" with the new content.
    EXPECT_EQ(read_bytes(seeded.bak()), seeded.bak_bytes);
    if (!outside_bytes.empty()) {
      EXPECT_EQ(read_bytes(seeded.vault()), outside_bytes);
    }
    // The new file was complete and verified by the time the change was found, so its absence
    // shows that the refusal cleaned up.
    EXPECT_FALSE(fs::exists(seeded.dir.path / "vault.tar.age.new"));
    EXPECT_FALSE(fs::exists(seeded.dir.path / "vault.tar.age.bak.new"));
  }
}

// ---------------------------------------------------------------------------
// use_previous_copy

TEST(VaultPreviousCopy, PutsTheCopyBackAndSetsTheDamagedFileAside) {
  struct Case {
    const char* what;
    bool current_vault;
    // Copies take the names from 1 up to this count, and the unreadable file is expected at the
    // next one: with 1 already there, it goes to "vault.tar.age.damaged-2".
    int damaged_copies_before;
  };
  const Case cases[] = {
      {"an unreadable vault file, no damaged copy yet", true, 0},
      {"damaged copy 1 already there", true, 1},
      {"no vault file at all", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeededFolder seeded;
    const auto broken = bytes_of("this is not a vault file");
    if (c.current_vault) write_bytes(seeded.vault(), broken);
    else fs::remove(seeded.vault());
    for (int n = 1; n <= c.damaged_copies_before; ++n) {
      write_bytes(seeded.dir.path / ("vault.tar.age.damaged-" + std::to_string(n)), bytes_of("older"));
    }
    auto store = open_store(seeded.dir.path);
    ASSERT_TRUE(store->use_previous_copy());
    // The vault file receives the previous copy's exact bytes, not a new encryption of its
    // content, and ".bak" stays under its own name, so the return can be repeated.
    EXPECT_EQ(read_bytes(seeded.vault()), seeded.bak_bytes);
    EXPECT_EQ(read_bytes(seeded.bak()), seeded.bak_bytes);
    const Path set_aside = seeded.dir.path / ("vault.tar.age.damaged-" + std::to_string(c.damaged_copies_before + 1));
    // Without a vault file there is nothing to set aside. The third row therefore expects no
    // "damaged-2", although "damaged-1" exists.
    EXPECT_EQ(fs::exists(set_aside), c.current_vault);
    if (c.current_vault) {
      EXPECT_EQ(read_bytes(set_aside), broken);
    }
    for (int n = 1; n <= c.damaged_copies_before; ++n) {
      EXPECT_EQ(read_bytes(seeded.dir.path / ("vault.tar.age.damaged-" + std::to_string(n))), bytes_of("older"));
    }
    EXPECT_FALSE(fs::exists(seeded.dir.path / "vault.tar.age.new"));
    auto loaded = store->load();
    ASSERT_TRUE(loaded && loaded->has_value());
  }
}

// Each of these refusals comes from reading, decrypting or unpacking the previous copy, all of
// which is done before the first write. The unreadable vault file must stay in place and no
// damaged copy may appear.
TEST(VaultPreviousCopy, RefusalsChangeNothingOnDisk) {
  const std::string end = tu::end_marker();
  struct Case {
    const char* what;
    std::function<void(const SeededFolder&)> prepare;
    ErrorKind error;
    std::string reason;
  };
  const Case cases[] = {
      {"no previous copy", [](const SeededFolder& s) { fs::remove(s.bak()); }, ErrorKind::io, ""},
      {"a previous copy for another code",
       [&](const SeededFolder& s) { write_bytes(s.bak(), age_of(tu::entry("VAULT.md", '0', "m") + end, {&kStranger})); },
       ErrorKind::wrong_code, ""},
      {"a previous copy without VAULT.md",
       [&](const SeededFolder& s) { write_bytes(s.bak(), age_of(tu::entry("a", '0', "a") + end)); },
       ErrorKind::damaged, "it holds no VAULT.md"},
      {"a previous copy with an unsafe entry",
       [&](const SeededFolder& s) {
         // The marker entry is present, so the refusal comes from the path of the second entry and
         // not from a missing VAULT.md.
         write_bytes(s.bak(), age_of(tu::entry("VAULT.md", '0', "m") + tu::entry("../a", '0', "a") + end));
       },
       ErrorKind::damaged, "an entry has an unsafe path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeededFolder seeded;
    write_bytes(seeded.vault(), bytes_of("broken"));
    c.prepare(seeded);
    auto store = open_store(seeded.dir.path);
    // Taken after the store was opened, so that its lock file counts as already there.
    const auto before = names_in(seeded.dir.path);
    const auto bak_before = fs::exists(seeded.bak()) ? read_bytes(seeded.bak()) : std::vector<std::uint8_t>{};
    auto done = store->use_previous_copy();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().kind, c.error);
    if (c.error != ErrorKind::wrong_code) {
      EXPECT_EQ(done.error().file, "vault.tar.age.bak");
    }
    if (!c.reason.empty()) {
      EXPECT_EQ(done.error().reason, c.reason);
    }
    // Equal name sets rule out a leftover ".new" file as well as a "damaged-1" copy made too
    // early.
    EXPECT_EQ(names_in(seeded.dir.path), before);
    EXPECT_EQ(read_bytes(seeded.vault()), bytes_of("broken"));
    if (!bak_before.empty()) {
      EXPECT_EQ(read_bytes(seeded.bak()), bak_before);
    }
  }
}

// ---------------------------------------------------------------------------
// Shared steps

TEST(VaultSharedSteps, DecryptWriteAndVerifyAndOpenEncryptedFile) {
  TempDir dir;
  auto store = open_store(dir.path);
  // 150000 bytes are two full chunks of 65536 and a third of 18928, so these steps have to work
  // across chunk borders.
  const std::string plain_text(150000, 'p');  // three payload chunks
  const auto file = age_of(plain_text);

  auto plain = store->decrypt(file, "x.age");
  ASSERT_TRUE(plain);
  EXPECT_EQ(base::as_text(*plain), plain_text);
  auto cut = file;
  // The header and the first chunks stay whole. The key opens the file, and the damage shows only
  // while the payload is read; it must still be reported as `damaged` under the given name.
  cut.resize(cut.size() - 10);
  auto damaged = store->decrypt(cut, "x.age");
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().kind, ErrorKind::damaged);
  EXPECT_EQ(damaged.error().file, "x.age");
  EXPECT_EQ(store->decrypt(age_of("x", {&kStranger}), "x.age").error().kind, ErrorKind::wrong_code);

  struct Case {
    const char* what;
    // What the caller claims the encrypted bytes contain. The file written is the same in each
    // row; only this claim changes.
    std::string expected_plain;
    std::optional<ErrorKind> error;
  };
  const Case cases[] = {
      {"the same plain bytes", plain_text, std::nullopt},
      {"one byte differs", plain_text.substr(0, 149999) + "q", ErrorKind::read_back_failed},
      {"the expected text is longer", plain_text + "p", ErrorKind::read_back_failed},
      {"the expected text is shorter", plain_text.substr(1), ErrorKind::read_back_failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Path target = dir.path / "written.age";
    auto done = store->write_and_verify(target, file, bytes_of(c.expected_plain), "written.age");
    // The step reports a mismatch but does not remove what it wrote. Removing it is the caller's
    // part, as `use_previous_copy` does with its own ".new" file.
    EXPECT_EQ(read_bytes(target), file) << "the written file is left in place";
    if (!c.error) {
      EXPECT_TRUE(done);
      continue;
    }
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().kind, *c.error);
    EXPECT_EQ(done.error().file, "written.age");
  }
  // The folder "none" does not exist, so the write itself fails and the answer is `io`, not
  // `read_back_failed`.
  auto unwritable = store->write_and_verify(dir.path / "none" / "f.age", file, bytes_of(plain_text), "f.age");
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error().kind, ErrorKind::io);

  write_bytes(dir.path / "stored.tar.age", file);
  auto reader = store->open_encrypted_file(dir.path / "stored.tar.age");
  ASSERT_TRUE(reader);
  auto streamed = base::read_all(**reader);
  ASSERT_TRUE(streamed);
  EXPECT_EQ(base::as_text(*streamed), plain_text);
  auto missing = store->open_encrypted_file(dir.path / "missing.tar.age");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::io);
  // The call takes no display name. It derives one from the path, and here that is the bare file
  // name although a full path was passed.
  EXPECT_EQ(missing.error().file, "missing.tar.age");
  write_bytes(dir.path / "other.tar.age", age_of("x", {&kStranger}));
  EXPECT_EQ(store->open_encrypted_file(dir.path / "other.tar.age").error().kind, ErrorKind::wrong_code);
}

// ---------------------------------------------------------------------------
// Faults at every file-system call

struct FaultCase {
  std::string describe;
  FsOp op;
  std::size_t nth;
  ErrorKind expected;
};

// The expected error for a failure of each call, by operation and file name.
ErrorKind expected_for_save(const FsCall& call) {
  // By the time of the folder flush both renames are done, so a failure there cannot answer that
  // nothing was saved. A failure of an earlier call leaves the old vault file in place and is a
  // plain `io` error. The caller handles the one exception, a vault file that has gone missing.
  if (call.op == FsOp::sync_folder) return ErrorKind::save_uncertain;
  return ErrorKind::io;
}

// A clean save gives the list of calls, which is compared with the expected order. Then the save
// runs again in a new folder for each call and each of two error codes, with just that call
// failing: 7 calls and 2 codes make 14 runs per mode, 28 in all.
TEST(VaultFaults, EveryCallOfSave) {
  for (bool replace_previous : {false, true}) {
    // A clean run shows the calls that a save makes.
    std::vector<FsCall> clean;
    {
      SeededFolder seeded;
      auto faults = std::make_shared<FaultFileSystem>(std::make_shared<RealFileSystem>());
      auto store = open_store(seeded.dir.path, faults);
      ASSERT_TRUE(store->save(items_of(make_content({&kKey}, 3, 5)), seeded.revision, replace_previous));
      clean = faults->calls();
    }
    std::vector<std::string> shape;
    for (const FsCall& call : clean) {
      // `to` is set for the calls that take two paths, the link and the renames; the others show
      // one name.
      shape.push_back(std::string(fs_op_name(call.op)) + " " + call.path.filename().string() +
                      (call.to.empty() ? "" : " " + call.to.filename().string()));
    }
    // The previous copy is written when it takes the new content, else linked.
    const std::vector<std::string> expected_shape = {
        "write vault.tar.age.new", "read vault.tar.age.new",  "read vault.tar.age",
        replace_previous ? "write vault.tar.age.bak.new" : "link vault.tar.age vault.tar.age.bak.new",
        "rename vault.tar.age.bak.new vault.tar.age.bak",
        "rename vault.tar.age.new vault.tar.age", "sync_folder " + clean.back().path.filename().string()};
    // The order matters: the new file is written and read back first, then the vault file's
    // revision is checked, then the previous copy is put in place, and the vault file is replaced
    // last, before the flush.
    ASSERT_EQ(shape, expected_shape);

    for (const FsCall& call : clean) {
      // The second code checks that "not found" has a special meaning for one call only. When the
      // vault file is read, it means that someone removed it; at the other calls it is an ordinary
      // failure.
      for (std::errc errc : {std::errc::io_error, std::errc::no_such_file_or_directory}) {
        const std::string what = std::string(replace_previous ? "replace, " : "keep, ") +
                                 std::string(fs_op_name(call.op)) + " #" + std::to_string(call.nth) + " of " +
                                 call.path.filename().string() + " fails with " + std::make_error_code(errc).message();
        SCOPED_TRACE(what);
        SeededFolder seeded;
        auto faults = std::make_shared<FaultFileSystem>(std::make_shared<RealFileSystem>());
        auto store = open_store(seeded.dir.path, faults);
        auto before = store->load();
        ASSERT_TRUE(before && before->has_value());
        const std::string revision_before = (*before)->revision;
        const Content map_before = content_of((*before)->files);

        // The `load` above already went through this file system. Resetting makes the count start
        // at the save's first call, as it did in the clean run that `call.nth` comes from.
        faults->reset();
        faults->fail_call(call.op, call.nth, std::make_error_code(errc));
        Content next = make_content({&kKey}, 3, 5);
        auto saved = store->save(items_of(next), (*before)->revision, replace_previous);
        ASSERT_FALSE(saved);
        ErrorKind expected = expected_for_save(call);
        if (call.op == FsOp::read && call.path.filename() == "vault.tar.age" && errc == std::errc::no_such_file_or_directory) {
          expected = ErrorKind::changed_on_disk;
        }
        EXPECT_EQ(saved.error().kind, expected);
        EXPECT_EQ(saved.error().file, "vault.tar.age");
        if (expected == ErrorKind::io) {
          // The system's own error code has to survive, so that the user can be told why the disk
          // refused.
          EXPECT_EQ(saved.error().os_error, std::make_error_code(errc));
        }

        // The vault in memory is untouched.
        EXPECT_EQ((*before)->revision, revision_before);
        EXPECT_EQ(content_of((*before)->files), map_before);
        // This holds after a failed flush too: by then both files have been renamed away from
        // their temporary names.
        EXPECT_FALSE(fs::exists(seeded.dir.path / "vault.tar.age.new"));
        EXPECT_FALSE(fs::exists(seeded.dir.path / "vault.tar.age.bak.new"));
        auto after = store->load();
        ASSERT_TRUE(after && after->has_value());
        // The save answered with an error, yet the new content is what the next load finds. That
        // is why the error says "uncertain" and not that the save failed.
        if (expected == ErrorKind::save_uncertain) {
          EXPECT_EQ(content_of((*after)->files), next) << "the new file is in place";
        } else {
          EXPECT_EQ(read_bytes(seeded.vault()), seeded.vault_bytes);
          EXPECT_EQ(content_of((*after)->files), seeded.content);
          // The previous copy opens and holds the old or the earlier content.
          const auto bak = read_bytes(seeded.bak());
          // A failure up to the rename onto ".bak" leaves the seeded older copy. When the rename
          // onto the vault file fails, ".bak" holds the current content: in keeping mode it was
          // linked there, in replacing mode it was written back.
          EXPECT_TRUE(bak == seeded.bak_bytes || bak == seeded.vault_bytes);
        }
      }
    }
  }
}

TEST(VaultFaults, FailedReplacementPutsThePreviousCopyBack) {
  // With replace_previous, ".bak" holds the new content once step 7 is done;
  // when the replacement then fails, it must get the current content back.
  struct Case {
    const char* what;
    // The number counts calls of that operation from 1. In a replacing save, rename 1 puts the new
    // ".bak" in place, rename 2 is the vault file and rename 3 restores ".bak". Writes 1 and 2
    // make the two new files and write 3 is the restoring one. Flush 1 belongs to the restoration,
    // as the usual flush is not reached.
    std::vector<std::pair<FsOp, std::size_t>> fail;
    ErrorKind expected;
  };
  const Case cases[] = {
      {"the replacement fails, the restoration works", {{FsOp::rename, 2}}, ErrorKind::io},
      {"the restoring write fails too", {{FsOp::rename, 2}, {FsOp::write, 3}}, ErrorKind::save_uncertain},
      {"the restoring rename fails too", {{FsOp::rename, 2}, {FsOp::rename, 3}}, ErrorKind::save_uncertain},
      {"the restoring flush fails too", {{FsOp::rename, 2}, {FsOp::sync_folder, 1}}, ErrorKind::save_uncertain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeededFolder seeded;
    auto faults = std::make_shared<FaultFileSystem>(std::make_shared<RealFileSystem>());
    auto store = open_store(seeded.dir.path, faults);
    for (auto [op, nth] : c.fail) faults->fail_call(op, nth, std::make_error_code(std::errc::io_error));
    auto saved = store->save(items_of(make_content({&kKey}, 3, 6)), seeded.revision, true);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, c.expected);
    // The vault file keeps its old bytes in each row; what can be unknown after a failed
    // restoration is the previous copy.
    EXPECT_EQ(read_bytes(seeded.vault()), seeded.vault_bytes);
    if (c.expected == ErrorKind::io) {
      // Not the seeded ".bak": that older copy was replaced before the failure. The restoration
      // writes back the bytes that `save` read from the vault file for its revision check.
      EXPECT_EQ(read_bytes(seeded.bak()), seeded.vault_bytes) << "the previous copy holds the current content";
      EXPECT_FALSE(fs::exists(seeded.dir.path / "vault.tar.age.new"));
      EXPECT_FALSE(fs::exists(seeded.dir.path / "vault.tar.age.bak.new"));
    }
    auto after = store->load();
    ASSERT_TRUE(after && after->has_value());
    EXPECT_EQ(content_of((*after)->files), seeded.content);
  }
}

// Same method as for `save`: the calls of a clean run are recorded and compared, then each of the
// nine is failed once in a new folder. The copy is verified as ".new" before the unreadable file
// is even read, so that a bad copy leaves no trace.
TEST(VaultFaults, EveryCallOfUsePreviousCopy) {
  const auto broken = bytes_of("unreadable vault file");
  auto prepare = [&](SeededFolder& s) {
    write_bytes(s.vault(), broken);
    // With the first name taken, the search has to look twice, which gives the clean run two
    // "stat" calls and puts the unreadable file at "damaged-2".
    write_bytes(s.dir.path / "vault.tar.age.damaged-1", bytes_of("older"));
  };
  std::vector<FsCall> clean;
  {
    SeededFolder seeded;
    prepare(seeded);
    auto faults = std::make_shared<FaultFileSystem>(std::make_shared<RealFileSystem>());
    ASSERT_TRUE(open_store(seeded.dir.path, faults)->use_previous_copy());
    clean = faults->calls();
  }
  std::vector<std::string> shape;
  for (const FsCall& call : clean) shape.push_back(std::string(fs_op_name(call.op)) + " " + call.path.filename().string());
  const std::vector<std::string> expected_shape = {
      "read vault.tar.age.bak",       "write vault.tar.age.new",       "read vault.tar.age.new",
      "read vault.tar.age",           "stat vault.tar.age.damaged-1",  "stat vault.tar.age.damaged-2",
      "write vault.tar.age.damaged-2", "rename vault.tar.age.new",     "sync_folder " + clean.back().path.filename().string()};
  ASSERT_EQ(shape, expected_shape);

  for (const FsCall& call : clean) {
    // Every call is failed with a plain I/O error (a failed look at a
    // damaged-copy name included: no name is taken on a guess).
    SCOPED_TRACE(std::string(fs_op_name(call.op)) + " #" + std::to_string(call.nth) + " of " +
                 call.path.filename().string());
    SeededFolder seeded;
    prepare(seeded);
    auto faults = std::make_shared<FaultFileSystem>(std::make_shared<RealFileSystem>());
    auto store = open_store(seeded.dir.path, faults);
    faults->fail_call(call.op, call.nth, std::make_error_code(std::errc::io_error));
    auto done = store->use_previous_copy();
    ASSERT_FALSE(done);
    // As in a save, the flush comes after the rename, so its failure leaves it open whether the
    // return will last.
    const ErrorKind expected = call.op == FsOp::sync_folder ? ErrorKind::save_uncertain : ErrorKind::io;
    EXPECT_EQ(done.error().kind, expected);
    // The errors name the previous copy even when the failing call concerned another file, because
    // `use_previous_copy` reports all its failures under that name.
    EXPECT_EQ(done.error().file, "vault.tar.age.bak");
    EXPECT_FALSE(fs::exists(seeded.dir.path / "vault.tar.age.new"));
    EXPECT_EQ(read_bytes(seeded.bak()), seeded.bak_bytes);
    EXPECT_EQ(read_bytes(seeded.dir.path / "vault.tar.age.damaged-1"), bytes_of("older")) << "never overwritten";
    if (expected == ErrorKind::save_uncertain) {
      EXPECT_EQ(read_bytes(seeded.vault()), seeded.bak_bytes);
      // The copy is already in place here. A second try would set that readable file aside as
      // "damaged-3", so the retry below is skipped.
      continue;
    }
    EXPECT_EQ(read_bytes(seeded.vault()), broken);
    // When the last rename fails, the copy set aside just before it is removed again, because the
    // unreadable file is still at its own name.
    EXPECT_FALSE(fs::exists(seeded.dir.path / "vault.tar.age.damaged-2"));
    // Nothing was lost: a second try succeeds.
    faults->reset();
    ASSERT_TRUE(store->use_previous_copy());
    // The retry lands on the same number as the clean run. Had the failed call left its
    // "damaged-2" behind, the file would have gone to "damaged-3".
    EXPECT_EQ(read_bytes(seeded.dir.path / "vault.tar.age.damaged-2"), broken);
  }
}

// ---------------------------------------------------------------------------
// entries planted in the data folder by whoever else can write it

// A save or a return to the previous copy writes only inside the data folder,
// owner-only, whatever stands at the names it writes.
TEST(VaultPlantedEntries, WritesNeverGoThroughWhatIsAtTheirNames) {
  enum class Op { save_keep, save_replace, use_previous };
  // `link_outside` points at a file that exists in another folder, which a write through the link
  // would overwrite. `dangling_link` points at a missing one, which such a write would create.
  enum class Plant { link_outside, dangling_link, leftover_0666, folder };
  struct Case {
    const char* what;
    Op op;
    std::string name;
    Plant plant;
  };
  const Case cases[] = {
      {"link at .new", Op::save_keep, "vault.tar.age.new", Plant::link_outside},
      {"0666 leftover at .new", Op::save_keep, "vault.tar.age.new", Plant::leftover_0666},
      {"link at .bak.new, keeping", Op::save_keep, "vault.tar.age.bak.new", Plant::link_outside},
      {"link at .bak.new, replacing", Op::save_replace, "vault.tar.age.bak.new", Plant::link_outside},
      {"dangling link at .bak.new", Op::save_replace, "vault.tar.age.bak.new", Plant::dangling_link},
      {"link at .new, previous copy", Op::use_previous, "vault.tar.age.new", Plant::link_outside},
      {"link at .damaged-1", Op::use_previous, "vault.tar.age.damaged-1", Plant::link_outside},
      {"dangling link at .damaged-1", Op::use_previous, "vault.tar.age.damaged-1", Plant::dangling_link},
      {"folder at .damaged-1", Op::use_previous, "vault.tar.age.damaged-1", Plant::folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeededFolder seeded;
    TempDir elsewhere;
    const Path outside = elsewhere.path / "precious";
    const Path planted = seeded.dir.path / c.name;
    switch (c.plant) {
      case Plant::link_outside:
        write_bytes(outside, bytes_of("precious"));
        fs::create_symlink(outside, planted);
        break;
      case Plant::dangling_link: fs::create_symlink(outside, planted); break;
      case Plant::leftover_0666:
        write_bytes(planted, bytes_of("leftover"));
        // Set explicitly, since the mode a new file gets depends on the process's umask. Writing
        // into this leftover, instead of making a new file, would carry its open mode over to the
        // vault file.
        fs::permissions(planted, fs::perms(0666));
        break;
      case Plant::folder: fs::create_directory(planted); break;
    }
    const bool plants_outside = c.plant == Plant::link_outside;
    auto store = open_store(seeded.dir.path);
    if (c.op == Op::use_previous) {
      // An unreadable vault file gives the call something to set aside, and only then are the
      // "damaged" names looked at.
      write_bytes(seeded.vault(), bytes_of("broken"));
      ASSERT_TRUE(store->use_previous_copy());
      EXPECT_EQ(read_bytes(seeded.vault()), seeded.bak_bytes);
      if (c.name.ends_with("damaged-1")) {
        // The planted entry is taken: the unreadable file goes to the next name.
        EXPECT_EQ(read_bytes(seeded.dir.path / "vault.tar.age.damaged-2"), bytes_of("broken"));
        // `symlink_status` looks at the entry itself. Following the link would report the regular
        // file outside and hide that the planted link is still there.
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(planted)));
      }
    } else {
      ASSERT_TRUE(store->save(items_of(make_content({&kKey, &kPaper}, 4, 7)), seeded.revision,
                              c.op == Op::save_replace));
      const auto vault = read_bytes(seeded.vault());
      EXPECT_EQ(read_bytes(seeded.bak()), c.op == Op::save_replace ? vault : seeded.vault_bytes);
      // A plain `exists` follows links and would answer false for a dangling link that is still in
      // the folder, so the check asks for the entry's own status.
      EXPECT_FALSE(fs::exists(fs::symlink_status(planted))) << "the planted entry was replaced, then renamed";
    }
    if (plants_outside) {
      EXPECT_EQ(read_bytes(outside), bytes_of("precious"));
    }
    if (c.plant == Plant::dangling_link) {
      EXPECT_FALSE(fs::exists(outside)) << "nothing was created outside";
    }
    for (const char* name : {"vault.tar.age", "vault.tar.age.bak"}) {
      const Path p = seeded.dir.path / name;
      // Had a write gone through a link at a ".new" name, the rename would have moved the link
      // itself to the final name, and this check would find it there.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p))) << name;
    }
    // Read and write for the owner and nothing else, also in the row that planted a 0666 leftover.
    EXPECT_EQ(fs::status(seeded.vault()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
}

// A FIFO, a device or a link at a file the store reads gives a clear `io`
// error at once instead of a load that waits for ever or reads without end.
TEST(VaultPlantedEntries, ReadsRefuseWhatIsNoRegularFile) {
  struct Case {
    const char* what;
    // Returns void, because gtest's ASSERT macros can only be used in functions that return
    // nothing.
    std::function<void(const Path&)> plant;
  };
  const Case cases[] = {
      {"a FIFO", [](const Path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [](const Path& p) { fs::create_symlink("/dev/zero", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      TempDir dir;
      c.plant(dir.path / "vault.tar.age");
      auto loaded = open_store(dir.path)->load();
      ASSERT_FALSE(loaded);
      // The kind is `io` and not `damaged`: the entry is refused before any of its bytes are taken
      // for a vault file.
      EXPECT_EQ(loaded.error().kind, ErrorKind::io);
      EXPECT_EQ(loaded.error().file, "vault.tar.age");
    }
    {
      SeededFolder seeded;
      write_bytes(seeded.vault(), bytes_of("broken"));
      // The seeded copy has to go first, since neither `mkfifo` nor `create_symlink` replaces an
      // existing entry.
      fs::remove(seeded.bak());
      c.plant(seeded.bak());
      auto back = open_store(seeded.dir.path)->use_previous_copy();
      ASSERT_FALSE(back);
      EXPECT_EQ(back.error().kind, ErrorKind::io);
    }
    {
      TempDir dir;
      auto store = open_store(dir.path);
      fs::create_directory(dir.path / "files");
      const Path stored = dir.path / "files" / "0123456789abcdef0123456789abcdef.tar.age";
      c.plant(stored);
      auto attachment = parse_attachment_entry("files/01ARZ3NDEKTSV4RRFFQ69G5FAV.png", stored);
      // Parsing the entry succeeds whatever stands at `stored`, so the refusal below comes from
      // `read_attachment`.
      ASSERT_TRUE(attachment);
      auto read = store->read_attachment(*attachment);
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().kind, ErrorKind::io);
    }
  }
}


// ---------------------------------------------------------------------------
// the previous copy as a hard link

TEST(VaultPreviousCopyLink, KeepingLinksTheCurrentFileReplacingWritesACopy) {
  for (bool replace_previous : {false, true}) {
    SCOPED_TRACE(replace_previous ? "replacing" : "keeping");
    SeededFolder seeded;
    // Holds the inode number of the vault file before the save. A hard link shares it and a
    // written copy has another, so the number tells the two ways apart where equal bytes could
    // not. The `struct` is needed because `stat` also names a function.
    struct stat before {};
    ASSERT_EQ(::stat(seeded.vault().c_str(), &before), 0);
    auto store = open_store(seeded.dir.path);
    ASSERT_TRUE(store->save(items_of(make_content({&kKey, &kPaper}, 4, 3)), seeded.revision, replace_previous));
    struct stat bak {};
    struct stat vault {};
    ASSERT_EQ(::stat(seeded.bak().c_str(), &bak), 0);
    ASSERT_EQ(::stat(seeded.vault().c_str(), &vault), 0);
    // Keeping: ".bak" is the very file that was the vault file (no second write).
    EXPECT_EQ(bak.st_ino == before.st_ino, !replace_previous);
    // While a keeping save runs, ".bak" and the vault file are one file for a moment. The rename
    // of the new file onto the vault name ends that.
    EXPECT_NE(bak.st_ino, vault.st_ino) << "the two names hold different files again";
    // In keeping mode the count goes from 1 to 2 with the link, stays at 2 when ".bak.new" becomes
    // ".bak", and drops to 1 when the vault name moves to the new file. A 2 here would mean that
    // an extra name was left.
    EXPECT_EQ(bak.st_nlink, 1u);
    EXPECT_EQ(vault.st_nlink, 1u);
    EXPECT_EQ(read_bytes(seeded.bak()), replace_previous ? read_bytes(seeded.vault()) : seeded.vault_bytes);
    EXPECT_EQ(names_in(seeded.dir.path),
              (std::set<std::string>{"quenmarrow.lock", "vault.tar.age", "vault.tar.age.bak"}));
  }
}

// A file system that refuses links (FAT, exFAT, some network shares) gets a
// written copy instead; any other link failure is the save's `io` error.
TEST(VaultPreviousCopyLink, AFileSystemWithoutLinksGetsAWrittenCopy) {
  struct Case {
    const char* what;
    int error;
    // True for the codes that mean "no link possible here", after which the copy is written
    // instead. The last two rows are real disk failures, and writing a copy after them would hide
    // the error.
    bool saved;
  };
  const Case cases[] = {
      {"EPERM", EPERM, true},     {"EXDEV", EXDEV, true}, {"ENOTSUP", ENOTSUP, true}, {"EOPNOTSUPP", EOPNOTSUPP, true},
      {"EMLINK", EMLINK, true},   {"EIO", EIO, false},    {"ENOSPC", ENOSPC, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeededFolder seeded;
    auto faults = std::make_shared<FaultFileSystem>(std::make_shared<RealFileSystem>());
    // Fails each link call, not just one by its number, as a disk without links would.
    faults->refuse_all(FsOp::link, std::error_code(c.error, std::generic_category()));
    auto store = open_store(seeded.dir.path, faults);
    const Content next = make_content({&kKey, &kPaper}, 4, 3);
    auto saved = store->save(items_of(next), seeded.revision, false);
    EXPECT_EQ(static_cast<bool>(saved), c.saved);
    if (c.saved) {
      EXPECT_EQ(read_bytes(seeded.bak()), seeded.vault_bytes) << "the written copy holds the current content";
      std::vector<std::string> ops;
      for (const FsCall& call : faults->calls()) ops.push_back(std::string(fs_op_name(call.op)));
      // Eight calls, one more than an ordinary save: the link is tried first, and the refusal adds
      // a second write under the same ".bak.new" name. The renames and the flush follow unchanged.
      EXPECT_EQ(ops, (std::vector<std::string>{"write", "read", "read", "link", "write", "rename", "rename",
                                               "sync_folder"}));
    } else {
      EXPECT_EQ(saved.error().kind, ErrorKind::io);
      EXPECT_EQ(read_bytes(seeded.vault()), seeded.vault_bytes);
      // The link fails before the rename onto ".bak", so the older copy survives the failed save.
      EXPECT_EQ(read_bytes(seeded.bak()), seeded.bak_bytes);
    }
    EXPECT_EQ(names_in(seeded.dir.path),
              (std::set<std::string>{"quenmarrow.lock", "vault.tar.age", "vault.tar.age.bak"}));
    auto loaded = store->load();
    ASSERT_TRUE(loaded && loaded->has_value());
    EXPECT_EQ(content_of((*loaded)->files), c.saved ? next : seeded.content);
  }
}

// A leftover ".bak.new" (from a crash) is replaced by the link; a save after
// a failed replacement (when ".bak" and the vault file are one file) works.
TEST(VaultPreviousCopyLink, LeftoversAndASharedFileAreHandled) {
  SeededFolder seeded;
  // The first link attempt finds this name taken, so the leftover is removed and the link is tried
  // a second time.
  write_bytes(seeded.dir.path / "vault.tar.age.bak.new", bytes_of("leftover"));
  auto faults = std::make_shared<FaultFileSystem>(std::make_shared<RealFileSystem>());
  auto store = open_store(seeded.dir.path, faults);
  const Content next = make_content({&kKey, &kPaper}, 4, 3);
  // Rename 1 has already made ".bak" a second name of the vault file. In keeping mode a failed
  // replacement restores nothing, since ".bak" holds the current content as it should.
  faults->fail_call(FsOp::rename, 2, std::make_error_code(std::errc::io_error));  // the vault rename
  auto failed = store->save(items_of(next), seeded.revision, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(read_bytes(seeded.bak()), seeded.vault_bytes);
  EXPECT_TRUE(fs::equivalent(seeded.bak(), seeded.vault())) << "the failed save left one file under both names";
  faults->reset();
  // The base revision is still the seeded one, as the failed save did not change the vault file.
  auto saved = store->save(items_of(next), seeded.revision, false);
  ASSERT_TRUE(saved) << base::error_text(saved.error());
  EXPECT_EQ(read_bytes(seeded.bak()), seeded.vault_bytes);
  // The vault name now leads to a new file. Because the file is replaced and not written in place,
  // ".bak" keeps the old bytes although both names had shared one file.
  EXPECT_FALSE(fs::equivalent(seeded.bak(), seeded.vault()));
  // Goes on from the revision that the second save returned and checks that the folder ends with
  // its three usual names.
  auto again = store->save(items_of(make_content({&kKey, &kPaper}, 2, 4)), *saved, false);
  ASSERT_TRUE(again) << base::error_text(again.error());
  EXPECT_EQ(names_in(seeded.dir.path),
            (std::set<std::string>{"quenmarrow.lock", "vault.tar.age", "vault.tar.age.bak"}));
}

}  // namespace
}  // namespace quen::vault
