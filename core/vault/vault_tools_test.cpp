// The whole vault file judged by the outside tools: what we save opens with
// `age -d -i` and GNU tar, and what `tar -c | age -r` makes loads here.
#include <gtest/gtest.h>

#include <sstream>

#include "core/base/error_messages.h"
#include "core/vault/folder_store.h"
#include "core/vault/store_test_util.h"
#include "core/vault/vault_file.h"

namespace quen::vault {
namespace {

using namespace store_testing;

const codes::CodeKey kKey = test_key(1);
const codes::CodeKey kPaper = test_key(2);

std::string slurp(const fs::path& p) {
  auto b = read_bytes(p);
  return std::string(b.begin(), b.end());
}

// Every regular file under `root`, by its path relative to it.
Content regular_files_under(const fs::path& root) {
  Content files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // is_regular_file() follows links, so a link to a regular file would count as one without the
    // second test.
    if (e.is_regular_file() && !e.is_symlink()) {
      // The generic form uses forward slashes, which makes the keys comparable with vault paths.
      files[fs::relative(e.path(), root).generic_string()] = read_bytes(e.path());
    }
  }
  return files;
}

// Gathers the names and sizes that tar and age treat specially, so both directions are tested on
// the same hard cases.
Content tricky_content() {
  Content content = make_content({&kKey, &kPaper}, 20, 3, 211);
  // 142 bytes, too long for the 100-byte name field of a tar header, but it can be split at a
  // slash into a prefix of 68 and a name of 73.
  const std::string deep = "records/" + std::string(60, 'd') + "/" + std::string(70, 'e') + ".md";  // prefix split
  // The last part alone has 153 bytes, so no split at a slash makes it fit the name field.
  const std::string very_long = "records/notes/" + std::string(150, 'n') + ".md";                      // GNU long name
  content[deep] = bytes_of("deep");
  content[very_long] = bytes_of("long");
  content["records/people/\xC5\xA0umski \xD0\x96.md"] = bytes_of("utf-8 name");
  content["empty.txt"] = {};
  // 307200 bytes fill 600 tar blocks exactly and span several of age's 64 KiB chunks.
  content["records/big.bin"] = std::vector<std::uint8_t>(300 * 1024, 0x5A);
  return content;
}

TEST(VaultTools, ASavedVaultOpensWithAgeAndTar) {
  TempDir dir;
  const Content initial = make_content({&kKey, &kPaper}, 1, 1);
  // The starting file is encrypted to kKey alone while the content is made for both keys, so
  // kPaper opening the result below shows that save encrypted to both.
  write_bytes(dir.path / "vault.tar.age", vault_file_of(initial, {&kKey}));
  auto store = FolderStore::open(dir.path, kKey);
  ASSERT_TRUE(store);
  auto before = (*store)->load();
  ASSERT_TRUE(before && before->has_value());
  const Content content = tricky_content();
  ASSERT_TRUE((*store)->save(items_of(content), (*before)->revision, false));

  TempDir work;
  for (const codes::CodeKey* key : {&kKey, &kPaper}) {
    const fs::path id = write_identity(work.path, *key);
    const fs::path plain = work.path / "plain.tar";
    ASSERT_EQ(run("age -d -i " + shell_quote(id.string()) + " -o " + shell_quote(plain.string()) + " " +
                  shell_quote((dir.path / "vault.tar.age").string())),
              0);
    // The listing: every entry a regular file with mode 0600, in save order.
    const fs::path listing = work.path / "list.txt";
    // Without UTC, a time zone west of Greenwich would list the zero timestamp as 1969-12-31 and
    // the date check would fail.
    ASSERT_EQ(run("TZ=UTC tar -tvf " + shell_quote(plain.string()) + " > " + shell_quote(listing.string())), 0);
    std::istringstream lines(slurp(listing));
    std::string line;
    auto expected = content.begin();
    while (std::getline(lines, line)) {
      // Stops at a surplus entry before expected is dereferenced past the end; the check after the
      // loop catches missing entries.
      ASSERT_NE(expected, content.end()) << line;
      EXPECT_EQ(line.rfind("-rw------- ", 0), 0u) << line;
      // The leading space makes the whole size match: empty.txt needs " 0 1970-01-01", which a
      // size of 10 does not contain.
      EXPECT_NE(line.find(" " + std::to_string(expected->second.size()) + " 1970-01-01"), std::string::npos) << line;
      EXPECT_EQ(line.substr(line.size() - expected->first.size()), expected->first) << line;
      ++expected;
    }
    EXPECT_EQ(expected, content.end());
    // Unpacking gives the same files, byte for byte.
    const fs::path out = work.path / "out";
    fs::create_directory(out);
    ASSERT_EQ(run("tar -xf " + shell_quote(plain.string()) + " -C " + shell_quote(out.string())), 0);
    EXPECT_EQ(regular_files_under(out), content);
    // The second key unpacks into the same path, where files left from the first would hide
    // missing ones and a leftover folder would not be a clean start.
    fs::remove_all(out);
  }
}

TEST(VaultTools, TarsMadeByGnuTarLoad) {
  TempDir tree;
  const Content content = tricky_content();
  for (const auto& [path, bytes] : content) {
    fs::create_directories((tree.path / path).parent_path());
    write_bytes(tree.path / path, bytes);
  }
  fs::create_directories(tree.path / "records" / "empty-folder");
  // tar stores links as links by default, so these two and the empty folder reach the loader as
  // entries that are not regular files.
  fs::create_symlink("VAULT.md", tree.path / "records" / "link-to-marker");
  fs::create_symlink("/etc/passwd", tree.path / "outside-link");

  struct Case {
    const char* format;
    const char* members;
  };
  // All five archives must load to the same content, whether names start with "./" or not and
  // whether long names use GNU entries or pax headers.
  const Case cases[] = {
      {"gnu", "."},  // entries named "./VAULT.md" and so on
      {"gnu", "VAULT.md app empty.txt records outside-link"},
      {"pax", "."},
      {"posix", "VAULT.md app empty.txt records"},
      {"oldgnu", "."},
  };
  const std::string recipient = codes::code_recipient(kKey).text();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " with " + c.members);
    TempDir dir;
    const fs::path tar_file = dir.path / "made.tar";
    // The members go in unquoted so that the shell splits them into separate arguments; the paths
    // are quoted.
    ASSERT_EQ(run("tar --format=" + std::string(c.format) + " -cf " + shell_quote(tar_file.string()) + " -C " +
                  shell_quote(tree.path.string()) + " " + c.members),
              0);
    ASSERT_EQ(run("age -r " + recipient + " -o " + shell_quote((dir.path / "vault.tar.age").string()) + " " +
                  shell_quote(tar_file.string())),
              0);
    // Leaves the encrypted file as the only one made here in the data folder before the store
    // opens it.
    fs::remove(tar_file);
    auto store = FolderStore::open(dir.path, kKey);
    ASSERT_TRUE(store);
    auto loaded = (*store)->load();
    ASSERT_TRUE(loaded) << base::error_text(loaded.error());
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ(content_of((*loaded)->files), content) << "only the regular files, links and folders skipped";
  }
}

}  // namespace
}  // namespace quen::vault
