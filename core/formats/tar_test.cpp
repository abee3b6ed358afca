/*
 * Checks the tar writer and reader against each other, against exact header bytes and against the
 * system's GNU tar. Writer tests build an archive with write_tar, compare offsets in its 512-byte
 * blocks and read it back. Reader tests mostly join hand-made blocks, so they can hold malformed
 * or foreign entries. ChunkReader feeds the bytes in pieces of a chosen size and can fail at a
 * chosen offset. The GNU tar tests need a tar command and work in a temporary folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/formats/tar.h"
#include "core/formats/tar_test_util.h"

namespace quen::formats {
namespace {

using namespace std::string_literals;
using namespace testing_util;
namespace fs = std::filesystem;

// A failed build is reported with EXPECT because ASSERT needs a function that returns void; the
// caller then goes on with an empty string.
std::string write_tar(const Files& files) {
  std::vector<TarItem> items;
  for (const auto& [p, b] : files) items.push_back({p, base::as_bytes(b)});
  auto tar = tar_of_entries(items);
  EXPECT_TRUE(tar);
  return tar ? text_of(*tar) : std::string();
}

std::string field(const std::string& block, std::size_t off, std::size_t len) { return block.substr(off, len); }

// Each part repeats one letter, so long_path(2, 3) is aaa/bbb. The slashes count too: 6 parts of
// 49 make 294 + 5 = 299 bytes.
std::string long_path(std::size_t parts, std::size_t part_len) {
  std::string p;
  for (std::size_t i = 0; i < parts; ++i) {
    if (i) p += '/';
    p += std::string(part_len, static_cast<char>('a' + i % 26));
  }
  return p;
}

// ---- writer ---------------------------------------------------------------

TEST(TarWriter, HeaderLayoutIsExact) {
  std::string tar = write_tar({{"VAULT.md", "hello"}});
  ASSERT_EQ(tar.size(), 512u + 512u + 1024u);
  std::string h = tar.substr(0, 512);
  EXPECT_EQ(field(h, 0, 100), "VAULT.md" + std::string(92, '\0'));
  // Numbers are zero-padded octal closed by a NUL: mode 0600, size 5, and a modification time
  // fixed at 0 rather than the current time.
  EXPECT_EQ(field(h, 100, 8), "0000600\0"s);
  EXPECT_EQ(field(h, 108, 16), std::string(16, '\0'));  // uid, gid
  EXPECT_EQ(field(h, 124, 12), "00000000005\0"s);
  EXPECT_EQ(field(h, 136, 12), "00000000000\0"s);
  EXPECT_EQ(h[156], '0');
  EXPECT_EQ(field(h, 157, 100), std::string(100, '\0'));  // link name
  EXPECT_EQ(field(h, 257, 8), "ustar\0" "00"s);
  EXPECT_EQ(field(h, 265, 64), std::string(64, '\0'));  // user and group names
  EXPECT_EQ(field(h, 329, 183), std::string(183, '\0'));  // devices, prefix, rest
  // The expected checksum is recomputed on a copy, so the writer's own bytes stay as they were for
  // the two checks of the field's NUL and space.
  std::string copy = h;
  fix_checksum(copy);
  EXPECT_EQ(field(h, 148, 8), field(copy, 148, 8));
  EXPECT_EQ(h[154], '\0');
  EXPECT_EQ(h[155], ' ');
  EXPECT_EQ(tar.substr(512, 512), padded("hello"));
  EXPECT_EQ(tar.substr(1024), std::string(1024, '\0'));
}

// A path goes into the 100-byte name field if it fits, else it is split at a slash into a prefix
// of at most 155 bytes and a name of at most 100. Where no split fits, an 'L' entry in front
// carries the whole path.
TEST(TarWriter, LongPathsUsePrefixOrLongName) {
  struct Case {
    std::string path;
    std::string prefix;  // empty: none
    bool long_name;
  };
  const std::string p155(155, 'p');
  // In the 299-byte path three parts make a prefix of 149 but leave a name of 149, and four parts
  // make 199, so no split fits. With the 120 b's, the first slash would leave a name of 122 bytes,
  // so the split falls on the second. Where the path ends in a slash, splitting there would leave
  // an empty name, so the slash before it is used.
  const std::vector<Case> cases = {
      {std::string(100, 'n'), "", false},
      {std::string(101, 'n'), "", true},
      {std::string(60, 'a') + "/" + std::string(59, 'b'), std::string(60, 'a'), false},
      {p155 + "/" + std::string(100, 'n'), p155, false},
      {p155 + "/" + std::string(101, 'n'), "", true},
      {std::string(156, 'p') + "/x", "", true},
      {"a/" + std::string(120, 'b') + "/c", "a/" + std::string(120, 'b'), false},  // the longest prefix
      {std::string(60, 'a') + "/" + std::string(50, 'b') + "/", std::string(60, 'a'), false},  // no empty name
      {long_path(6, 49), "", true},                                                // 299 bytes
  };
  for (const auto& c : cases) {
    std::string tar = write_tar({{c.path, "x"}});
    std::string h = tar.substr(0, 512);
    if (c.long_name) {
      EXPECT_EQ(h[156], 'L') << c.path;
      EXPECT_EQ(field(h, 0, 14), "././@LongLink\0"s);
      // The size counts the closing NUL: a 101-byte path gives 102, written 00000000146.
      EXPECT_EQ(field(h, 124, 12), octal(c.path.size() + 1, 11) + "\0"s);
      EXPECT_EQ(tar.substr(512, c.path.size() + 1), c.path + "\0"s);
      // The real header follows the padded path: 102 bytes take one block, so it starts at 1024.
      // Its name field holds the first 100 bytes of the path.
      std::size_t real = 512 + (c.path.size() + 1 + 511) / 512 * 512;
      EXPECT_EQ(tar[real + 156], '0');
      EXPECT_EQ(field(tar, real, 100), c.path.substr(0, 100));
    } else {
      EXPECT_EQ(h[156], '0') << c.path;
      std::string prefix = field(h, 345, 155);
      // Cuts off the NUL fill. A prefix of the full 155 bytes has no NUL, so find gives npos and
      // substr keeps the whole field.
      EXPECT_EQ(prefix.substr(0, prefix.find('\0')), c.prefix) << c.path;
    }
    auto back = read_tar(tar);
    ASSERT_FALSE(back.error) << *back.error;
    EXPECT_EQ(back.files, (Files{{c.path, "x"}}));
  }
}

// The predicted size must match for each header form: "a" with 513 bytes takes 512 + 1024 = 1536.
// long_path(12, 49) is 599 bytes, so with its NUL the long name itself needs two blocks.
TEST(TarWriter, EntrySizeIsExactlyWhatIsAppended) {
  const std::vector<std::string> paths = {"a", std::string(100, 'n'), std::string(101, 'n'),
                                          std::string(60, 'a') + "/" + std::string(59, 'b'), long_path(12, 49)};
  const std::vector<std::size_t> sizes = {0, 1, 511, 512, 513, 4096};
  for (const auto& p : paths) {
    for (std::size_t s : sizes) {
      // Three bytes are already in the buffer, so the writer must append after them and pad by the
      // entry's own length. Padding by the buffer's length would leave a remainder of 0 instead of
      // 3.
      base::SecureBytes out(3, 7);
      TarWriter writer(out);
      std::string content(s, 'c');
      ASSERT_TRUE(writer.add_file(p, base::as_bytes(content)));
      EXPECT_EQ(out.size() - 3, tar_entry_size(p, s)) << p.size() << " " << s;
      EXPECT_EQ(out.size() % 512, 3u);
    }
  }
}

// A name field ends at its first NUL, so a path with a NUL inside would read back shorter. A
// refused path must add no bytes to the output.
TEST(TarWriter, RefusesPathsAHeaderCannotHold) {
  for (const auto& bad : {""s, "a\0b"s, "\0"s}) {
    base::SecureBytes out;
    TarWriter writer(out);
    auto r = writer.add_file(bad, base::as_bytes("x"));
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
    EXPECT_TRUE(out.empty());

    // One refused path fails the whole archive, even after a valid entry, and the writer's text
    // becomes the reason.
    std::vector<TarItem> items = {{"VAULT.md", base::as_bytes("v")}, {bad, base::as_bytes("x")}};
    auto tar = tar_of_entries(items);
    ASSERT_FALSE(tar);
    EXPECT_EQ(tar.error().kind, base::ErrorKind::encryption);
    EXPECT_EQ(tar.error().reason, r.error());
  }
}

TEST(TarOfEntries, TwoEntriesThenExactlyTheEndMarker) {
  const std::string first = "# Vault\n";
  const std::string second(512, 'r');  // fills its block: nothing but the end follows
  std::string tar = write_tar({{"VAULT.md", first}, {"app/recipients.txt", second}});
  // The headers start at 0 and 1024, their data at 512 and 1536, and the end marker at 2048. A
  // data block that is exactly full must not get a block of padding after it.
  ASSERT_EQ(tar.size(), 512u + 512u + 512u + 512u + 1024u);
  EXPECT_EQ(tar.substr(1536, 512), second);
  EXPECT_EQ(tar.substr(2048), std::string(1024, '\0'));
  auto back = read_tar(tar);
  ASSERT_FALSE(back.error);
  EXPECT_EQ(back.files, (Files{{"VAULT.md", first}, {"app/recipients.txt", second}}));
}

// ---- GNU tar judges the writer -------------------------------------------

TEST(TarWithGnuTar, ListsAndExtractsWhatWeWrite) {
  TempDir dir;
  const std::string p120 = std::string(60, 'a') + "/" + std::string(59, 'b');
  const std::string p300 = long_path(6, 49) + "/z";  // 301 bytes
  std::string big;
  // The pattern repeats every 251 bytes, which does not divide 512, so a lost or repeated block
  // shows up as wrong content.
  for (int i = 0; i < 70000; ++i) big += static_cast<char>(i * 31 % 251);
  const Files files = {
      {"VAULT.md", "# Vault\n"},
      {"app/recipients.txt", "age1xyz\n"},
      {"records/journal/01ARZ3NDEKTSV4RRFFQ69G5FAV.md", "---\nid: x\n---\n"},
      {"notes/r\xC3\xA9sum\xC3\xA9.md", "\xC3\xA9"},
      {"empty.txt", ""},
      {"block.bin", std::string(512, '\x01')},
      {"big.bin", big},
      {p120, "one-twenty"},
      {p300, "three hundred"},
  };
  write_file(dir.path / "v.tar", write_tar(files));

  // UTC makes a modification time of 0 print as 1970-01-01 00:00, and the UTF-8 locale keeps tar
  // from escaping the accented name.
  auto listed = run_in(dir.path, "TZ=UTC LC_ALL=C.UTF-8 tar -tvf v.tar");
  ASSERT_EQ(listed.status, 0) << listed.err;
  // tar can print a warning and still exit with 0, so the error text is checked as well.
  EXPECT_EQ(listed.err, "");
  std::istringstream lines(listed.out);
  std::string line;
  std::vector<std::string> names;
  while (std::getline(lines, line)) {
    EXPECT_TRUE(line.starts_with("-rw------- 0/0 ")) << line;
    // The size column varies in width, so the name is located from the date text, which is 18
    // characters long with its outer spaces.
    std::size_t at = line.find(" 1970-01-01 00:00 ");
    ASSERT_NE(at, std::string::npos) << line;
    names.push_back(line.substr(at + 18));
  }
  std::vector<std::string> expected;
  for (const auto& [p, b] : files) expected.push_back(p);
  EXPECT_EQ(names, expected);

  fs::create_directory(dir.path / "out");
  auto extracted = run_in(dir.path, "tar -xf v.tar -C out");
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(extracted.err, "");
  for (const auto& [p, b] : files) EXPECT_EQ(read_file(dir.path / "out" / p), b) << p;
}

// The word NAMES in a command is replaced by the quoted list of paths. dot_names is set where the
// archive is made from "." and its paths therefore start with "./".
struct GnuCase {
  std::string name;
  std::string command;  // makes src.tar from the folder "src"
  bool dot_names;
};

// GoogleTest picks up this overload and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const GnuCase& c, std::ostream* os) { *os << c.name; }

class TarReadsGnuTar : public ::testing::TestWithParam<GnuCase> {};

TEST_P(TarReadsGnuTar, ReadsTheRegularFiles) {
  TempDir dir;
  const fs::path src = dir.path / "src";
  const std::string p120 = std::string(60, 'a') + "/" + std::string(59, 'b');
  const std::string p300 = long_path(6, 49) + "/z";
  Files files = {
      {"VAULT.md", "# Vault\n"},
      {"records/journal/01ARZ3NDEKTSV4RRFFQ69G5FAV.md", "---\nid: x\n---\nbody\n"},
      {"notes/r\xC3\xA9sum\xC3\xA9.md", "accent"},
      {"empty.txt", ""},
      {"big.bin", std::string(100000, 'q')},
      {p120, "one-twenty"},
  };
  // A ustar header has room for 155 + 1 + 100 = 256 bytes of path, so the 301-byte path is left
  // out for that format.
  const bool ustar = GetParam().name == "ustar";
  if (!ustar) files.push_back({p300, "three hundred"});
  for (const auto& [p, b] : files) write_file(src / p, b);
  // The folder and the link go into the archive but not into the expected files, so the test fails
  // if the reader returns either.
  fs::create_directories(src / "empty-folder");
  fs::create_symlink("VAULT.md", src / "link.md");

  std::vector<std::string> names;
  for (const auto& [p, b] : files) names.push_back(p);
  names.push_back("empty-folder");
  names.push_back("link.md");
  std::string list;
  for (const auto& n : names) list += " '" + n + "'";
  std::string command = GetParam().command;
  // 5 is the length of NAMES; a command without the word runs as it stands.
  if (command.find("NAMES") != std::string::npos) command.replace(command.find("NAMES"), 5, list);
  auto made = run_in(dir.path, command);
  ASSERT_EQ(made.status, 0) << made.err;

  std::string tar = read_file(dir.path / "src.tar");
  auto back = read_tar(tar, 4096);
  ASSERT_FALSE(back.error) << *back.error;
  Files expected = files;
  if (GetParam().dot_names)
    for (auto& [p, b] : expected) p = "./" + p;
  // An archive made from a folder stores the files in the order the file system lists them, so
  // both sides are sorted before the comparison.
  std::sort(expected.begin(), expected.end());
  std::sort(back.files.begin(), back.files.end());
  EXPECT_EQ(back.files, expected);
}

// The braces keep the inner redirection to src.tar apart from the one run_in appends. Without them
// the appended one would win and src.tar would stay empty.
INSTANTIATE_TEST_SUITE_P(
    Formats, TarReadsGnuTar,
    ::testing::Values(GnuCase{"ustar", "tar --format=ustar -cf src.tar -C src NAMES", false},
                      GnuCase{"pax", "tar --format=pax -cf src.tar -C src NAMES", false},
                      GnuCase{"gnu_dot", "{ tar -cf - -C src . > src.tar; }", true}),
    [](const auto& info) { return info.param.name; });

// ---- reader ---------------------------------------------------------------

TEST(TarReader, SameEntriesWhateverTheChunking) {
  std::string big;
  for (int i = 0; i < 300000; ++i) big += static_cast<char>(i % 253);
  const Files files = {{"a", "1"}, {"big.bin", big}, {"c", std::string(1023, 'c')}, {"d", ""}};
  std::string tar = write_tar(files) + std::string(10240, '\0');  // GNU-style record padding
  for (std::size_t chunk : {1u, 7u, 511u, 512u, 513u, 65536u, 70000u, 1u << 22}) {
    ChunkReader in(tar, chunk);
    auto back = read_tar(in);
    ASSERT_FALSE(back.error) << chunk << ": " << *back.error;
    EXPECT_EQ(back.files, files) << chunk;
    EXPECT_EQ(in.position(), tar.size()) << chunk;  // drained to the end
  }
}

// The contig and dump entries carry data, which must be passed over in whole blocks or the next
// header is looked for in the wrong place. The 'L' name belongs to sym2 and has to be dropped with
// it, or old-style would take it. Type '0' and type NUL both mean a regular file.
TEST(TarReader, TakesRegularFilesAndSkipsEveryOtherType) {
  std::string tar = entry("folder/", '5', "") + entry("link", '2', "") + entry("hard", '1', "") +
                    entry("dev", '3', "") + entry("pax_global_header", 'g', pax_record("comment", "hi")) +
                    entry("contig", '7', "contiguous data") + entry("././@LongLink", 'K', "target\0"s) +
                    entry("sym", '2', "") + entry("././@LongLink", 'L', "long/name/for/a/link\0"s) +
                    entry("sym2", '2', "") + entry("old-style", '\0', "nul type") +
                    entry("regular", '0', "regular type") + entry("dump", 'D', "xx") + end_marker();
  auto back = read_tar(tar);
  ASSERT_FALSE(back.error) << *back.error;
  EXPECT_EQ(back.files, (Files{{"old-style", "nul type"}, {"regular", "regular type"}}));
}

// A pax path wins over an 'L' name, and records with other keys leave the name alone. The value
// starts after the first "=", so "a=b/c d" survives whole. An empty path cancels the earlier
// "gone", and the header's own name counts again.
TEST(TarReader, AppliesLongNamesAndPaxPaths) {
  // With this magic the bytes at 345 are not a path prefix, so the entry must come back as plain
  // gnu-name.
  const std::string gnu_magic("ustar  \0", 8);
  std::string gnu_header = header_block("gnu-name", '0', 3, gnu_magic, "not-a-prefix");
  std::string tar =
      entry("././@LongLink", 'L', "from/long/name\0"s) + entry("short", '0', "L") +
      entry("PaxHeaders/x", 'x', pax_record("mtime", "1.5") + pax_record("path", "from/pax/path")) +
      entry("short", '0', "x") +
      entry("PaxHeaders/y", 'x', pax_record("atime", "1")) + entry("own-name", '0', "no path key") +
      header_block("name", '0', 6, kUstarMagic, "pre/fix") + padded("prefix") +
      gnu_header + padded("gnu") +
      entry("PaxHeaders/z", 'x', pax_record("path", "pax/wins")) + entry("././@LongLink", 'L', "long\0"s) +
      entry("short", '0', "both") +
      entry("PaxHeaders/w", 'x', pax_record("path", "a=b/c d")) + entry("short", '0', "odd value") +
      entry("PaxHeaders/v", 'x', pax_record("path", "gone") + pax_record("path", "")) + entry("kept", '0', "k") +
      end_marker();
  auto back = read_tar(tar);
  ASSERT_FALSE(back.error) << *back.error;
  EXPECT_EQ(back.files, (Files{{"from/long/name", "L"},
                               {"from/pax/path", "x"},
                               {"own-name", "no path key"},
                               {"pre/fix/name", "prefix"},
                               {"gnu-name", "gnu"},
                               {"pax/wins", "both"},
                               {"a=b/c d", "odd value"},
                               {"kept", "k"}}));
}

TEST(TarReader, AcceptsOldStyleNumberFields) {
  std::string spaced = header_block("spaced", '0', 4);
  spaced.replace(124, 12, "         4  ");  // leading spaces, trailing spaces
  fix_checksum(spaced);
  std::string signed_sum = header_block("caf\xC3\xA9", '0', 1);
  {
    signed_sum.replace(148, 8, "        ");
    int sum = 0;
    // Adds the bytes as signed values: C3 counts as -61 instead of 195 and A9 as -87 instead of
    // 169, so the sum is 512 below the unsigned one. The reader has to accept either.
    for (char c : signed_sum) sum += static_cast<signed char>(c);
    signed_sum.replace(148, 8, octal(static_cast<unsigned>(sum), 6) + "\0 "s);
  }
  std::string tar = spaced + padded("four") + signed_sum + padded("1") + end_marker();
  auto back = read_tar(tar);
  ASSERT_FALSE(back.error) << *back.error;
  EXPECT_EQ(back.files, (Files{{"spaced", "four"}, {"caf\xC3\xA9", "1"}}));
}

TEST(TarReader, RefusesMalformedArchives) {
  const std::string good = entry("a", '0', "alpha") + entry("b", '0', std::string(600, 'b'));
  std::string bad_sum = good;
  // The name changes after the checksum was set: from 'a' to 'z' the real sum grows by 25.
  bad_sum[0] = 'z';
  std::string bad_size = header_block("a", '0', 5);
  // 8 is not an octal digit. The checksum is set again here and in the next two headers, so that
  // the reader gets past it and fails on the size.
  bad_size.replace(124, 12, "0000000008\0\0"s);
  fix_checksum(bad_size);
  std::string empty_size = header_block("a", '0', 5);
  empty_size.replace(124, 12, std::string(12, ' '));
  fix_checksum(empty_size);
  std::string base256 = header_block("a", '0', 5);
  // GNU's binary form: the top bit of the first byte marks it and the rest holds the number 5. The
  // reader refuses the form, however small the value.
  base256.replace(124, 12, "\x80\0\0\0\0\0\0\0\0\0\0\x05"s);
  fix_checksum(base256);
  std::string no_sum = header_block("a", '0', 5);
  no_sum.replace(148, 8, std::string(8, '\0'));

  const std::string cut_entry = "the archive ends in the middle of an entry";
  struct Case {
    std::string name;
    std::string tar;
    std::string error;
  };
  // Entry a takes 1024 bytes and b starts there, so the cuts fall 100 bytes into b's header
  // (1124), 100 bytes into its data (1636) and 10 bytes past the end of "alpha" (527). The correct
  // pax record would be "11 path=ab" with a newline; the malformed ones each break a part of it.
  const std::vector<Case> cases = {
      {"empty stream", "", "the archive ends without its end marker"},
      {"no end marker", good, "the archive ends without its end marker"},
      {"half end marker", good + std::string(512, '\0'), "the archive's end marker is cut short"},
      {"end marker cut", good + std::string(700, '\0'), "the archive's end marker is cut short"},
      {"cut in header", good.substr(0, 1024 + 100), "the archive ends in the middle of a header"},
      {"cut in data", good.substr(0, 1536 + 100), cut_entry},
      {"cut in padding", good.substr(0, 512 + 5 + 10), cut_entry},
      {"cut in skipped entry", entry("d", '5', "dir data") .substr(0, 600), cut_entry},
      {"lone zero block", std::string(512, '\0') + good + end_marker(), "the archive holds a lone zero block"},
      {"bad checksum", bad_sum + end_marker(), "an archive header has a wrong checksum"},
      {"no checksum", no_sum + padded("alpha") + end_marker(), "an archive header has a wrong checksum"},
      {"garbage block", std::string(512, 'g') + end_marker(), "an archive header has a wrong checksum"},
      {"non-octal size", bad_size + padded("alpha") + end_marker(),
       "an archive header has a size that is not an octal number"},
      {"blank size", empty_size + padded("alpha") + end_marker(),
       "an archive header has a size that is not an octal number"},
      {"base-256 size", base256 + padded("alpha") + end_marker(),
       "an archive header has a size that is not an octal number"},
      {"two long names", entry("L", 'L', "x\0"s) + entry("L", 'L', "y\0"s) + good + end_marker(),
       "an archive entry has two headers of the same kind"},
      {"two pax headers", entry("x", 'x', pax_record("path", "p")) + entry("x", 'x', pax_record("path", "q")) + good +
                              end_marker(),
       "an archive entry has two headers of the same kind"},
      {"dangling long name", good + entry("L", 'L', "x\0"s) + end_marker(),
       "a long-name or extended header of the archive has no entry after it"},
      {"pax without newline", entry("x", 'x', "11 path=ab") + good + end_marker(),
       "an extended header of the archive is malformed"},
      {"pax length too long", entry("x", 'x', "99 path=ab\n") + good + end_marker(),
       "an extended header of the archive is malformed"},
      {"pax length too short", entry("x", 'x', "3 path=ab\n") + good + end_marker(),
       "an extended header of the archive is malformed"},
      {"pax without =", entry("x", 'x', "10 pathab\n") + good + end_marker(),
       "an extended header of the archive is malformed"},
      {"pax without length", entry("x", 'x', " path=ab\n") + good + end_marker(),
       "an extended header of the archive is malformed"},
      {"pax huge length", entry("x", 'x', "99999999999999999999999 path=ab\n") + good + end_marker(),
       "an extended header of the archive is malformed"},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : {1u, 4096u}) {
      ChunkReader in(c.tar, chunk);
      TarReader reader(in);
      std::optional<std::string> error;
      // The error may come after good entries, so calls go on until one fails; the bound of ten
      // keeps a reader that never ends from hanging the test. Reaching the archive's end leaves
      // error empty, which fails the check below.
      for (int i = 0; i < 10 && !error; ++i) {
        auto next = reader.next();
        if (!next) error = next.error();
        else if (!*next) break;
      }
      EXPECT_EQ(error, c.error) << c.name << " chunk " << chunk;
      auto again = reader.next();  // a failed reader stays failed
      ASSERT_FALSE(again) << c.name;
      EXPECT_EQ(again.error(), c.error);
    }
  }
}

TEST(TarReader, ALyingSizeFailsWithoutAllocatingIt) {
  std::string h = header_block("huge", '0', 0);
  // Only 18 bytes follow this header. A reader that reserved the claimed size first would ask for
  // all of it before it noticed the short stream.
  h.replace(124, 12, "77777777777\0"s);  // 8 GiB - 1
  fix_checksum(h);
  auto back = read_tar(h + "only a little data");
  EXPECT_EQ(back.error, "the archive ends in the middle of an entry");
}

TEST(TarReader, StreamFailuresGiveTheStreamsText) {
  // Entry a takes 512 + 2048 bytes and b 512 + 512, so the end marker starts at 3584 and the tail
  // at 4608. The tail is not zeros: the reader must read it through without taking it for a
  // header.
  const std::string tar = write_tar({{"a", std::string(2000, 'a')}, {"b", "b"}}) + std::string(5000, '\x7f');
  struct Case {
    std::size_t fail_at;
    std::size_t files_before;
  };
  // Within a header, within data, within the end marker, within the tail.
  for (const Case& c : {Case{100, 0}, Case{1500, 0}, Case{3584 + 10, 2}, Case{tar.size() - 1, 2}}) {
    ChunkReader in(tar, 333, c.fail_at, "authentication failed");
    auto back = read_tar(in);
    // The stream's own text must come through, not the reader's text for a cut archive. At 1500
    // the data of a is incomplete, so a is not counted.
    EXPECT_EQ(back.error, "authentication failed") << c.fail_at;
    EXPECT_EQ(back.files.size(), c.files_before) << c.fail_at;
  }
}

TEST(TarReader, AfterTheEndItStaysAtTheEnd) {
  std::string tar = write_tar({{"a", "1"}});
  ChunkReader in(tar, 100);
  TarReader reader(in);
  auto first = reader.next();
  ASSERT_TRUE(first && *first);
  // The end is a success that holds no entry, and asking again must give the same answer, not an
  // error.
  for (int i = 0; i < 2; ++i) {
    auto end = reader.next();
    ASSERT_TRUE(end);
    EXPECT_FALSE(*end);
  }
}

}  // namespace
}  // namespace quen::formats

namespace quen::formats {
namespace {

// Archives where a pax "size" record or a GNU long link entry matters: GNU
// tar's extraction is the judge, and the reader must take the same files.
TEST(TarReaderAgreesWithGnuTar, PaxSizeAndALongNameAcrossALongLink) {
  struct Case {
    const char* what;
    std::string tar;
    Files expected;
  };
  // A pax size that differs from the header's size field: the pax value counts.
  const std::string body = "pax sized body";
  // The header says 3 bytes and the pax record 14. Both fit in one block, so the next header lies
  // in the same place either way and the content alone shows which value was used.
  std::string pax_sized = entry("PaxHeaders/s", 'x', pax_record("size", std::to_string(body.size()))) +
                          header_block("sized", '0', 3) + padded(body) + entry("after", '0', "next") + end_marker();
  const std::string long_name = std::string(120, 'n') + ".md";
  // The 'K' entry stands between the 123-byte name and its file, and must not clear that name
  // although the file is no link.
  std::string across_k = entry("././@LongLink", 'L', long_name + '\0') +
                         entry("././@LongLink", 'K', std::string(130, 't') + '\0') +
                         entry("short-name", '0', "kept") + end_marker();
  const Case cases[] = {
      {"pax size", pax_sized, Files{{"sized", body}, {"after", "next"}}},
      {"long name across a long link", across_k, Files{{long_name, "kept"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto back = read_tar(c.tar);
    ASSERT_FALSE(back.error) << *back.error;
    EXPECT_EQ(back.files, c.expected);

    TempDir dir;
    write_file(dir.path / "a.tar", c.tar);
    fs::create_directory(dir.path / "out");
    auto extracted = run_in(dir.path, "tar -xf a.tar -C out");
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    Files by_gnu;
    // One level is enough because the expected names have no folders. The iteration order is
    // unspecified, hence the sort.
    for (const auto& e : fs::directory_iterator(dir.path / "out")) {
      by_gnu.push_back({e.path().filename().string(), read_file(e.path())});
    }
    std::sort(by_gnu.begin(), by_gnu.end());
    Files expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(by_gnu, expected);
  }
}

}  // namespace
}  // namespace quen::formats
