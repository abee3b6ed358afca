// The export shares its digests, its attachment reads and its read-back out
// on the work pool: the archive's plain tar, the digests, the read-back and
// the first error are those of the serial path (one worker) at every worker
// count.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/base/sha256.h"
#include "core/base/work_pool.h"
#include "core/exchange/exchange_test_util.h"
#include "core/exchange/export.h"
#include "core/testing/fault_file_system.h"

namespace quen::exchange {
namespace {

using namespace test;

constexpr std::size_t kWorkerCounts[] = {1, 2, 8};

struct Sink final : base::ByteWriter {
  std::vector<std::uint8_t> bytes;
  base::Expected<void, std::string> write(std::span<const std::uint8_t> more) override {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return {};
  }
};

// A record id from a number.
std::string id_of(unsigned n) {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::string id = "01J";
  for (int i = 0; i < 23; ++i) {
    id += kAlphabet[n % 32];
    n = n / 32 + 5u * static_cast<unsigned>(i);
  }
  return id;
}

// Opens one file slowly, so that on several workers a later read finishes first.
class SlowOpen final : public testing::ForwardingFileSystem {
 public:
  explicit SlowOpen(fs::path slow) : slow_(std::move(slow)) {}
  platform::IoResult<std::unique_ptr<base::ByteReader>> open_reader(const platform::Path& path) override {
    if (path == slow_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ForwardingFileSystem::open_reader(path);
  }

 private:
  fs::path slow_;
};

class ExportParallelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Many small records and pictures of many sizes: windows of several
    // files, and one larger than a window, read as it streams.
    open_vault::test::commit(*v.open, "update", [&](vault::Transaction& tx) -> base::Status {
      for (unsigned i = 0; i < 300; ++i) {
        const std::string id = id_of(i);
        if (auto st = vault::stage_write(tx, "records/myself/" + id + ".md",
                                         base::secure_copy(open_vault::test::record_text(id, "Note " + std::to_string(i))));
            !st)
          return st;
      }
      return {};
    });
    for (unsigned i = 0; i < 24; ++i) {
      const std::size_t size = i == 7 ? (5u << 20) : 1000 + 97000 * (i % 11);
      open_vault::test::add_attachment(*v.open, id_of(1000 + i), picture(static_cast<int>(i), size));
    }
  }

  // The archive's plain tar and the digests the export took.
  std::pair<std::string, MemberDigests> archive() {
    auto recipients = read_recipient_list(v.open->vault.loaded->files);
    EXPECT_TRUE(recipients);
    Sink sink;
    auto digests = encrypt_vault_archive(*recipients, sink, v.open->vault);
    EXPECT_TRUE(digests) << base::error_text(digests.error());
    auto reader = codes::decrypt_reader_with_key(v.data.daily.key, platform::owned_bytes_reader(std::move(sink.bytes)),
                                                 "archive");
    EXPECT_TRUE(reader);
    std::string plain;
    std::vector<std::uint8_t> piece(100000);
    while (true) {
      auto n = (*reader)->read(piece);
      EXPECT_TRUE(n);
      if (!n || *n == 0) break;
      plain.append(reinterpret_cast<const char*>(piece.data()), *n);
    }
    return {std::move(plain), digests ? std::move(*digests) : MemberDigests{}};
  }

  FilledVault v;
};

TEST_F(ExportParallelTest, TheArchiveAndItsDigestsAreTheSerialOnesAtEveryWorkerCount) {
  std::optional<std::pair<std::string, MemberDigests>> serial;
  for (std::size_t workers : kWorkerCounts) {
    base::ScopedSharedWorkers scoped(workers);
    auto [plain, digests] = archive();
    EXPECT_EQ(digests.size(), 300u + 6u + 26u) << "the added records, the other vault files and the pictures";
    // The digest walk over the plain tar finds what the export wrote.
    MemberDigests walked;
    auto reader = platform::owned_bytes_reader(std::vector<std::uint8_t>(plain.begin(), plain.end()));
    ASSERT_TRUE(archive_digest_map(*reader, "archive", walked));
    EXPECT_TRUE(walked == digests) << workers;
    if (!serial) {
      serial.emplace(std::move(plain), std::move(digests));
    } else {
      EXPECT_TRUE(plain == serial->first) << workers;
      EXPECT_TRUE(digests == serial->second) << workers;
    }
  }
}

TEST_F(ExportParallelTest, TheReadBackIsTheSerialOneAtEveryWorkerCount) {
  const fs::path out = v.data.dir.path / "out";
  auto exported = export_vault_archive(v.parts(), out);
  ASSERT_TRUE(exported) << base::error_text(exported.error());
  const fs::path path = out / exported->files[0];
  const std::string file_digest = base::sha256_hex(test_support::read_bytes(path));
  std::optional<MemberDigests> serial;
  for (std::size_t workers : kWorkerCounts) {
    base::ScopedSharedWorkers scoped(workers);
    auto back = read_back_archive(*v.data.faults, path, v.data.daily.key, "archive");
    ASSERT_TRUE(back) << base::error_text(back.error());
    ASSERT_TRUE(back->file_digest) << workers;
    EXPECT_EQ(*back->file_digest, file_digest) << workers;
    if (!serial) {
      serial = back->members;
    } else {
      EXPECT_TRUE(back->members == *serial) << workers;
    }
    // A wrong key: the read-back's error, whatever the digest beside it did.
    auto wrong = read_back_archive(*v.data.faults, path, v.data.other.key, "archive");
    ASSERT_FALSE(wrong) << workers;
    EXPECT_TRUE(wrong.error().is(base::ErrorKind::wrong_code)) << base::error_text(wrong.error());
  }
}

TEST_F(ExportParallelTest, TheFirstBrokenAttachmentInIdOrderIsTheAnswer) {
  // Two attachment files broken; the earlier one in id order opens slowly.
  const auto& attachments = v.open->vault.loaded->attachments;
  const vault::AttachmentFile early = std::next(attachments.begin(), 3)->second;
  const vault::AttachmentFile late = std::next(attachments.begin(), 20)->second;
  test_support::write_text(late.stored, "garbage");
  test_support::write_text(early.stored, "rubbish");
  v.open.reset();
  auto store = vault::FolderStore::open(v.data.folder, codes::CodeKey(v.data.daily.key.bytes()),
                                        std::make_shared<SlowOpen>(early.stored));
  ASSERT_TRUE(store);
  auto reopened = open_vault::OpenVault::open(std::move(*store), v.data.clock);
  ASSERT_TRUE(reopened);
  v.open.emplace(std::move(*reopened));
  auto recipients = read_recipient_list(v.open->vault.loaded->files);
  ASSERT_TRUE(recipients);
  std::optional<std::string> serial;
  for (std::size_t workers : kWorkerCounts) {
    base::ScopedSharedWorkers scoped(workers);
    Sink sink;
    auto refused = encrypt_vault_archive(*recipients, sink, v.open->vault);
    ASSERT_FALSE(refused) << workers;
    const std::string text = base::error_text(refused.error());
    EXPECT_EQ(refused.error().file, early.stored.filename().string()) << text;
    if (!serial) {
      serial = text;
    } else {
      EXPECT_EQ(text, *serial) << workers;
    }
  }
}

// A read failing while the reads run side by side: the export fails, leaves
// nothing in the folder and the vault as it was.
TEST_F(ExportParallelTest, AFailedReadAmongManyLeavesNothing) {
  base::ScopedSharedWorkers scoped(8);
  const fs::path out = v.data.dir.path / "out";
  for (std::size_t nth : {1u, 5u, 13u, 26u, 27u, 28u}) {
    const std::string revision = v.open->vault.loaded->revision;
    v.data.faults->reset();
    v.data.faults->fail_call(vault::FsOp::open_reader, nth, std::make_error_code(std::errc::io_error));
    auto failed = export_vault_archive(v.parts(), out);
    v.data.faults->reset();
    ASSERT_FALSE(failed) << nth;
    EXPECT_TRUE(!fs::exists(out) || open_vault::test::names_in_folder(out).empty()) << nth;
    EXPECT_EQ(v.open->vault.loaded->revision, revision) << nth;
    fs::remove_all(out);
  }
  ASSERT_TRUE(export_vault_archive(v.parts(), out));
}

}  // namespace
}  // namespace quen::exchange
