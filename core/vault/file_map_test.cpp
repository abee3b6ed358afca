/*
 * Checks the file map through its public calls: key order, plain storage, sharing, the two path
 * listings and the insertion used when a vault is loaded. The helpers build a map from bare keys
 * and read the keys back in walking order, so a test can compare whole key lists.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/formats/tar.h"
#include "core/formats/unpack.h"
#include "core/vault/file_map.h"

namespace quen::vault {
namespace {

base::SecureBytes bytes_of(std::string_view text) { return base::secure_copy(text); }

FileMap map_of(const std::vector<std::string>& keys) {
  FileMap files;
  // The key's own text serves as the content. A refused key is reported, but the map is still
  // filled with the rest.
  for (const auto& k : keys) EXPECT_TRUE(insert_loaded_file(files, k, bytes_of(k)));
  return files;
}

std::vector<std::string> keys_of(const FileMap& files) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : files) keys.push_back(k);
  return keys;
}

TEST(FileMap, WalksKeysInByteOrder) {
  // The order follows byte values: B is 0x42, a is 0x61, z is 0x7A and the accented letter starts
  // with 0xC3. After the shared a, the hyphen (0x2D) sorts before the slash (0x2F). Comparing
  // bytes as signed numbers would put 0xC3 first.
  FileMap files = map_of({"\xC3\xA9.md", "z.md", "a/b", "a-b", "a", "B"});
  EXPECT_EQ(keys_of(files), (std::vector<std::string>{"B", "a", "a-b", "a/b", "z.md", "\xC3\xA9.md"}));
  // The dot is 0x2E, between hyphen and slash, so this absent key falls between a-b and a/b and
  // the search lands on the latter.
  auto it = files.lower_bound("a.");
  ASSERT_NE(it, files.end());
  EXPECT_EQ(it->first, "a/b");
}

TEST(FileMap, PlainOperations) {
  FileMap files;
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(files.find("VAULT.md"), nullptr);
  files.put(*vault_path("VAULT.md"), bytes_of("one"));
  // An empty file is still an entry: find must give a pointer to empty bytes, not null.
  files.put(*vault_path("empty"), {});
  ASSERT_NE(files.find("VAULT.md"), nullptr);
  EXPECT_EQ(base::as_text(*files.find("VAULT.md")), "one");
  EXPECT_TRUE(files.contains("empty"));
  EXPECT_TRUE(files.find("empty")->empty());
  files.put(*vault_path("VAULT.md"), bytes_of("two"));
  EXPECT_EQ(base::as_text(*files.find("VAULT.md")), "two");
  EXPECT_EQ(files.size(), 2u);
  EXPECT_TRUE(files.remove("VAULT.md"));
  EXPECT_FALSE(files.remove("VAULT.md"));
  EXPECT_FALSE(files.contains("VAULT.md"));
  EXPECT_EQ(files.size(), 1u);
}

// A shared file outlives its replacement and its removal unchanged; the map
// itself moves on.
TEST(FileMap, SharedBytesStayAsTheyWereWhenTheMapMovesOn) {
  FileMap files;
  files.put(*vault_path("records/a/x.md"), bytes_of("first"));
  std::shared_ptr<const base::SecureBytes> first = files.share("records/a/x.md");
  ASSERT_NE(first, nullptr);
  // Sharing hands out the stored buffer itself, not a copy.
  EXPECT_EQ(first.get(), files.find("records/a/x.md"));
  files.put(*vault_path("records/a/x.md"), bytes_of("second"));
  ASSERT_TRUE(insert_loaded_file(files, "records/a/y.md", bytes_of("other")));
  // Taken before the removal, so the map is no longer a holder of either buffer when the texts are
  // compared below.
  std::shared_ptr<const base::SecureBytes> second = files.share("records/a/x.md");
  EXPECT_TRUE(files.remove("records/a/x.md"));
  files.clear();
  EXPECT_EQ(base::as_text(*first), "first");
  EXPECT_EQ(base::as_text(*second), "second");
  EXPECT_EQ(files.share("records/a/x.md"), nullptr);
}

TEST(ListPathsUnder, NamesOnlyFilesDirectlyInTheFolder) {
  // The keys are chosen around the prefix app/runs/: old/r0.json has a further slash, app/runs-2
  // sorts before the prefix and app/runsX after it. A prefix without the slash would let the last
  // two in.
  FileMap files = map_of({"app/runs/r1.json", "app/runs/old/r0.json", "app/runs-2/x.json", "app/runsX/y.json"});
  EXPECT_EQ(list_paths_under(files, "app/runs"), (std::vector<std::string>{"r1.json"}));
}

TEST(ListPathsUnder, FoldersWithAndWithoutFiles) {
  FileMap files = map_of({"audit/log.jsonl", "audit/c1.jsonl", "auditx", "audit.md", "VAULT.md"});
  EXPECT_EQ(list_paths_under(files, "audit"), (std::vector<std::string>{"c1.jsonl", "log.jsonl"}));
  EXPECT_TRUE(list_paths_under(files, "records").empty());
  EXPECT_TRUE(list_paths_under(files, "VAULT.md").empty());  // a file is not a folder
  EXPECT_TRUE(list_paths_under(FileMap(), "audit").empty());
}

TEST(ListRecordPaths, EveryRecordFileInPathOrder) {
  // Expected to be left out: a record two folders deep, one directly under records, one ending in
  // capital MD, and the files outside records.
  FileMap files = map_of({"records/work/B.md", "records/a/b/c.md", "records/x.md", "records/home/A.MD",
                          "records/home/A.md", "history/A/1.md", "VAULT.md"});
  std::vector<std::string> found;
  for (const auto& p : list_record_paths(files)) found.push_back(p.text());
  EXPECT_EQ(found, (std::vector<std::string>{"records/home/A.md", "records/work/B.md"}));
}

TEST(InsertLoadedFile, ReplacesAnEarlierFileOfTheSamePath) {
  FileMap files;
  EXPECT_TRUE(insert_loaded_file(files, "VAULT.md", bytes_of("first")));
  EXPECT_TRUE(insert_loaded_file(files, "VAULT.md", bytes_of("second")));
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(base::as_text(*files.find("VAULT.md")), "second");
}

// The load fills its map in archive order: the later of two same paths wins.
TEST(InsertLoadedFile, TheLaterOfTwoUnpackedEntriesWins) {
  auto bytes = [](std::string_view t) { return base::as_bytes(t); };
  const formats::TarItem items[] = {
      {"VAULT.md", bytes("marker")}, {"records/a/X.md", bytes("first")}, {"records/a/X.md", bytes("second")}};
  auto tar = formats::tar_of_entries(items);
  ASSERT_TRUE(tar);
  // The reader works on the archive's bytes, so tar has to stay alive until unpacking is done.
  base::MemoryReader reader(*tar);
  auto unpacked = formats::unpack_archive(reader, "vault.tar.age");
  ASSERT_TRUE(unpacked);
  FileMap map;
  for (auto& f : *unpacked) EXPECT_TRUE(insert_loaded_file(map, f.path, std::move(f.bytes)));
  EXPECT_EQ(base::as_text(*map.find("records/a/X.md")), "second");
  EXPECT_TRUE(map.contains("VAULT.md"));
}

TEST(InsertLoadedFile, RefusesUnsafePathsAndInsertsNothing) {
  // The last path fails as invalid UTF-8, since 0xFF cannot occur there; the others are valid text
  // and fail the path check.
  const std::vector<std::string> refused = {"../x", "a/../b", "", "/abs", "a//b", "a:b", "a/\xFF"};
  for (const auto& path : refused) {
    // A fresh map for each path ties the emptiness check to that one refusal.
    FileMap files;
    EXPECT_FALSE(insert_loaded_file(files, path, bytes_of("secret"))) << ::testing::PrintToString(path);
    EXPECT_TRUE(files.empty());
  }
}

}  // namespace
}  // namespace quen::vault
