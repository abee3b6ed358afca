// The vault file's load and save with their hashing on the shared work pool
// (beside the unpacking, beside the read-back check): the same contents,
// revisions and failures at every worker count.
#include <gtest/gtest.h>

#include "core/base/error_messages.h"
#include "core/base/sha256.h"
#include "core/base/work_pool.h"
#include "core/vault/folder_store.h"
#include "core/vault/store_test_util.h"

namespace quen::vault {
namespace {

using namespace store_testing;

const codes::CodeKey kKey = test_key(1);

TEST(VaultFileParallel, LoadAndSaveAreTheSameAtEveryWorkerCount) {
  // Over a megabyte: many payload chunks.
  const Content content = make_content({&kKey}, 600, 7, 1013);
  const Content next = make_content({&kKey}, 450, 8, 1013);
  const std::vector<std::uint8_t> file = vault_file_of(content, {&kKey});
  std::vector<std::uint8_t> cut = file;
  cut.resize(cut.size() / 2);
  std::string serial_failure;
  for (std::size_t workers : {1u, 2u, 8u}) {
    SCOPED_TRACE(workers);
    base::ScopedSharedWorkers pool(workers);
    TempDir dir;
    write_bytes(dir.path / "vault.tar.age", file);
    auto store = FolderStore::open(dir.path, kKey);
    ASSERT_TRUE(store);
    auto loaded = (*store)->load();
    ASSERT_TRUE(loaded && loaded->has_value());
    EXPECT_EQ(content_of((*loaded)->files), content);
    EXPECT_EQ((*loaded)->revision, base::sha256_hex(file));

    auto saved = (*store)->save(items_of(next), (*loaded)->revision, false);
    ASSERT_TRUE(saved) << base::error_text(saved.error());
    EXPECT_EQ(*saved, base::sha256_hex(read_bytes(dir.path / "vault.tar.age")));
    auto again = (*store)->load();
    ASSERT_TRUE(again && again->has_value());
    EXPECT_EQ(content_of((*again)->files), next);
    EXPECT_EQ((*again)->revision, *saved);

    // A file cut in half fails the same way.
    write_bytes(dir.path / "vault.tar.age", cut);
    auto damaged = (*store)->load();
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().kind, base::ErrorKind::damaged);
    EXPECT_EQ(damaged.error().file, "vault.tar.age");
    if (workers == 1) serial_failure = base::error_text(damaged.error());
    EXPECT_EQ(base::error_text(damaged.error()), serial_failure);
  }
}

}  // namespace
}  // namespace quen::vault
