// Pictures on a real data folder: the content test and size limit at their
// boundaries, adding in a chain, taking off, listing and reading back; the
// stored attachment files are judged by the age and tar programs.
#include "core/base/error_messages.h"
#include "core/editing/pictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/editing/editing_test_util.h"
#include "core/records/render.h"

namespace quen::editing {
namespace {

using namespace test_support;
using namespace ::testing;

// Pads with 0x5A up to `size` and never shortens: four head bytes with size 9 give five filler
// bytes, while the default 0 leaves the head alone.
base::SecureBytes bytes_of(std::initializer_list<int> head, std::size_t size = 0) {
  base::SecureBytes b;
  for (int c : head) b.push_back(static_cast<std::uint8_t>(c));
  if (b.size() < size) b.resize(size, 0x5A);
  return b;
}

// A signature and filler are enough for these tests, because the code under test does not decode
// pictures. The PNG head is six bytes long, so it needs a size of at least 9 to count as a
// picture.
base::SecureBytes a_jpeg(std::size_t size = 64) { return bytes_of({0xFF, 0xD8, 0xFF, 0xE0}, size); }
base::SecureBytes a_png(std::size_t size = 64) { return bytes_of({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A}, size); }

TEST(PictureKind, SignaturesAtTheirByteBoundaries) {
  struct Case {
    const char* name;
    base::SecureBytes bytes;
    std::optional<std::string_view> extension;
  };
  // The boundary rows come in pairs, 3 and 4 bytes for JPEG, 8 and 9 for PNG. The "almost" rows
  // are 32 bytes long, so only their one wrong byte can be the reason they fail.
  const std::vector<Case> cases = {
      {"empty", {}, std::nullopt},
      {"JPEG signature alone (3 bytes)", bytes_of({0xFF, 0xD8, 0xFF}), std::nullopt},
      {"JPEG signature and one byte", bytes_of({0xFF, 0xD8, 0xFF, 0x00}), "jpg"},
      {"almost JPEG", bytes_of({0xFF, 0xD8, 0xFE, 0xE0}, 32), std::nullopt},
      {"PNG signature, 8 bytes", bytes_of({0x89, 0x50, 0x4E, 0x47}, 8), std::nullopt},
      {"PNG signature, 9 bytes", bytes_of({0x89, 0x50, 0x4E, 0x47}, 9), "png"},
      {"almost PNG", bytes_of({0x89, 0x50, 0x4E, 0x48}, 32), std::nullopt},
      {"GIF", base::secure_copy("GIF89a\x01\x00\x01\x00"), std::nullopt},
      {"text", base::secure_copy("just some text, not a picture"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto kind = picture_kind(c.bytes);
    // This has to stop the test on a mismatch, since the lines below read both optionals after
    // looking at only one.
    ASSERT_EQ(kind.has_value(), c.extension.has_value());
    if (kind) {
      EXPECT_EQ(kind->extension, *c.extension);
      EXPECT_EQ(kind->mime, *c.extension == "jpg" ? "image/jpeg" : "image/png");
    }
  }
}

// Every case passes a base hash that cannot match, and two name an unknown record. Had the record
// been looked at first, other codes would come back.
TEST(AttachPicture, RefusesByContentAndSizeBeforeLookingAtTheRecord) {
  TestVault v;
  const SavedRecord saved = v.create("Scan");
  struct Case {
    const char* name;
    base::SecureBytes bytes;
    std::string id;
    std::string code;
  };
  // The cases are not const because each buffer is moved into the call, which spares a copy of the
  // one above 20 MiB.
  std::vector<Case> cases;
  cases.push_back({"3-byte JPEG start", bytes_of({0xFF, 0xD8, 0xFF}), saved.id, "pictureKind"});
  cases.push_back({"8-byte PNG start", bytes_of({0x89, 0x50, 0x4E, 0x47}, 8), saved.id, "pictureKind"});
  cases.push_back({"GIF for an unknown record", base::secure_copy("GIF89a......"), "01J00000000000000000000000",
                   "pictureKind"});
  // 20,971,521 bytes with a valid JPEG start: it passes the content test, so the size test is what
  // refuses it.
  cases.push_back({"one byte over the limit", a_jpeg(kMaxPictureBytes + 1), "01J00000000000000000000000",
                   "pictureTooLarge"});
  const Snapshot before = v.snapshot();
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto added = attach_picture(v.parts(), c.id, "not even a hash", std::move(c.bytes));
    ASSERT_FALSE(added);
    EXPECT_EQ(code_of(added.error()), c.code);
    EXPECT_EQ(added.error().kind, base::ErrorKind::coded_refusal);
  }
  // One comparison after the loop covers all the cases, since a change left by any of them would
  // still show here.
  EXPECT_EQ(v.snapshot(), before);
}

TEST(AttachPicture, APictureOfExactlyTheLimitIsStored) {
  TestVault v;
  const SavedRecord saved = v.create("Big scan");
  // 20,971,520 bytes, the largest size that the limit's "greater than" test lets through.
  base::SecureBytes big = a_jpeg(kMaxPictureBytes);
  // Taken before the buffer is moved into the call, as there is nothing left to hash afterwards.
  const std::string sha = base::sha256_hex(big);
  auto added = attach_picture(v.parts(), saved.id, saved.sha256, std::move(big));
  ASSERT_TRUE(added) << base::error_text(added.error());
  auto read = read_photo(v.parts(), saved.id);
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ((*read)->bytes.size(), kMaxPictureBytes);
  EXPECT_EQ(base::sha256_hex((*read)->bytes), sha);
}

TEST(AttachPicture, ChainedAddsKeepTheirOrderAndAnOldBaseShaIsRefused) {
  TestVault v;
  const SavedRecord saved = v.create("Kitchen");
  std::string sha = saved.sha256;
  std::vector<std::string> ids;
  std::vector<base::SecureBytes> pictures;
  // The sizes differ and the middle one is the PNG, so pictures mixed up on the way would show in
  // their bytes or their MIME type.
  pictures.push_back(a_jpeg(100));
  pictures.push_back(a_png(200));
  pictures.push_back(a_jpeg(300));
  for (std::size_t n = 0; n < pictures.size(); ++n) {
    // The clock steps through 12:00:00, 12:00:01 and 12:00:02, so each attachment id is made from
    // a different time.
    v.clock().set(at(31, 12, 0, static_cast<int>(n)));
    const std::size_t entries_before = v.audit_entries().size();
    const std::string picture_sha = base::sha256_hex(pictures[n]);
    // A copy goes in, because the original is compared with what is read back further down.
    auto added = attach_picture(v.parts(), saved.id, sha, base::SecureBytes(pictures[n]));
    ASSERT_TRUE(added) << base::error_text(added.error());
    EXPECT_EQ(added->id, saved.id);
    EXPECT_EQ(added->source, saved.source);
    // The returned hash must be that of the stored record file, or it could not serve as the base
    // of the next change.
    EXPECT_EQ(added->sha256, v.sha_of(saved.source));
    EXPECT_TRUE(vault::is_record_id(added->file));
    // Comparing the written text checks the order of the keys as well as their values.
    EXPECT_EQ(to_json(*added).dump(), nlohmann::ordered_json({{"id", added->id},
                                                              {"source", added->source},
                                                              {"sha256", added->sha256},
                                                              {"file", added->file}})
                                          .dump());
    // "add-file" for the attachment, then "attach" for the record.
    auto entries = v.audit_entries();
    // Each add must write exactly two entries, and the test stops here otherwise because the next
    // line counts back from the end.
    ASSERT_EQ(entries.size(), entries_before + 2);
    const audit::Entry& file_entry = entries[entries.size() - 2];
    EXPECT_EQ(file_entry.action, "add-file");
    EXPECT_EQ(file_entry.id, added->file);
    EXPECT_EQ(file_entry.source, "files/" + added->file + (n == 1 ? ".png" : ".jpg"));
    EXPECT_EQ(file_entry.after, picture_sha);
    EXPECT_EQ(entries.back().action, "attach");
    // The entries form a chain: the hash after one add is the hash before the next.
    EXPECT_EQ(entries.back().before, sha);
    EXPECT_EQ(entries.back().after, added->sha256);
    ids.push_back(added->file);
    // Without this step the second add would be refused with "recordChanged", as the stale add
    // further down is.
    sha = added->sha256;
  }
  EXPECT_EQ(v.meta_of(saved.id)["files"], nlohmann::ordered_json(ids));
  EXPECT_EQ(list_pictures(v.parts(), saved.id), ids);
  EXPECT_EQ(v.loaded().attachments.at(ids[1]).entry.text(), "files/" + ids[1] + ".png");

  // Reading starts only after all three adds, so it also shows that later adds left the earlier
  // attachments as they were.
  for (std::size_t n = 0; n < ids.size(); ++n) {
    auto read = read_picture(v.parts(), saved.id, ids[n]);
    ASSERT_TRUE(read && read->has_value());
    EXPECT_EQ((*read)->bytes, pictures[n]);
    EXPECT_EQ((*read)->mime, n == 1 ? "image/png" : "image/jpeg");
  }

  // The hash used next dates from the record's creation, three saves ago. The snapshot shows that
  // the refusal stored nothing, not even an audit entry.
  const Snapshot before = v.snapshot();
  auto stale = attach_picture(v.parts(), saved.id, saved.sha256, a_jpeg());
  ASSERT_FALSE(stale);
  EXPECT_EQ(code_of(stale.error()), "recordChanged");
  EXPECT_EQ(v.snapshot(), before);

  // The same after the vault is opened again from disk.
  v.open();
  EXPECT_EQ(list_pictures(v.parts(), saved.id), ids);
}

TEST(AttachPicture, AFilesValueThatIsNoListIsReplaced) {
  TestVault v;
  const SavedRecord saved = v.create("Odd files");
  // A single text where a list belongs (the record reads with a problem
  // until the add replaces it).
  auto meta = v.meta_of(saved.id);
  // The text has the shape of an id, so the test shows that even a plausible single value is
  // dropped: the result is [new], not [old, new].
  meta["files"] = "01J00000000000000000000000";
  // Staging the file directly skips the editing operations. It also changes the record's hash, so
  // the add below takes the current one instead of `saved.sha256`.
  v.put_files({{saved.source, records::render_record(schemas(), meta, "b\n")}});
  auto added = attach_picture(v.parts(), saved.id, v.sha_of(saved.source), a_png());
  ASSERT_TRUE(added) << base::error_text(added.error());
  EXPECT_EQ(v.meta_of(saved.id)["files"], nlohmann::ordered_json::array({added->file}));
}

TEST(AttachPicture, TheStoredFileOpensWithAgeAndTar) {
  TestVault v;
  const SavedRecord saved = v.create("Judged");
  base::SecureBytes picture = a_png(5000);
  // Copied before the move, to compare with the unpacked file at the end.
  const base::SecureBytes expected = picture;
  auto added = attach_picture(v.parts(), saved.id, saved.sha256, std::move(picture));
  ASSERT_TRUE(added) << base::error_text(added.error());
  const fs::path stored = v.loaded().attachments.at(added->file).stored;
  EXPECT_EQ(stored.parent_path(), v.folder() / "files");

  // The identity file lies beside the data folder, inside the temporary folder that TestVault's
  // destructor removes.
  const fs::path identity = v.dir() / "identity.txt";
  {
    // The stream is a temporary, closed at the end of its statement, so the code is on disk before
    // age reads it. The block ends the life of `code` right after that.
    base::SecureBytes code = codes::code_text(v.daily());
    std::ofstream(identity) << base::as_text(code) << "\n";
  }
  const fs::path out = v.dir() / "out";
  fs::create_directories(out);
  // Both programs must be on the path. The status of the pipe is that of tar, its last command;
  // what age produced is judged by comparing the unpacked bytes.
  const std::string command = "age -d -i '" + identity.string() + "' '" + stored.string() + "' | tar -x -C '" +
                              out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // The archive names its entry "files/<id>.png", so tar creates a "files" folder below `out`.
  const auto unpacked = read_disk(out / "files" / (added->file + ".png"));
  EXPECT_EQ(unpacked, std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

TEST(AttachPicture, AFailedSaveLeavesNoAttachmentBehind) {
  TestVault v(/*faults=*/true);
  const SavedRecord saved = v.create("Failing");
  // The first add is a rehearsal: its calls show which write, counted from this reset, puts down
  // the new vault file.
  v.faults()->reset();
  auto first = attach_picture(v.parts(), saved.id, saved.sha256, a_jpeg());
  ASSERT_TRUE(first);
  // Keeps the number of the last matching write; 0 means that none was seen, and then there would
  // be no call to make fail.
  std::size_t nth = 0;
  for (const vault::FsCall& call : v.faults()->calls()) {
    if (call.op == vault::FsOp::write && call.path.filename() == "vault.tar.age.new") nth = call.nth;
  }
  ASSERT_GT(nth, 0u);

  // Counting has to start again from the same point, so that the same number hits the same step of
  // the second add.
  v.faults()->reset();
  v.faults()->fail_call(vault::FsOp::write, nth, std::make_error_code(std::errc::io_error));
  const Snapshot before = v.snapshot();
  // The snapshot covers the vault file and the state in memory but not this folder, so the
  // encrypted attachment files are counted separately.
  const auto files_before = std::distance(fs::directory_iterator(v.folder() / "files"), {});
  auto failed = attach_picture(v.parts(), saved.id, first->sha256, a_png());
  ASSERT_FALSE(failed);
  EXPECT_EQ(v.snapshot(), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(v.folder() / "files"), {}), files_before);
  EXPECT_THAT(list_pictures(v.parts(), saved.id), ElementsAre(first->file));
}

// ---- taking off ----

TEST(DetachPicture, TakesOffOneNameAndDropsTheKeyWithTheLast) {
  TestVault v;
  SavedRecord saved = v.create("Garden");
  std::vector<std::string> ids;
  // The clock stands still between the two adds, so both ids are made from the same time.
  for (int n = 0; n < 2; ++n) {
    auto added = attach_picture(v.parts(), saved.id, saved.sha256, a_jpeg());
    ASSERT_TRUE(added);
    ids.push_back(added->file);
    // The next add has to name the record as the last one left it.
    saved.sha256 = added->sha256;
  }
  // A copy, not a reference, so that it keeps the state before anything is taken off.
  const auto attachments = v.loaded().attachments;

  auto first = detach_picture(v.parts(), saved.id, saved.sha256, ids[0]);
  ASSERT_TRUE(first) << base::error_text(first.error());
  EXPECT_EQ(first->sha256, v.sha_of(saved.source));
  EXPECT_EQ(v.meta_of(saved.id)["files"], nlohmann::ordered_json::array({ids[1]}));
  const audit::Entry e = v.audit_entries().back();
  EXPECT_EQ(e.action, "detach");
  EXPECT_EQ(e.before, saved.sha256);

  auto last = detach_picture(v.parts(), saved.id, first->sha256, ids[1]);
  ASSERT_TRUE(last) << base::error_text(last.error());
  EXPECT_FALSE(v.meta_of(saved.id).contains("files"));
  // The stored text is searched too, to show that no empty `files` key was written. The body of a
  // created note does not contain this text.
  EXPECT_EQ(v.file(saved.source).find("files:"), std::string::npos);
  EXPECT_TRUE(list_pictures(v.parts(), saved.id).empty());
  // The attachments and their encrypted files stay.
  EXPECT_EQ(v.loaded().attachments, attachments);
  for (const auto& [id, a] : attachments) EXPECT_TRUE(fs::exists(a.stored));
}

TEST(DetachPicture, RefusesByLevelFirstThenByTheList) {
  TestVault v;
  SavedRecord saved = v.create("Shed");
  auto added = attach_picture(v.parts(), saved.id, saved.sha256, a_jpeg());
  ASSERT_TRUE(added);
  const std::string other_id = v.create("Attic").id;
  const std::string sha = added->sha256;

  struct Case {
    const char* name;
    std::string level;
    std::string id;
    std::string file;
    std::string code;  // "ok" when it succeeds
  };
  // The successful case has to stay last: it changes the record, so `sha` would be outdated for
  // any case after it.
  const std::vector<Case> cases = {
      {"Guided, even for an unknown record", "guided", "01J00000000000000000000000", added->file,
       "pictureOffInGuided"},
      {"Guided, a listed picture", "guided", saved.id, added->file, "pictureOffInGuided"},
      {"damaged settings count as Guided", "{", saved.id, added->file, "pictureOffInGuided"},
      {"a name not listed", "simple", saved.id, "01J00000000000000000000000", "noSuchPicture"},
      {"an attachment of the vault that the record does not list", "simple", other_id, added->file,
       "noSuchPicture"},
      {"Simple may take off", "simple", saved.id, added->file, "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A lone brace is broken JSON, which set_level cannot write because it puts the level inside a
    // complete object.
    if (c.level == "{") {
      v.put_files({{std::string(settings::kSettingsPath), "{"}});
    } else {
      v.set_level(c.level);
    }
    // Taken after the settings are written, since that write changes the vault too.
    const Snapshot before = v.snapshot();
    // Writing settings leaves the records alone, so `sha` holds in every round. The unknown id has
    // no file to hash, which does not matter because the level is refused before the hash is
    // looked at.
    const std::string base_sha = c.id == saved.id ? sha : v.sha_of("records/myself/" + c.id + ".md");
    auto off = detach_picture(v.parts(), c.id, base_sha, c.file);
    if (c.code == "ok") {
      ASSERT_TRUE(off) << base::error_text(off.error());
    } else {
      ASSERT_FALSE(off);
      EXPECT_EQ(code_of(off.error()), c.code);
      EXPECT_EQ(v.snapshot(), before);
    }
  }
}

// ---- listing and reading ----

TEST(ListPictures, KeepsOnlyStoredPicturesInListOrder) {
  TestVault v;
  const SavedRecord saved = v.create("Mixed");
  const std::string jpeg_upper = "01JBBBBBBBBBBBBBBBBBBBBBBB";
  const std::string gif = "01JCCCCCCCCCCCCCCCCCCCCCCC";
  const std::string png = "01JDDDDDDDDDDDDDDDDDDDDDDD";
  const std::string unknown = "01JEEEEEEEEEEEEEEEEEEEEEEE";
  // Staged directly, because attach_picture would neither write an upper-case extension nor accept
  // a GIF.
  v.put_attachment(jpeg_upper, jpeg_upper + ".JPEG", "\xFF\xD8\xFF\xE0 upper-case name");
  v.put_attachment(gif, gif + ".gif", "GIF89a......");
  v.put_attachment(png, png + ".png", "\x89PNG\r\n\x1A\nIHDR");
  auto meta = v.meta_of(saved.id);
  // Four items each fail at a different step: one is no id, one has a wrong extension, one is no
  // text and one is not in the vault. The two pictures stand against the order of their ids, so a
  // list sorted by id would fail the test.
  meta["files"] = {png, "not-an-id", gif, 7, unknown, jpeg_upper};
  v.put_files({{saved.source, records::render_record(schemas(), meta, "b\n")}});

  EXPECT_THAT(list_pictures(v.parts(), saved.id), ElementsAre(png, jpeg_upper));
  EXPECT_TRUE(list_pictures(v.parts(), "01J00000000000000000000000").empty());
  auto photo = read_photo(v.parts(), saved.id);
  ASSERT_TRUE(photo && photo->has_value());
  EXPECT_EQ((*photo)->mime, "image/png");
  auto listed = record_files(v.index(), saved.id);
  ASSERT_TRUE(listed);
  // Only the number is gone: record_files keeps every text, whether or not it names an attachment.
  EXPECT_THAT(listed->files, ElementsAre(png, "not-an-id", gif, unknown, jpeg_upper));
  EXPECT_EQ(listed->record->source, saved.source);

  // Reads give nothing for what is not a listed stored picture.
  for (const std::string& file : {gif, unknown, std::string("not-an-id"), std::string("01J00000000000000000000000")}) {
    auto read = read_picture(v.parts(), saved.id, file);
    // Something missing is a success without a value, not an error.
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->has_value()) << file;
  }
}

TEST(HasPictureExtension, IgnoresCase) {
  // ".png" alone counts, since only the ending is looked at and no name is needed before it.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"files/X.jpg", true}, {"files/X.JPEG", true}, {"files/X.Png", true},  {"files/X.gif", false},
      {"files/Xjpg", false}, {"files/X.jpg.txt", false}, {".png", true},     {"", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(has_picture_extension(name), expected) << name;
}

TEST(ReadPhoto, ContentThatIsNoPictureGivesNothing) {
  TestVault v;
  const SavedRecord saved = v.create("Forged");
  const std::string fake = "01JFFFFFFFFFFFFFFFFFFFFFFF";
  // The name passes the extension test and the content does not, so only a read can find out.
  v.put_attachment(fake, fake + ".png", "this is text under a picture's name");
  auto meta = v.meta_of(saved.id);
  meta["files"] = {fake};
  v.put_files({{saved.source, records::render_record(schemas(), meta, "b\n")}});
  // Checked first, so that the empty results below can only come from the content test, not from
  // the name being filtered out.
  ASSERT_THAT(list_pictures(v.parts(), saved.id), ElementsAre(fake));

  auto photo = read_photo(v.parts(), saved.id);
  ASSERT_TRUE(photo);
  EXPECT_FALSE(photo->has_value());
  auto picture = read_picture(v.parts(), saved.id, fake);
  ASSERT_TRUE(picture);
  EXPECT_FALSE(picture->has_value());
}

TEST(ReadPhoto, TheRefusedBufferIsWipedAndAPictureIsHandedOver) {
  base::SecureBytes text = base::secure_copy("decrypted text that is no picture");
  const std::size_t size = text.size();
  EXPECT_FALSE(take_picture_content(text).has_value());
  // The size is checked as well, because all_of is true for an empty range and would then prove no
  // wiping.
  EXPECT_EQ(text.size(), size);
  EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](std::uint8_t b) { return b == 0; }));

  base::SecureBytes jpeg = a_jpeg(32);
  // Copied first, because a buffer that is taken over can no longer be compared.
  const base::SecureBytes copy = jpeg;
  auto taken = take_picture_content(jpeg);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->bytes, copy);
  EXPECT_EQ(taken->mime, "image/jpeg");
}

TEST(ReadPhoto, TwoFilesOfOneIdHaveNoPictures) {
  TestVault v;
  SavedRecord saved = v.create("Twice");
  auto added = attach_picture(v.parts(), saved.id, saved.sha256, a_jpeg());
  ASSERT_TRUE(added);
  // The same text under a second folder gives the index two files with one id. The first is
  // untouched and its picture is still stored, yet the id now has no pictures.
  v.put_files({{"records/people/" + saved.id + ".md", v.file(saved.source)}});
  EXPECT_TRUE(list_pictures(v.parts(), saved.id).empty());
  auto photo = read_photo(v.parts(), saved.id);
  ASSERT_TRUE(photo);
  EXPECT_FALSE(photo->has_value());
  // This is the cause of the empty results above: the lookup stops here, before any attachment is
  // considered.
  EXPECT_FALSE(record_files(v.index(), saved.id).has_value());
}

}  // namespace
}  // namespace quen::editing
