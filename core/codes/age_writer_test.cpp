/*
 * Tests the streaming writer from several sides: against whole-buffer encryption for size, against
 * the project's own reader and the age command-line tool for content, and with a sink that runs
 * full for errors. Sinks here are in memory, so the produced file can be inspected directly. A
 * last test covers reading recipients out of a text line by line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codes/age.h"
#include "core/codes/codes.h"
#include "core/codes/testing_tools.h"

namespace quen::codes {
namespace {

// Collects the output in memory. With fail_after set, a write that would pass the limit is refused
// whole, with nothing stored; one that exactly reaches it still succeeds.
class VectorSink final : public base::ByteWriter {
 public:
  base::Expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
    if (fail_after && out.size() + bytes.size() > *fail_after) return base::fail(std::string("disk full"));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return {};
  }
  std::vector<std::uint8_t> out;
  std::optional<std::size_t> fail_after;
};

std::vector<std::uint8_t> pattern_bytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  // The cast keeps the value modulo 256, so the bytes run 7, 138, 13 and so on, the same on every
  // run.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 131 + 7);
  return v;
}

// Sizes around the chunk boundaries, written in uneven pieces: every file
// opens with our reader and has exactly the size encrypt_age gives.
TEST(AgeWriter, StreamsTheSameFileFormatAsWholeEncryption) {
  CodeKey key = new_code();
  // The second recipient belongs to another key, so the reader must find its own entry among two.
  std::vector<Recipient> recipients{code_recipient(key), code_recipient(new_code())};
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, kChunkSize - 1, kChunkSize, kChunkSize + 1,
                           2 * kChunkSize, 3 * kChunkSize + 12345}) {
    SCOPED_TRACE(size);
    auto plain = pattern_bytes(size);
    VectorSink sink;
    auto writer = AgeWriter::start(recipients, sink);
    ASSERT_TRUE(writer);
    // Pieces grow 1, 4, 13, 40, 121 and so on, which puts writes across chunk boundaries at odd
    // offsets. For the largest size, one piece of 88573 bytes is longer than a chunk. For size 0
    // the loop does not run and finish alone produces the payload.
    std::size_t pos = 0, piece = 1;
    while (pos < plain.size()) {
      std::size_t n = std::min(piece, plain.size() - pos);
      ASSERT_TRUE((*writer)->write(std::span(plain).subspan(pos, n)));
      pos += n;
      piece = piece * 3 + 1;
    }
    ASSERT_TRUE((*writer)->finish());
    std::vector<std::uint8_t> whole;
    ASSERT_TRUE(encrypt_age(recipients, plain, whole));
    // Only the lengths can be compared: start draws a random file key and nonce, so two
    // encryptions of the same bytes differ.
    EXPECT_EQ(sink.out.size(), whole.size());
    auto reader = decrypt_with_key(key, sink.out, "f");
    ASSERT_TRUE(reader);
    auto back = base::read_all(**reader);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::vector<std::uint8_t>(back->begin(), back->end()), plain);
  }
}

TEST(AgeWriter, TheAgeToolOpensAStreamedFile) {
  testing::TempDir dir;
  CodeKey key = new_code();
  std::vector<Recipient> recipients{code_recipient(key)};
  // Gives two full chunks and a short last one of 99 bytes, all from a single write call.
  auto plain = pattern_bytes(2 * kChunkSize + 99);
  VectorSink sink;
  auto writer = AgeWriter::start(recipients, sink);
  ASSERT_TRUE(writer);
  ASSERT_TRUE((*writer)->write(plain));
  ASSERT_TRUE((*writer)->finish());
  testing::write_bytes(dir.path / "f.age", sink.out);
  auto text = code_text(key);
  std::string key_file(base::as_text(text));
  testing::write_bytes(dir.path / "key.txt", std::vector<std::uint8_t>(key_file.begin(), key_file.end()));
  // Needs the age program on the path; the key's text form serves as its identity file.
  ASSERT_EQ(testing::run("age -d -i " + testing::shell_quote((dir.path / "key.txt").string()) + " -o " +
                         testing::shell_quote((dir.path / "out").string()) + " " +
                         testing::shell_quote((dir.path / "f.age").string())),
            0);
  EXPECT_EQ(testing::read_bytes(dir.path / "out"), plain);
}

TEST(AgeWriter, RefusesNoRecipientsAndReportsTheSinksFailure) {
  VectorSink sink;
  auto none = AgeWriter::start({}, sink);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, AgeFailure::encrypt);
  // The refusal must come before anything reaches the sink.
  EXPECT_TRUE(sink.out.empty());

  std::vector<Recipient> recipients{code_recipient(new_code())};
  VectorSink failing;
  // Enough room for the header and nonce, so start succeeds, but not for a sealed chunk.
  failing.fail_after = 1000;
  auto writer = AgeWriter::start(recipients, failing);
  ASSERT_TRUE(writer);
  // The extra byte matters: with exactly kChunkSize bytes, write would only buffer them and the
  // sink's error would not appear until finish.
  auto plain = pattern_bytes(kChunkSize + 1);
  auto written = (*writer)->write(plain);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "disk full");
  EXPECT_FALSE((*writer)->finish());
}

TEST(ParseRecipientLine, TakesOneRecipientPerCallAndPassesOverBlanksAndComments) {
  const std::string a = code_recipient(new_code()).text(), b = code_recipient(new_code()).text();
  // Mixes CRLF and LF endings, padding, an empty line, a line with only a tab, a commented-out
  // recipient and a last line with no newline. Only a and b may come out.
  std::string text = "# daily\r\n  " + a + "  \r\n\n\t\n#" + a + "\n" + b;
  std::string_view rest = text;
  std::vector<std::string> got;
  while (true) {
    auto next = parse_recipient_line(rest);
    ASSERT_TRUE(next);
    // A successful result holding no recipient marks the end of the text, as distinct from an
    // error.
    if (!*next) break;
    got.push_back((*next)->text());
  }
  EXPECT_EQ(got, (std::vector<std::string>{a, b}));

  // An unreadable word, a valid recipient followed by extra text, and one cut to 10 characters
  // must each be an error, not be skipped like a comment.
  for (std::string bad : {std::string("age1notarecipient"), a + " x", a.substr(0, 10)}) {
    std::string_view r = bad;
    auto next = parse_recipient_line(r);
    ASSERT_FALSE(next);
    EXPECT_TRUE(next.error().is(base::ErrorKind::invalid_code));
  }
  std::string_view empty = "\n# only a comment\n";
  auto none = parse_recipient_line(empty);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

}  // namespace
}  // namespace quen::codes
