// A restore shares its checks and copies out on the work pool: the restored
// folder, the refusal and the clean-up after a failure are those of the
// serial path (one worker) at every worker count.
#include <gtest/gtest.h>

#include "core/backup/manifest.h"
#include "core/backup/restore.h"
#include "core/backup/backup_test_util.h"
#include "core/base/work_pool.h"
#include "core/testing/fault_file_system.h"

#include <chrono>
#include <thread>

namespace quen::backup {
namespace {

using namespace test;
using vault::FsOp;

constexpr std::size_t kWorkerCounts[] = {1, 2, 8};

// Reads one file slowly, so that on several workers a later file fails first.
class SlowRead final : public testing::ForwardingFileSystem {
 public:
  explicit SlowRead(fs::path slow) : slow_(std::move(slow)) {}
  platform::IoResult<std::vector<std::uint8_t>> read(const platform::Path& path) override {
    if (path == slow_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ForwardingFileSystem::read(path);
  }

 private:
  fs::path slow_;
};

class RestoreParallelTest : public BackupFixture {
 protected:
  void SetUp() override {
    BackupFixture::SetUp();
    for (unsigned i = 2; i < 40; ++i) {
      pictures.push_back(record_id(100 + i));
      open_vault::test::add_attachment(*open, pictures.back(), picture_bytes(i));
    }
    made = make_ok();
    set = root() / made.name;
  }

  // Every file below the folder, by its relative path, with its bytes.
  static std::map<std::string, std::string> tree(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string name = fs::relative(entry.path(), folder).string();
      out[name] = entry.is_regular_file() ? test_support::read_text(entry.path()) : std::string("<folder>");
    }
    return out;
  }

  BackupTest made;
  fs::path set;
};

TEST_F(RestoreParallelTest, TheRestoredFolderIsTheSerialOneAtEveryWorkerCount) {
  std::optional<std::map<std::string, std::string>> serial;
  for (std::size_t workers : kWorkerCounts) {
    base::ScopedSharedWorkers scoped(workers);
    const fs::path target = data.dir.path / ("restored-" + std::to_string(workers));
    ASSERT_TRUE(restore_backup_set(*data.faults, set, target)) << workers;
    auto restored = tree(target);
    EXPECT_EQ(restored.size(), 40u + 3u) << "40 copies, their folder, the vault file and READ-ME-FIRST.txt";
    if (!serial) {
      serial = std::move(restored);
    } else {
      EXPECT_TRUE(restored == *serial) << workers;
    }
  }
}

TEST_F(RestoreParallelTest, TheFirstDamagedFileInManifestOrderIsTheAnswer) {
  auto manifest = read_manifest(test_support::read_bytes(set / "backup.json"));
  ASSERT_TRUE(manifest);
  ASSERT_GE(manifest->attachments.size(), 40u);
  // Two copies changed; the earlier one in manifest order is read slowly.
  const StoredAttachment& early = manifest->attachments[5];
  const StoredAttachment& late = manifest->attachments[33];
  test_support::write_text(stored_attachment_path(root(), late.sha256), "changed too");
  test_support::write_text(stored_attachment_path(root(), early.sha256), "changed");
  SlowRead slow(stored_attachment_path(root(), early.sha256));
  for (std::size_t workers : kWorkerCounts) {
    base::ScopedSharedWorkers scoped(workers);
    const fs::path target = data.dir.path / "target";
    auto refused = restore_backup_set(slow, set, target);
    ASSERT_FALSE(refused) << workers;
    EXPECT_EQ(refused.error().kind, base::ErrorKind::damaged) << workers;
    EXPECT_EQ(refused.error().file, early.file) << workers;
    EXPECT_EQ(refused.error().reason, "it has changed since this backup was made") << workers;
    EXPECT_FALSE(fs::exists(target)) << workers;
  }
}

// A write failing while the copies run side by side: the copies still
// running finish, every file of the restore is taken away again, and the
// next restore into the same folder succeeds.
TEST_F(RestoreParallelTest, AFailedCopyAmongManyLeavesTheTargetAsItWas) {
  base::ScopedSharedWorkers scoped(8);
  for (std::size_t nth : {1u, 7u, 20u, 40u, 41u}) {
    const fs::path target = data.dir.path / ("t-" + std::to_string(nth));
    fs::create_directories(target);
    data.faults->reset();
    data.faults->fail_call(FsOp::write, nth, std::make_error_code(std::errc::io_error));
    auto failed = restore_backup_set(*data.faults, set, target);
    data.faults->reset();
    ASSERT_FALSE(failed) << nth;
    EXPECT_EQ(failed.error().kind, base::ErrorKind::io) << nth;
    EXPECT_TRUE(fs::is_directory(target)) << nth;
    EXPECT_TRUE(names_in(target).empty()) << nth;
    ASSERT_TRUE(restore_backup_set(*data.faults, set, target)) << nth;
    EXPECT_TRUE(fs::exists(target / "vault.tar.age")) << nth;
  }
}

}  // namespace
}  // namespace quen::backup
