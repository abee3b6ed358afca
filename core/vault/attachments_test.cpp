#include "core/vault/attachments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quen::vault {
namespace {

using testing::ElementsAre;
using testing::Pair;

constexpr std::string_view kId = "01HQ3Z8M4N5P6R7S8T9V0W1X2Y";
constexpr std::string_view kId2 = "01HQ3Z8M4N5P6R7S8T9V0W1X2Z";

std::string text_of(const base::SecureBytes& bytes) { return {bytes.begin(), bytes.end()}; }
std::span<const std::uint8_t> bytes_of(std::string_view text) { return base::as_bytes(text); }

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
  auto items = read_attachment_items(write_attachment_map(map));
  ASSERT_TRUE(items);
  EXPECT_THAT(*items, ElementsAre(Pair(id, AttachmentItem{"ab.tar.age", id + ".jpg"})));
}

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
  EXPECT_THAT(*items, ElementsAre(Pair("a", AttachmentItem{"2", "y"}), Pair("b", AttachmentItem{"3", "z"})));
}

TEST(AttachmentEntries, TakeTheIdFromTheNameAndCheckTheFile) {
  const std::string id(kId);
  const std::filesystem::path folder = "/data/files";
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
  EXPECT_FALSE(parse_attachment_entry("other/" + id + ".jpg", "/x"));
}

}  // namespace
}  // namespace quen::vault
