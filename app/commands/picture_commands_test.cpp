// The picture commands through the real dispatcher on a data folder made by
// set-up: the header and body checks of add_picture before the session
// frame, the core's refusals reaching the page, raw answers byte for byte,
// and the not-found cases of picture and photo.
#include "app/commands/picture_commands.h"

#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/testing/answers.h"
#include "app/commands/testing/picture_vault.h"
#include "core/base/sha256.h"
#include "core/open_vault/open_vault_test_util.h"

namespace quen::commands {
namespace {

using testing::code_of;
using testing::json_of;
using testing::keys_of;
using testing::describe;
using testing::jpeg_of;
using testing::png_of;
using testing::PictureVault;

// Has the length of a SHA-256 in hex but matches no record made here, so it serves as an outdated
// base.
const std::string kSha(64, 'a');
// An id that none of these tests gives to a record or a picture.
const std::string kUnknownId = "01J00000000000000000000000";

// Walks the borders of the accepted range: space and tilde (0x20 and 0x7E) pass, 0x1F and 0x7F
// don't, and the tab is the one control character let through.
TEST(ReadPictureHeader, VisibleAsciiAndTabOnly) {
  struct Case {
    std::string value;
    bool accepted;
  };
  // The value with a NUL is built with its length. From the bare literal the text would end at
  // "nul", which is accepted, and the case would test nothing.
  std::vector<Case> cases = {
      {"", true},
      {"01HZY000000000000000000001", true},
      {"\tleading and inner\ttab", true},
      {" !~", true},
      {std::string("a\x7F", 2), false},
      {"a\x80", false},
      {"\xC3\xA9", false},
      {"\xFF", false},
      {"line\n", false},
      {"cr\r", false},
      {std::string("nul\0x", 5), false},
      {"\x1F", false},
      {"\x08", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto read = read_picture_header({{"x-record", c.value}}, "x-record");
    ASSERT_EQ(read.has_value(), c.accepted);
    if (read) {
      EXPECT_EQ(*read, c.value);
    } else {
      EXPECT_EQ(read.error().code, "pictureWithoutRecord");
      EXPECT_EQ(read.error().kind, state::Kind::conflict);
      EXPECT_EQ(read.error().message, "The picture came without its record.");
    }
  }
  // Another header is present, so this shows that the lookup goes by name and not by whether there
  // are headers.
  auto absent = read_picture_header({{"x-base-sha", kSha}}, "x-record");
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().code, "pictureWithoutRecord");
}

// A malformed `add_picture` call: `raw` chooses between picture bytes and a JSON body, and `code`
// is the refusal expected for it.
struct TransportCase {
  const char* name;
  std::map<std::string, std::string> headers;
  bool raw;
  const char* code;
};

// Two tests share these cases. Where a header and the body are both wrong, the expected code is
// the header's, which fixes the order of the checks; `pictureWrongForm` appears only once both
// headers are good.
std::vector<TransportCase> refused_before_the_frame() {
  const std::map<std::string, std::string> both = {{"x-record", kUnknownId}, {"x-base-sha", kSha}};
  return {
      {"no headers, JSON body", {}, false, "pictureWithoutRecord"},
      {"no headers, raw body", {}, true, "pictureWithoutRecord"},
      {"only x-base-sha, JSON body", {{"x-base-sha", kSha}}, false, "pictureWithoutRecord"},
      {"only x-record", {{"x-record", kUnknownId}}, true, "pictureWithoutRecord"},
      {"x-record above 0x7E", {{"x-record", kUnknownId + "\xC3\xA9"}, {"x-base-sha", kSha}}, true,
       "pictureWithoutRecord"},
      {"x-base-sha with a line feed", {{"x-record", kUnknownId}, {"x-base-sha", kSha + "\n"}}, false,
       "pictureWithoutRecord"},
      {"both headers, JSON body", both, false, "pictureWrongForm"},
  };
}

// The JSON arguments are handed over in both forms. With `raw` unset the body stays empty and the
// call travels as JSON.
Answer send(PictureVault& f, const TransportCase& c) {
  std::optional<base::SecureBytes> body;
  if (c.raw) body = jpeg_of(64);
  return f.harness.call("add_picture", Json{{"picture", "as JSON"}}, c.headers, std::move(body));
}

// With no session the frame would answer `locked` to everything, so any other code here proves
// that the check ran before the frame. The last call is well formed and does get `locked`.
TEST(AddPicture, HeadersAndBodyAreRefusedWhileLocked) {
  PictureVault f;
  f.harness.lock();
  for (const TransportCase& c : refused_before_the_frame()) {
    SCOPED_TRACE(c.name);
    Answer answer = send(f, c);
    EXPECT_EQ(answer.form, Answer::Form::failure);
    EXPECT_EQ(code_of(answer), c.code);
  }
  EXPECT_FALSE(f.open());
  // With good headers and a raw body the frame is reached: locked.
  EXPECT_EQ(code_of(f.add_picture(kUnknownId, kSha, jpeg_of(64))), "locked");
}

TEST(AddPicture, HeadersAndBodyAreRefusedBeforeAnyIdleTest) {
  PictureVault f;
  // A copy, taken before the calls, so that the comparison at the end is with the old times and
  // not with the live session.
  const state::Activity before = f.harness.state().current_session->activity;
  for (const TransportCase& c : refused_before_the_frame()) {
    SCOPED_TRACE(c.name);
    // The idle clock would throw if the frame read it.
    f.harness.idle_clock().throw_at_next_reading();
    EXPECT_EQ(code_of(send(f, c)), c.code);
    // Reading the clock by hand must still throw: the throw armed above serves one reading, so it
    // is left over only if the call made none. This reading also uses it up before the next round.
    EXPECT_THROW(f.harness.idle_clock().clock()(), std::runtime_error) << "the idle clock was read";
  }
  ASSERT_TRUE(f.open());
  // Even a refused call could count as use and put off the idle lock; both times must be
  // unchanged.
  EXPECT_EQ(f.harness.state().current_session->activity.last_activity, before.last_activity);
  EXPECT_EQ(f.harness.state().current_session->activity.last_check, before.last_check);
}

// These calls pass the header and body checks, so the refusals come from the core. `saved.sha256`
// stays a valid base through the whole list because no case changes the record.
TEST(AddPicture, TheCoresRefusalsReachThePage) {
  PictureVault f;
  const editing::SavedRecord saved = f.note("Boiler");
  ASSERT_FALSE(saved.id.empty());
  struct Case {
    const char* name;
    std::string record;
    std::string base_sha;
    base::SecureBytes bytes;
    const char* code;
  };
  std::vector<Case> cases;
  // An empty header value is present and holds no forbidden byte, so it gets through the transport
  // check and fails later as an unknown record.
  cases.push_back({"empty header values", "", "", jpeg_of(64), "noSuchRecord"});
  cases.push_back({"a tab in x-record reaches the core", saved.id + "\t", saved.sha256, jpeg_of(64), "noSuchRecord"});
  // The three bytes that open a JPEG, with nothing after them, are not enough to count as a
  // picture. The next case shows the same for the 8-byte PNG signature.
  cases.push_back({"exactly FF D8 FF", saved.id, saved.sha256, testing::bytes_starting({0xFF, 0xD8, 0xFF}),
                   "pictureKind"});
  cases.push_back({"8 bytes with the PNG signature", saved.id, saved.sha256, png_of(8), "pictureKind"});
  // The limit is 20 * 1024 * 1024 = 20971520 bytes, so this buffer has 20971521. The round-trip
  // test further down shows that the limit itself is accepted.
  cases.push_back({"one byte over 20 MiB", saved.id, saved.sha256, jpeg_of(editing::kMaxPictureBytes + 1),
                   "pictureTooLarge"});
  cases.push_back({"an old base SHA-256", saved.id, kSha, jpeg_of(64), "recordChanged"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer = f.add_picture(c.record, c.base_sha, std::move(c.bytes));
    EXPECT_EQ(code_of(answer), c.code);
  }
  EXPECT_TRUE(f.open()) << "a core refusal leaves the session open";
  // An empty list shows that none of the refused pictures was linked to the record.
  EXPECT_EQ(describe(f.harness.call("pictures", {{"id", saved.id}})), "json: []");
}

// Each change needs the SHA-256 left by the one before, so the steps form a chain: saved, first,
// second, removed. Reordering them would turn later calls into `recordChanged`.
TEST(PictureCommands, AnswersInTheirShapes) {
  PictureVault f;
  const editing::SavedRecord saved = f.note("Front door");
  const base::SecureBytes jpeg = jpeg_of(5000);
  const base::SecureBytes png = png_of(700);

  const Json first = json_of(f.add_picture(saved.id, saved.sha256, jpeg));
  EXPECT_EQ(keys_of(first), (std::vector<std::string>{"id", "source", "sha256", "file"}));
  EXPECT_EQ(first["id"], saved.id);
  EXPECT_EQ(first["source"], saved.source);
  // Adding a picture rewrites the record, so its hash must differ from the one passed in.
  EXPECT_NE(first["sha256"], saved.sha256);
  testing::advance_core_clock(f.harness, 1);
  const Json second = json_of(f.add_picture(saved.id, first["sha256"].get<std::string>(), png));
  const std::string jpeg_id = first["file"], png_id = second["file"];

  // Pictures are listed in the order they were added; `photo` below answers the first of them, the
  // JPEG.
  EXPECT_EQ(describe(f.harness.call("pictures", {{"id", saved.id}})),
            "json: [\"" + jpeg_id + "\",\"" + png_id + "\"]");
  // An unknown record has an empty list and is no failure here, unlike with `photo` and `picture`.
  EXPECT_EQ(describe(f.harness.call("pictures", {{"id", kUnknownId}})), "json: []");

  Answer photo = f.harness.call("photo", {{"id", saved.id}});
  EXPECT_EQ(photo.form, Answer::Form::bytes);
  EXPECT_EQ(photo.content, jpeg);
  Answer picture = f.harness.call("picture", {{"id", saved.id}, {"file", png_id}});
  EXPECT_EQ(picture.form, Answer::Form::bytes);
  EXPECT_EQ(picture.content, png);
  EXPECT_EQ(code_of(f.harness.call("picture", {{"id", saved.id}, {"file", kUnknownId}})), "couldNotBeFound");
  // The picture exists but belongs to another record, so knowing its id is not enough to read it.
  EXPECT_EQ(code_of(f.harness.call("picture", {{"id", kUnknownId}, {"file", png_id}})), "couldNotBeFound");
  EXPECT_EQ(code_of(f.harness.call("photo", {{"id", kUnknownId}})), "couldNotBeFound");

  const Json removed = json_of(
      f.harness.call("remove_picture", {{"id", saved.id}, {"baseSha", second["sha256"]}, {"file", jpeg_id}}));
  EXPECT_EQ(keys_of(removed), (std::vector<std::string>{"id", "source", "sha256"}));
  EXPECT_EQ(removed["id"], saved.id);
  EXPECT_EQ(describe(f.harness.call("pictures", {{"id", saved.id}})), "json: [\"" + png_id + "\"]");
  // Uses the newest hash, so the base is right and the refusal can only be about the picture that
  // was already removed.
  EXPECT_EQ(code_of(f.harness.call("remove_picture",
                                   {{"id", saved.id}, {"baseSha", removed["sha256"]}, {"file", jpeg_id}})),
            "noSuchPicture");
  // The reverse case: the picture is still attached, and the outdated base is what stops the
  // removal.
  EXPECT_EQ(code_of(f.harness.call("remove_picture", {{"id", saved.id}, {"baseSha", kSha}, {"file", png_id}})),
            "recordChanged");
}

// Uses the largest size the core accepts, so nothing on the way in or out may shorten or refuse
// it.
TEST(PictureCommands, TwentyMebibytesRoundTripByteForByte) {
  PictureVault f;
  const editing::SavedRecord saved = f.note("Big scan");
  base::SecureBytes big = jpeg_of(editing::kMaxPictureBytes);
  ASSERT_EQ(big.size(), 20'971'520u);
  // Must be taken before the buffer is moved into the call; afterwards there is nothing left here
  // to compare with.
  const std::string sha = base::sha256_hex(big);
  const Json added = json_of(f.add_picture(saved.id, saved.sha256, std::move(big)));
  Answer back = f.harness.call("picture", {{"id", saved.id}, {"file", added["file"]}});
  ASSERT_EQ(back.form, Answer::Form::bytes);
  EXPECT_EQ(back.content.size(), editing::kMaxPictureBytes);
  EXPECT_EQ(back.content.capacity(), editing::kMaxPictureBytes) << "a copy of exactly the picture's length";
  // Comparing hashes keeps a failure message short, where comparing the buffers could print
  // megabytes.
  EXPECT_EQ(base::sha256_hex(back.content), sha);
}

// The first listed picture's stored content is no picture: photo does not
// fall back to the next one, which picture still reads.
TEST(PictureCommands, PhotoOfARecordWhoseFirstPictureIsNoImage) {
  PictureVault f;
  const editing::SavedRecord saved = f.note("Forged");
  const base::SecureBytes jpeg = jpeg_of(300);
  const Json added = json_of(f.add_picture(saved.id, saved.sha256, jpeg));
  const std::string good = added["file"];
  const std::string forged = "01JFFFFFFFFFFFFFFFFFFFFFFF";
  // Stores the attachment straight in the vault, because `attach_picture` would refuse this text
  // with `pictureKind`.
  testing::with_session_vault(f.harness, [&](open_vault::OpenVault& vault) {
    open_vault::test::add_attachment(vault, forged, "text under a picture's name");
  });
  records::FrontMatter meta = testing::sample_meta("note");
  meta["title"] = "Forged";
  meta["last_verified"] = nullptr;
  meta["superseded_by"] = nullptr;
  // The forged entry is put first on purpose: `photo` looks at the first file, and with the good
  // one in front the test would pass without meeting the forged one.
  meta["files"] = {forged, good};
  // The base is the hash left by adding the good picture, not the one from creating the note,
  // which is outdated by now.
  auto updated = testing::with_session_vault(f.harness, [&](open_vault::OpenVault& v) {
    return editing::update_record(v.borrow(), saved.id, added["sha256"].get<std::string>(), meta, "Some words.\n");
  });
  ASSERT_TRUE(updated) << base::error_text(updated.error());
  // Both ids are listed, so `pictures` doesn't leave out an entry whose content is no image.
  EXPECT_EQ(describe(f.harness.call("pictures", {{"id", saved.id}})),
            "json: [\"" + forged + "\",\"" + good + "\"]");

  Answer photo = f.harness.call("photo", {{"id", saved.id}});
  EXPECT_EQ(code_of(photo), "couldNotBeFound");
  // Both sides are parsed, so the order of the keys doesn't matter, while a missing or extra key
  // still fails.
  EXPECT_EQ(Json::parse(photo.view()),
            Json::parse(R"({"kind":"notFound","message":"That could not be found.","code":"couldNotBeFound",)"
                        R"("values":{},"problems":[],"nothingWritten":true})"));
  // Reading the forged file by its own id gives the same answer as a missing one; the good picture
  // behind it is unaffected.
  EXPECT_EQ(code_of(f.harness.call("picture", {{"id", saved.id}, {"file", forged}})), "couldNotBeFound");
  EXPECT_EQ(f.harness.call("picture", {{"id", saved.id}, {"file", good}}).content, jpeg);
}

TEST(PictureResponse, CopiesExactlyThePictureAndAnswersNothingAsNotFound) {
  // Both buffers are secure memory, wiped over their capacity when released.
  static_assert(std::is_same_v<decltype(editing::PictureData::bytes), base::SecureBytes>);
  static_assert(std::is_same_v<decltype(Answer::content), base::SecureBytes>);

  auto none = picture_response(std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, "couldNotBeFound");
  EXPECT_EQ(none.error().kind, state::Kind::notFound);

  editing::PictureData data{jpeg_of(100), "image/jpeg"};
  // Makes the capacity at least 4096 with a size of 100. If the answer had taken over this buffer
  // instead of copying it, the capacity test at the end would fail.
  data.bytes.reserve(4096);  // room behind the picture, as a decryption may leave
  // Built anew, because `data` is moved away before the comparison.
  const base::SecureBytes expected = jpeg_of(100);
  auto answered = picture_response(std::move(data));
  ASSERT_TRUE(answered);
  EXPECT_EQ(*answered, expected);
  EXPECT_EQ(answered->capacity(), 100u);
}

// The arguments would be good ones in an open session, so `locked` can only come from the missing
// session.
TEST(PictureCommands, WithoutASessionEachAnswersLocked) {
  PictureVault f;
  const editing::SavedRecord saved = f.note("Kept");
  const Json added = json_of(f.add_picture(saved.id, saved.sha256, jpeg_of(64)));
  const std::string file = added["file"];
  struct Case {
    const char* command;
    Json args;
    // Set for `add_picture`, which can't be run from `args` alone: it needs headers and a raw
    // body, so `run` sends it through the helper.
    bool picture_body;
  };
  const std::vector<Case> cases = {
      {"pictures", {{"id", saved.id}}, false},
      {"photo", {{"id", saved.id}}, false},
      {"picture", {{"id", saved.id}, {"file", file}}, false},
      {"add_picture", Json::object(), true},
      {"remove_picture", {{"id", saved.id}, {"baseSha", added["sha256"]}, {"file", file}}, false},
  };
  auto run = [&](const Case& c) {
    if (c.picture_body) return f.add_picture(saved.id, added["sha256"].get<std::string>(), jpeg_of(64));
    return f.harness.call(c.command, c.args);
  };
  // A session the idle rule ends, then none at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Unlocks again for each command, since the round before left no session.
    ASSERT_EQ(f.unlock(), "json: null");
    // Both parts of the clock move by 900 seconds. The first call below still finds a session and
    // the idle rule ends it; the second finds none, and the page gets the same answer.
    f.harness.idle_clock().advance(900, 900);
    EXPECT_EQ(code_of(run(c)), "locked");
    EXPECT_FALSE(f.open()) << "the idle rule ended the session";
    EXPECT_EQ(code_of(run(c)), "locked");
    EXPECT_FALSE(f.open());
    // No `locked` event is sent when a command finds the session idle: the answer itself tells the
    // page. The event belongs to `idle_lock_tick`.
    EXPECT_TRUE(f.harness.shell().take_events().empty());
  }
  // Nothing was changed meanwhile.
  ASSERT_EQ(f.unlock(), "json: null");
  // The same single picture is still listed, so neither the refused add nor the refused removal
  // took effect.
  EXPECT_EQ(describe(f.harness.call("pictures", {{"id", saved.id}})), "json: [\"" + file + "\"]");
}

}  // namespace
}  // namespace quen::commands
