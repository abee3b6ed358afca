/*
 * Builds small tar archives in memory and checks what unpack_archive and walk_archive make of
 * them: which entries come out as files, which paths are refused, and how a broken read is
 * reported. Most tests go through unpack, then files_of, which reduces the result to path and text
 * pairs that can be compared in one step. Tests that need a particular piece size, an injected
 * failure or the final read position build their own reader.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/error_messages.h"
#include "core/base/sha256.h"
#include "core/formats/tar_test_util.h"
#include "core/formats/unpack.h"

namespace quen::formats {
namespace {

using namespace std::string_literals;
using namespace testing_util;

// The fixed name is what the damage tests below expect in the error's file field and in its text.
base::Result<std::vector<UnpackedFile>> unpack(std::string_view tar) {
  ChunkReader in(tar, 8192);
  return unpack_archive(in, "vault.tar.age");
}

// Order and repeated paths are kept, so a comparison also checks the archive order and that
// duplicates are not merged.
Files files_of(const std::vector<UnpackedFile>& unpacked) {
  Files files;
  for (const auto& f : unpacked) files.emplace_back(f.path, text_of(f.bytes));
  return files;
}

TEST(UnpackArchive, EveryRegularFileInArchiveOrder) {
  // Types '0' and '\0' both yield files, while the directory ('5') and the link ('2') yield none.
  // One leading "./" is dropped from a path, and a path that occurs twice gives two files.
  std::string tar = entry("./VAULT.md", '0', "marker") + entry("./records/", '5', "") +
                    entry("records/a/X.md", '0', "first") + entry("./link", '2', "") +
                    entry("records/a/X.md", '\0', "second") + entry("app/empty", '0', "") + end_marker();
  auto unpacked = unpack(tar);
  ASSERT_TRUE(unpacked) << base::error_text(unpacked.error());
  EXPECT_EQ(files_of(*unpacked),
            (Files{{"VAULT.md", "marker"}, {"records/a/X.md", "first"}, {"records/a/X.md", "second"}, {"app/empty", ""}}));

}

// A visitor that reads part of a member, or none of it, still sees the next
// member whole; its refusal ends the walk with that error.
TEST(WalkArchive, PartlyReadMembersArePassedOverAndAVisitorErrorStops) {
  // Far larger than one read, so the member spans many pieces; the odd last byte makes the digest
  // below depend on the very end of the content.
  std::string big(70000, 'x');
  big[69999] = 'y';
  std::string tar = entry("a", '0', big) + entry("b", '0', "bee") + entry("c", '0', "sea") + end_marker();
  std::vector<std::string> seen;
  ChunkReader in(tar, 1000);
  auto walked = walk_archive(in, "f", [&](ArchiveMember& member) -> base::Status {
    if (member.path() == "a") {
      EXPECT_EQ(member.size(), 70000u);
      std::uint8_t piece[10];
      auto n = member.read(piece);
      // EXPECT rather than ASSERT inside the visitor: a fatal gtest assertion returns void, which
      // does not compile in a lambda returning a Status.
      EXPECT_TRUE(n && *n == 10);
      seen.push_back("a");
      return {};
    }
    if (member.path() == "c") return base::fail(base::not_open_error());
    auto bytes = member.read_all();
    EXPECT_TRUE(bytes);
    seen.push_back(member.path() + "=" + text_of(*bytes));
    return {};
  });
  ASSERT_FALSE(walked);
  EXPECT_TRUE(walked.error().is(base::ErrorKind::not_open));
  // After 10 of the 70000 bytes of "a" were read, the walk had to pass over the other 69990 to
  // find "b" intact.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b=bee"}));

  // The first walk consumed its reader, so hashing starts on a new one. 777 has no common factor
  // with tar's 512-byte blocks, so pieces of that size keep ending at different places within a
  // block.
  ChunkReader again(tar, 777);
  std::string digest;
  ASSERT_TRUE(walk_archive(again, "f", [&](ArchiveMember& member) -> base::Status {
    if (member.path() != "a") return {};
    auto hex = member.sha256_hex();
    if (!hex) return base::fail(hex.error());
    digest = *hex;
    return {};
  }));
  EXPECT_EQ(digest, base::sha256_hex(big));
}

TEST(UnpackArchive, AnEmptyArchiveHoldsNoFiles) {
  // The end marker alone is a valid archive: the result is a success with no files, not an error.
  auto unpacked = unpack(end_marker());
  ASSERT_TRUE(unpacked);
  EXPECT_TRUE(unpacked->empty());
}

TEST(UnpackArchive, AnUnsafeEntryPathIsDamage) {
  // Just one leading "./" is accepted: "./" leaves no name at all, and "././VAULT.md" still holds
  // a "." part after the first is dropped. The last path is not valid UTF-8.
  const std::vector<std::string> unsafe = {"../evil", "records/../../evil", "/etc/passwd", "./", "././VAULT.md",
                                           "a/./b", "a//b", "C:/x", "a\\b", "a/\xFF.md"};
  for (const auto& path : unsafe) {
    // A good entry comes first, to show that one bad path fails the whole call instead of
    // returning the files read before it.
    std::string tar = entry("VAULT.md", '0', "v") + entry(path, '0', "x") + end_marker();
    auto unpacked = unpack(tar);
    ASSERT_FALSE(unpacked) << path;
    EXPECT_EQ(unpacked.error().kind, base::ErrorKind::damaged);
    EXPECT_EQ(unpacked.error().file, "vault.tar.age");
    EXPECT_EQ(unpacked.error().reason, "an entry has an unsafe path") << path;
  }
  // Paths named by a long-name or extended header are checked the same way.
  for (const auto& tar : {entry("L", 'L', "../evil\0"s) + entry("ok", '0', "x") + end_marker(),
                          entry("x", 'x', pax_record("path", "/abs")) + entry("ok", '0', "x") + end_marker()}) {
    // The entry's own name, "ok", is acceptable, so the refusal can come only from the path that
    // the preceding header puts in its place.
    auto unpacked = unpack(tar);
    ASSERT_FALSE(unpacked);
    EXPECT_EQ(unpacked.error().reason, "an entry has an unsafe path");
  }
}

TEST(UnpackArchive, UnsafeNamesOfSkippedEntriesDoNotMatter) {
  // The link and the directory yield no file, so their paths are not held against the archive.
  std::string tar = entry("../outside", '2', "") + entry("/abs/dir/", '5', "") + entry("VAULT.md", '0', "v") +
                    end_marker();
  auto unpacked = unpack(tar);
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(files_of(*unpacked), (Files{{"VAULT.md", "v"}}));
}

TEST(UnpackArchive, ReadFailuresAreDamageWithTheirText) {
  // The 100 bytes after the end marker give the later cases a tail in which a read can fail once
  // the entries are complete.
  const std::string tar = entry("VAULT.md", '0', std::string(3000, 'v')) + end_marker() + std::string(100, 'z');
  {
    // The header takes 512 bytes, so a cut at 1000 leaves 488 of the 3000 content bytes. Here the
    // stream simply ends, and the reason comes from the unpacker, not from the reader.
    auto unpacked = unpack(std::string_view(tar).substr(0, 1000));
    ASSERT_FALSE(unpacked);
    EXPECT_EQ(unpacked.error().kind, base::ErrorKind::damaged);
    EXPECT_EQ(base::error_text(unpacked.error()),
              "vault.tar.age is damaged: the archive ends in the middle of an entry");
  }
  // A failure of the stream inside an entry, and one after the end marker:
  // there every entry was read, yet the damaged tail is found.
  for (std::size_t fail_at : {std::size_t{700}, tar.size() - 50}) {
    ChunkReader in(tar, 4096, fail_at, "the file is cut short");
    // Another name than in the other tests, to show that the error carries the name passed in.
    auto unpacked = unpack_archive(in, "vault.tar.age.bak");
    ASSERT_FALSE(unpacked) << fail_at;
    EXPECT_EQ(unpacked.error().kind, base::ErrorKind::damaged);
    EXPECT_EQ(unpacked.error().file, "vault.tar.age.bak");
    EXPECT_EQ(unpacked.error().reason, "the file is cut short");
  }
  ChunkReader whole(tar, 4096);
  EXPECT_TRUE(unpack_archive(whole, "vault.tar.age"));
  // Bytes after the end marker are no error in themselves, but they must be read to the end, or a
  // failure there would go unnoticed.
  EXPECT_EQ(whole.position(), tar.size());
}

TEST(UnpackArchive, ReadsWhatTheWriterWrote) {
  // A round trip: the archive comes from tar_of_entries instead of the test helpers, so writer and
  // reader are checked against each other.
  std::vector<TarItem> items = {{"VAULT.md", base::as_bytes("# Vault\n")},
                                {"app/recipients.txt", base::as_bytes("age1...\n")}};
  auto tar = tar_of_entries(items);
  ASSERT_TRUE(tar);
  base::MemoryReader in(*tar);
  auto unpacked = unpack_archive(in, "vault.tar.age");
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(files_of(*unpacked), (Files{{"VAULT.md", "# Vault\n"}, {"app/recipients.txt", "age1...\n"}}));
}

}  // namespace
}  // namespace quen::formats
