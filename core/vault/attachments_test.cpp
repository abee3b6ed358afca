/*
 * Tests the attachment map's JSON form and the store's handling of attachment files. The map tests
 * are pure: they compare written text byte for byte and feed crafted texts and items to the
 * readers. The AttachmentStore tests work in a real folder and check the store against the age and
 * tar programs in both directions, so that its writer and reader cannot share a format error
 * unnoticed. Disk failures are injected through v.fs, which is reset first so that no earlier
 * failure or recorded call carries over.
 */
#include "core/vault/attachments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/error_messages.h"
#include "core/base/pattern.h"
#include "core/vault/vault_test_util.h"

namespace quen::vault {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// The two ids differ only in their last character, Y before Z, so kId sorts first in a map and in
// the written text.
constexpr std::string_view kId = "01HQ3Z8M4N5P6R7S8T9V0W1X2Y";
constexpr std::string_view kId2 = "01HQ3Z8M4N5P6R7S8T9V0W1X2Z";

std::string text_of(const base::SecureBytes& bytes) { return {bytes.begin(), bytes.end()}; }
std::span<const std::uint8_t> bytes_of(std::string_view text) { return base::as_bytes(text); }

// Builds the value directly instead of through parse_attachment_entry, so a test can also have an
// entry outside "files/". The entry must still be a valid vault path, because the result of
// vault_path is dereferenced unchecked.
AttachmentFile attachment(std::string_view id, std::string_view entry, std::filesystem::path stored) {
  return AttachmentFile{std::string(id), *vault_path(entry), std::move(stored)};
}

TEST(AttachmentMapFile, WritesTheExactPrettyLayout) {
  AttachmentMap map;
  EXPECT_EQ(text_of(write_attachment_map(map)), "{}");

  const std::string id(kId);
  map.emplace(id, attachment(kId, "files/" + id + ".jpg", "/data/files/0123456789abcdef0123456789abcdef.tar.age"));
  EXPECT_EQ(text_of(write_attachment_map(map)),
            "{\n"
            "  \"" + id + "\": {\n"
            "    \"file\": \"0123456789abcdef0123456789abcdef.tar.age\",\n"
            "    \"name\": \"" + id + ".jpg\"\n"
            "  }\n"
            "}");

  // Two members in id order, a comma after the first; an entry outside
  // "files/" is written whole, a stored path without a file name as "".
  const std::string id2(kId2);
  // The path "/" has no file name, which takes the branch that leaves "file" empty.
  map.emplace(id2, attachment(kId2, "other/" + id2 + ".png", "/"));
  EXPECT_EQ(text_of(write_attachment_map(map)),
            "{\n"
            "  \"" + id + "\": {\n"
            "    \"file\": \"0123456789abcdef0123456789abcdef.tar.age\",\n"
            "    \"name\": \"" + id + ".jpg\"\n"
            "  },\n"
            "  \"" + id2 + "\": {\n"
            "    \"file\": \"\",\n"
            "    \"name\": \"other/" + id2 + ".png\"\n"
            "  }\n"
            "}");
}

TEST(AttachmentMapFile, ReadsBackWhatItWrites) {
  AttachmentMap map;
  const std::string id(kId);
  map.emplace(id, attachment(kId, "files/" + id + ".jpg", "/data/files/ab.tar.age"));
  // What comes back are items, not attachments: the folder of the stored path and the "files/"
  // prefix are gone, and attachment_from_item would have to add them again.
  auto items = read_attachment_items(write_attachment_map(map));
  ASSERT_TRUE(items);
  EXPECT_THAT(*items, ElementsAre(Pair(id, AttachmentItem{"ab.tar.age", id + ".jpg"})));
}

// Text after the object fails strict parsing, a number or array in place of an item fails at depth
// 1, a missing member fails when the item closes, and a repeated one fails when its second text
// arrives. In the accepted text with "x", the inner "file": 2 sits at depth 4 (outer object, item,
// array, object), so it is skipped and does not count as a repeat.
TEST(AttachmentMapFile, RefusesEveryOtherShape) {
  const std::string ok = R"({"k": {"file": "f.tar.age", "name": "n.jpg"}})";
  struct Case {
    std::string text;
    bool readable;
  } cases[] = {
      {ok, true},
      {"  " + ok + " \n\t", true},
      {"{}", true},
      {R"({"k": {"x": [1, {"file": 2}], "file": "f", "y": null, "name": "n"}})", true},  // others ignored
      {"", false},
      {"not json", false},
      {ok + " x", false},
      {ok + ok, false},
      {"[]", false},
      {"\"text\"", false},
      {R"({"k": 1})", false},
      {R"({"k": ["file", "name"]})", false},
      {R"({"k": {"file": "f"}})", false},                            // no name
      {R"({"k": {"name": "n"}})", false},                            // no file
      {R"({"k": {"file": "f", "name": "n", "name": "m"}})", false},  // name twice
      {R"({"k": {"file": "f", "file": "f", "name": "n"}})", false},  // file twice
      {R"({"k": {"file": 1, "name": "n"}})", false},
      {R"({"k": {"file": "f", "name": null}})", false},
      {R"({"k": {"file": "f", "name": {"a": 1}}})", false},
      {"{\"k\": {\"file\": \"\xFF\", \"name\": \"n\"}}", false},  // not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(read_attachment_items(bytes_of(c.text)).has_value(), c.readable) << c.text;
}

TEST(AttachmentMapFile, ALaterMemberWithTheSameKeyCounts) {
  auto items = read_attachment_items(bytes_of(
      R"({"b": {"file": "1", "name": "x"}, "a": {"file": "2", "name": "y"}, "b": {"file": "3", "name": "z"}})"));
  ASSERT_TRUE(items);
  // The second "b" replaces the first whole item, and "a" comes first although the text begins
  // with "b", because the result is a sorted map.
  EXPECT_THAT(*items, ElementsAre(Pair("a", AttachmentItem{"2", "y"}), Pair("b", AttachmentItem{"3", "z"})));
}

TEST(AttachmentEntries, TakeTheIdFromTheNameAndCheckTheFile) {
  const std::string id(kId);
  const std::filesystem::path folder = "/data/files";
  // The id check sees only the text before the first dot, so "<ID>.jpg/../x" passes it and is
  // refused later by vault_path. "a/b.tar.age" falls to the slash test, while "..", "" and "c:x"
  // hold no slash and are left to is_safe_vault_path.
  struct Case {
    AttachmentItem item;
    std::optional<std::string> id;  // none: left out
  } cases[] = {
      {{"abc.tar.age", id + ".jpg"}, id},
      {{"abc.tar.age", id + ".tar.gz"}, id},  // the extension is not examined
      {{"abc.tar.age", id + "."}, id},
      {{"abc.tar.age", id}, std::nullopt},                           // no "."
      {{"abc.tar.age", id.substr(1) + ".jpg"}, std::nullopt},  // 25 characters
      {{"abc.tar.age", "01hq3z8m4n5p6r7s8t9v0w1x2y.jpg"}, std::nullopt},  // lower case
      {{"abc.tar.age", id + ".jpg/../x"}, std::nullopt},               // entry not a vault path
      {{"a/b.tar.age", id + ".jpg"}, std::nullopt},
      {{"..", id + ".jpg"}, std::nullopt},
      {{"", id + ".jpg"}, std::nullopt},
      {{"c:x", id + ".jpg"}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = attachment_from_item(folder, c.item);
    ASSERT_EQ(got.has_value(), c.id.has_value()) << c.item.file << " " << c.item.name;
    if (!got) continue;
    EXPECT_EQ(got->id, *c.id);
    EXPECT_EQ(got->entry.text(), "files/" + c.item.name);
    EXPECT_EQ(got->stored, folder / c.item.file);
  }
  // attachment_from_item puts "files/" in front itself, so a wrong prefix can be tested only by
  // calling the parser directly.
  EXPECT_FALSE(parse_attachment_entry("other/" + id + ".jpg", "/x"));
}

// ---- The folder store's attachment files, judged by age and tar ----

using test::names_in;
using test::read_whole;
using test::run_in;
using test::TestVault;
using test::write_whole;

// Makes repeatable bytes that begin with the eight-byte PNG signature; a size below eight still
// gives all eight. The i * 31 part repeats every 256 bytes, and i >> 7 adds one more every 128, so
// neighbouring 256-byte stretches differ and a swapped or repeated block would show.
std::string picture(std::size_t size, char seed) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  for (std::size_t i = 0; bytes.size() < size; ++i) bytes.push_back(static_cast<char>(seed + i * 31 + (i >> 7)));
  return bytes;
}

struct AttachmentStore : ::testing::Test {
  TestVault v;
  const std::string id = std::string(kId);
  // Not const, because the listing test points it at a second id before storing another file.
  VaultPath entry = *vault_path("files/" + std::string(kId) + ".png");

  // Stores under the fixture's id and whatever entry holds at that moment. The recipients come
  // from v.loaded.files; a file map without them makes the store refuse, as a later test shows.
  AttachmentFile store(const std::string& bytes) {
    auto stored = v.store->store_attachment(v.loaded.files, entry, id, base::as_bytes(bytes));
    EXPECT_TRUE(stored) << base::error_text(stored.error());
    return *stored;
  }
};

TEST_F(AttachmentStore, AgeAndTarOpenWhatWeStore) {
  // age encrypts in chunks of 64 KiB, so 300 KiB makes the content span several of them.
  const std::string bytes = picture(300 * 1024, 'a');
  AttachmentFile stored = store(bytes);
  EXPECT_EQ(stored.id, id);
  EXPECT_EQ(stored.entry, entry);
  EXPECT_EQ(stored.stored.parent_path(), v.files_folder());
  static const base::Pattern name("^[0-9a-f]{32}\\.tar\\.age$");
  EXPECT_TRUE(*name.test(stored.stored.filename().string())) << stored.stored;
  EXPECT_THAT(names_in(v.files_folder()), ElementsAre(stored.stored.filename().string()));  // no ".new" left

  // The steps are joined with "&&", so a failing one gives a non-zero status. Only "tar -tvf"
  // prints on success, one line per entry, which is why counting line feeds below counts entries.
  auto [status, out] = run_in(v.folder, "mkdir out && age -d -i key.txt 'files/" + stored.stored.filename().string() +
                                            "' > out/plain.tar && tar -tvf out/plain.tar && cd out && tar -xf plain.tar");
  ASSERT_EQ(status, 0) << out;
  EXPECT_THAT(out, ::testing::HasSubstr("-rw------- 0/0"));
  EXPECT_THAT(out, ::testing::HasSubstr(" 1970-01-01 00:00 files/" + id + ".png"));
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;  // exactly one entry
  EXPECT_EQ(read_whole(v.folder / "out" / "files" / (id + ".png")), bytes);

  auto back = v.store->read_attachment(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(text_of(*back), bytes);
}

TEST_F(AttachmentStore, WeOpenWhatAgeAndTarWrite) {
  const std::string bytes = picture(5000, 'q');
  write_whole(v.folder / "src" / "files" / (id + ".png"), bytes);
  write_whole(v.folder / "recipient.txt", v.recipients_text);
  // tar runs inside src so that the entry is named "files/<ID>.png" without a leading "src/"; the
  // listing takes the id from that name.
  auto [status, out] = run_in(v.folder, "mkdir -p files && cd src && tar -cf ../t.tar files/" + id +
                                            ".png && cd .. && age -R recipient.txt -o files/" +
                                            std::string(32, 'e') + ".tar.age t.tar");
  ASSERT_EQ(status, 0) << out;
  auto listed = v.store->list_attachments(v.loaded.files);  // no map file: the scan
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  // The encrypted file is named with 32 times "e", which says nothing of the id, so id and entry
  // can only have come from the tar entry inside it.
  EXPECT_EQ((*listed)[0].id, id);
  EXPECT_EQ((*listed)[0].entry, entry);
  auto back = v.store->read_attachment((*listed)[0]);
  ASSERT_TRUE(back);
  EXPECT_EQ(text_of(*back), bytes);
}

TEST_F(AttachmentStore, ListingReadsTheMapFileElseScansTheFolder) {
  EXPECT_THAT(*v.store->list_attachments(v.loaded.files), ::testing::IsEmpty());  // no map, no folder

  AttachmentFile first = store(picture(100, 'x'));
  entry = *vault_path("files/" + std::string(kId2) + ".jpg");
  AttachmentFile second = v.store->store_attachment(v.loaded.files, entry, kId2, base::as_bytes(picture(80, 'y'))).value();
  // Leftovers the scan must pass over: a ".new" file, a file for another
  // key, a file that is no age file, a folder with an attachment's name.
  std::filesystem::copy_file(first.stored, v.files_folder() / "aaaa.tar.age.new");
  write_whole(v.folder / "other.txt", codes::code_recipient(codes::new_code()).text() + "\n");
  write_whole(v.folder / "t.txt", "x");
  // This is a proper age file but encrypted to a code the store does not have, so the scan has to
  // go on past a file it cannot open.
  ASSERT_EQ(run_in(v.folder, "age -R other.txt -o files/bbbb.tar.age t.txt").first, 0);
  write_whole(v.files_folder() / "cccc.tar.age", "not age");
  std::filesystem::create_directories(v.files_folder() / "dddd.tar.age");

  auto listed_names = [&] {
    std::vector<std::string> names;
    auto listed = v.store->list_attachments(v.loaded.files);
    EXPECT_TRUE(listed);
    if (listed) {
      for (const auto& a : *listed) names.push_back(a.stored.filename());
    }
    return names;
  };
  std::vector<std::string> scanned = listed_names();
  std::vector<std::string> by_name = {first.stored.filename(), second.stored.filename()};
  // The stored names are random, so the order in which the two files were stored says nothing
  // about their order in the scan. Sorting the expected names makes the comparison also check that
  // the scan lists by file name.
  std::sort(by_name.begin(), by_name.end());
  EXPECT_EQ(scanned, by_name);

  // A readable map is believed without opening anything, even for a file
  // that does not exist; members that give no attachment are left out.
  const std::string map = R"({"zz": {"file": "missing.tar.age", "name": ")" + id + R"(.png"},
    "a": {"file": "../x", "name": ")" + id + R"(.png"},
    "b": {"file": "f.tar.age", "name": "01hq3z8m4n5p6r7s8t9v0w1x2y.png"}})";
  v.loaded.files.put(*vault_path("app/attachments.json"), base::secure_copy(map));
  auto listed = v.store->list_attachments(v.loaded.files);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].id, id);  // the key "zz" is not the id
  EXPECT_EQ((*listed)[0].stored, v.files_folder() / "missing.tar.age");
  auto gone = v.store->read_attachment((*listed)[0]);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, base::ErrorKind::io);
  // For a file that cannot be read, the error names the encrypted file itself; for damaged content
  // it names the entry, as the next test checks.
  EXPECT_EQ(gone.error().file, "missing.tar.age");

  // A damaged map falls back to the scan.
  for (const std::string& bad : std::vector<std::string>{"{not json", R"({"k": {"file": "f.tar.age"}})", map + "x"}) {
    v.loaded.files.put(*vault_path("app/attachments.json"), base::secure_copy(bad));
    // The last text is the readable map plus one stray character. Had its items been kept,
    // "missing.tar.age" would be listed; getting the two real files shows that the whole text was
    // given up.
    EXPECT_EQ(listed_names(), by_name) << bad;
  }
}

TEST_F(AttachmentStore, ReadingGivesTheFirstEntryOrTheFault) {
  const std::string other = codes::code_recipient(codes::new_code()).text() + "\n";
  write_whole(v.folder / "other.txt", other);
  write_whole(v.folder / "two" / "files" / "a.png", "first entry");
  write_whole(v.folder / "two" / "files" / "b.png", "second entry");
  write_whole(v.folder / "recipient.txt", v.recipients_text);
  // Each archive brings about one outcome: two.tar has two entries, empty.tar none, other.tar.age
  // is encrypted to a foreign code, and cut.tar.age has lost its last 20 bytes, so its final chunk
  // no longer authenticates.
  ASSERT_EQ(run_in(v.folder, "mkdir -p files && cd two && tar -cf ../two.tar files/a.png files/b.png && cd .. && "
                             "tar -cf empty.tar --files-from /dev/null && "
                             "age -R recipient.txt -o files/two.tar.age two.tar && "
                             "age -R recipient.txt -o files/empty.tar.age empty.tar && "
                             "age -R other.txt -o files/other.tar.age two.tar && "
                             "age -R recipient.txt -o files/cut.tar.age two.tar && truncate -s -20 files/cut.tar.age")
                .first,
            0);
  struct Case {
    std::string file;
    // Without bytes the case expects an error. An empty error_file or reason means that this part
    // of the error is not compared.
    std::optional<std::string> bytes;
    base::ErrorKind kind;
    std::string error_file;
    std::string reason;
  } cases[] = {
      {"two.tar.age", "first entry", {}, "", ""},
      {"empty.tar.age", std::nullopt, base::ErrorKind::damaged, "files/" + id + ".png", "it holds no file"},
      {"other.tar.age", std::nullopt, base::ErrorKind::wrong_code, "", ""},
      {"cut.tar.age", std::nullopt, base::ErrorKind::damaged, "files/" + id + ".png", ""},
      {"absent.tar.age", std::nullopt, base::ErrorKind::io, "absent.tar.age", ""},
  };
  for (const auto& c : cases) {
    // The attachment is built by hand with the entry "files/<ID>.png", while the first entry in
    // two.tar is "files/a.png". Reading still succeeds, so the name inside the archive is not
    // matched against the entry.
    auto got = v.store->read_attachment(AttachmentFile{id, entry, v.files_folder() / c.file});
    ASSERT_EQ(got.has_value(), c.bytes.has_value()) << c.file;
    if (got) {
      EXPECT_EQ(text_of(*got), *c.bytes);
      continue;
    }
    EXPECT_EQ(got.error().kind, c.kind) << c.file << ": " << base::error_text(got.error());
    if (!c.error_file.empty()) {
      EXPECT_EQ(got.error().file, c.error_file) << c.file;
    }
    if (!c.reason.empty()) {
      EXPECT_EQ(got.error().reason, c.reason) << c.file;
    }
  }
}

TEST_F(AttachmentStore, AFailedStoreLeavesNoFileBehind) {
  const std::error_code eio = std::make_error_code(std::errc::io_error);
  struct Case {
    const char* name;
    // Each case fails the first call of one operation, so together they break the store at its
    // successive steps. The last one fails after the rename, when the file already has its final
    // name and must still be removed.
    FsOp op;
    base::ErrorKind kind;
  } cases[] = {
      {"folder cannot be created", FsOp::create_folder, base::ErrorKind::io},
      {"write fails", FsOp::write, base::ErrorKind::io},
      {"read-back fails", FsOp::read, base::ErrorKind::io},
      {"rename fails", FsOp::rename, base::ErrorKind::io},
      {"folder flush fails", FsOp::sync_folder, base::ErrorKind::io},
  };
  for (const auto& c : cases) {
    v.fs->reset();
    v.fs->fail_call(c.op, 1, eio);
    auto stored = v.store->store_attachment(v.loaded.files, entry, id, base::as_bytes(picture(100, 'z')));
    ASSERT_FALSE(stored) << c.name;
    EXPECT_EQ(stored.error().kind, c.kind) << c.name;
    // The error carries the entry text, since the random file name would mean nothing to a reader
    // and no such file remains.
    EXPECT_EQ(stored.error().file, entry.text()) << c.name;
    // This also holds when the folder was never created, as in the first case, because names_in
    // then gives an empty list.
    EXPECT_THAT(names_in(v.files_folder()), ::testing::IsEmpty()) << c.name;
  }
  v.fs->reset();

  FileMap no_recipients;
  auto refused = v.store->store_attachment(no_recipients, entry, id, base::as_bytes(picture(10, 'z')));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, base::ErrorKind::no_recipients);
  EXPECT_THAT(names_in(v.files_folder()), ::testing::IsEmpty());
}

TEST_F(AttachmentStore, DiscardRemovesAndAMissingFileIsNoError) {
  AttachmentFile stored = store(picture(100, 'd'));
  EXPECT_TRUE(v.store->discard_attachment(stored));
  EXPECT_FALSE(std::filesystem::exists(stored.stored));
  EXPECT_TRUE(v.store->discard_attachment(stored));
  v.fs->reset();
  // The file is already gone by now, but the injected error is permission denied, not "not found",
  // and only the latter counts as success.
  v.fs->fail_call(FsOp::remove, 1, std::make_error_code(std::errc::permission_denied));
  auto refused = v.store->discard_attachment(stored);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, base::ErrorKind::io);
  EXPECT_EQ(refused.error().file, entry.text());
}

TEST_F(AttachmentStore, RekeyKeepsTheNameAndOpensOnlyWithTheNewKeys) {
  // 70000 bytes are more than one 64 KiB chunk of age, so re-keying has to carry over more than a
  // single chunk.
  const std::string bytes = picture(70000, 'r');
  AttachmentFile stored = store(bytes);
  codes::CodeKey next = codes::new_code();
  const std::string next_recipients = codes::code_recipient(next).text() + "\n";
  // age reads this file as its identity file through "-i next.txt", which lets the test open the
  // result without the store.
  write_whole(v.folder / "next.txt", std::string(base::as_text(codes::code_text(next))) + "\n");

  // As a daily-code change does it: first to the old and the new code (the
  // store's own key must open what it writes), then, keyed with the new code,
  // to the new code alone.
  ASSERT_TRUE(v.store->rekey_attachment(stored, base::as_bytes(next_recipients + v.recipients_text)));
  EXPECT_EQ(run_in(v.folder, "age -d -i key.txt '" + ("files/" + stored.stored.filename().string()) + "' > /dev/null").first, 0);
  // The switch has to fall between the two re-keys: the first reads a file that opens only with
  // the old code, the second writes one that opens only with the new.
  v.store->set_key(next).value();
  ASSERT_TRUE(v.store->rekey_attachment(stored, base::as_bytes(next_recipients)));
  EXPECT_THAT(names_in(v.files_folder()), ElementsAre(stored.stored.filename().string()));
  const std::string file = "files/" + stored.stored.filename().string();
  EXPECT_NE(run_in(v.folder, "age -d -i key.txt '" + file + "' > /dev/null").first, 0);
  // The status of a pipeline is that of its last command, here tar, so the comparison of the bytes
  // is what proves that age opened the file.
  auto [status, out] = run_in(v.folder, "age -d -i next.txt '" + file + "' | tar -xO");
  ASSERT_EQ(status, 0);
  EXPECT_EQ(out, bytes);

  // The rename is made durable: the files folder is flushed after it.
  v.fs->reset();
  // Re-keys to the same recipients again, only to record the calls; the reset before it clears
  // those of the earlier re-keys.
  ASSERT_TRUE(v.store->rekey_attachment(stored, base::as_bytes(next_recipients)));
  std::vector<FsOp> ops;
  for (const FsCall& call : v.fs->calls()) ops.push_back(call.op);
  // The sizes are unsigned, so with fewer than two calls the index size() - 2 would wrap round to
  // a huge number.
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(ops[ops.size() - 2], FsOp::rename);
  EXPECT_EQ(ops.back(), FsOp::sync_folder);

  // A failed re-key removes its ".new" and leaves the file as it was.
  const std::string before = read_whole(stored.stored);
  v.fs->reset();
  v.fs->fail_call(FsOp::rename, 1, std::make_error_code(std::errc::io_error));
  auto failed = v.store->rekey_attachment(stored, base::as_bytes(next_recipients + v.recipients_text));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().file, entry.text());
  // age draws fresh random values for each encryption, so equal bytes mean that the file was not
  // rewritten, not merely that it still opens.
  EXPECT_EQ(read_whole(stored.stored), before);
  EXPECT_THAT(names_in(v.files_folder()), ElementsAre(stored.stored.filename().string()));

  auto bad = v.store->rekey_attachment(stored, base::as_bytes(std::string("not a recipient\n")));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, base::ErrorKind::no_recipients);
}

TEST_F(AttachmentStore, AMissingFileDoesNotStopTheRekeyOfTheOthers) {
  AttachmentMap map;
  AttachmentFile kept = store(picture(1000, 'k'));
  map.emplace(kept.id, kept);
  const std::string lost_id(kId2);
  map.emplace(lost_id, AttachmentFile{lost_id, *vault_path("files/" + lost_id + ".jpg"), v.files_folder() / "gone.tar.age"});
  // Ids in order: kId < kId2, so the lost file comes last; add a third that
  // sorts first to show the loop goes on past a missing file.
  const std::string first_id = "01HQ3Z8M4N5P6R7S8T9V0W1X20";
  map.emplace(first_id, AttachmentFile{first_id, *vault_path("files/" + first_id + ".jpg"), v.files_folder() / "gone2.tar.age"});

  codes::CodeKey next = codes::new_code();
  const std::string next_recipients = codes::code_recipient(next).text() + "\n";
  auto warnings = rekey_attachments(*v.store, map, base::as_bytes(next_recipients + v.recipients_text));
  ASSERT_TRUE(warnings) << base::error_text(warnings.error());
  // The warnings follow the id order of the map, ending 0, Y, Z, not the order of insertion; the
  // file that exists, ending Y, lies between the two missing ones.
  EXPECT_THAT(*warnings, ElementsAre("files/" + first_id + ".jpg", "files/" + lost_id + ".jpg"));
  // With the new code set, reading proves that the file between the two missing ones was really
  // re-keyed and not just passed over without a warning.
  v.store->set_key(next).value();
  EXPECT_TRUE(v.store->read_attachment(kept));  // re-keyed for the new code

  // Any other failure stops the loop with its error.
  v.fs->reset();
  // Permission denied is an io error like a missing file, so this checks that the loop looks at
  // the cause and not only at the kind of error.
  v.fs->fail_call(FsOp::read, 1, std::make_error_code(std::errc::permission_denied));
  auto stopped = rekey_attachments(*v.store, map, base::as_bytes(next_recipients));
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, base::ErrorKind::io);
}

}  // namespace
}  // namespace quen::vault
