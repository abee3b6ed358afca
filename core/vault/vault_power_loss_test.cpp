// Power cuts at every file-system call of save and use_previous_copy, and at
// random points over many saves, on the power-loss file system: after the
// power comes back, the folder holds the old or the new vault, never neither,
// and the previous copy still opens.
#include <gtest/gtest.h>

#include <iostream>
#include <random>

#include "core/base/sha256.h"
#include "core/vault/folder_store.h"
#include "core/testing/power_loss_file_system.h"
#include "core/vault/store_test_util.h"

namespace quen::vault {
using quen::testing::PowerLossFileSystem;
}  // namespace quen::vault

namespace quen::vault {
namespace {

using namespace store_testing;

const codes::CodeKey kKey = test_key(1);

// Tally of one test's runs. Each run adds one to cuts and then one to either of the others unless
// an assertion stops it, so the two sum to cuts. The numbers are printed, not checked.
struct Outcomes {
  std::size_t cuts = 0, old_content = 0, new_content = 0;
};

class PowerLoss : public ::testing::Test {
 protected:
  TempDir dir;  // a real folder for the lock file; the vault lives in `disk`
  // Null until fresh_disk runs, so a test calls that before store(), loaded() or bak_opens().
  // Stores share it, so the files outlive a store.
  std::shared_ptr<PowerLossFileSystem> disk;
  Path vault() const { return dir.path / "vault.tar.age"; }
  Path bak() const { return dir.path / "vault.tar.age.bak"; }

  bool links = true;  // false: the disk refuses links, as FAT and exFAT do
  // Swaps in a new disk, which drops the files, the call count and the planned cut of the last
  // run. It reads links, so a test sets that flag first.
  void fresh_disk(std::uint32_t seed) {
    disk = std::make_shared<PowerLossFileSystem>(seed);
    disk->add_folder(dir.path);
    if (!links) disk->refuse_links(std::make_error_code(std::errc::operation_not_permitted));
  }
  // Opens a new store over the current disk. In store()->save(...) it is a temporary destroyed at
  // the end of the statement, so the next call begins like a restarted program.
  std::unique_ptr<FolderStore> store() {
    auto s = FolderStore::open(dir.path, kKey, disk);
    EXPECT_TRUE(s);
    return s ? std::move(*s) : nullptr;
  }
  // The content of the vault file now, or none when it does not load.
  std::optional<Content> loaded() {
    auto got = store()->load();
    if (!got || !got->has_value()) return std::nullopt;
    return content_of((*got)->files);
  }
  // Checks that the copy decrypts, not which content it holds, since a cut may come before or
  // after its replacement. A missing file counts as a failure.
  bool bak_opens() {
    auto bytes = disk->peek(bak());
    if (!bytes) return false;
    return static_cast<bool>(store()->decrypt(*bytes, "vault.tar.age.bak"));
  }
};

TEST_F(PowerLoss, AtEveryCallOfSave) {
  const Content old_content = make_content({&kKey}, 6, 1);
  // Differs from both other contents, so a previous copy that ended up as the vault file would
  // fail the comparison below instead of passing as the old content.
  const Content earlier = make_content({&kKey}, 2, 2);
  const Content new_content = make_content({&kKey}, 9, 3);
  // Kept in one variable because save gets the SHA-256 of these bytes as its base revision and
  // refuses when the file on disk has another.
  const auto old_bytes = vault_file_of(old_content, {&kKey});
  auto setup = [&](std::uint32_t seed) {
    fresh_disk(seed);
    disk->put_durable(vault(), old_bytes);
    disk->put_durable(bak(), vault_file_of(earlier, {&kKey}));
  };
  Outcomes outcomes;
  for (bool with_links : {true, false})
  for (bool replace_previous : {false, true}) {
    links = with_links;
    // A first run without a cut measures how many calls a save makes, which bounds the loop over
    // cut points.
    setup(1);
    ASSERT_TRUE(store()->save(items_of(new_content), base::sha256_hex(old_bytes), replace_previous));
    const std::size_t calls = disk->calls_made();
    // Keeping the previous copy links it; without links it is written after
    // the refused link.
    ASSERT_EQ(calls, with_links || replace_previous ? 7u : 8u);
    // The bound is inclusive: with 7 calls, cuts 0 to 6 interrupt the save and cut 7 lets it
    // finish, so power lost just after a completed save is covered too.
    for (std::size_t cut = 0; cut <= calls; ++cut) {
      // How many folder changes were still pending at this cut decides how
      // many orders of keeping them there are.
      setup(static_cast<std::uint32_t>(cut + 1));
      disk->cut_power_at(cut);
      (void)store()->save(items_of(new_content), base::sha256_hex(old_bytes), replace_previous);
      // This run only finds the number of pending changes. With 2 pending, the loop below replays
      // the same cut three times, keeping 0, 1 and 2 of them.
      const std::size_t pending = disk->pending_folder_changes();
      for (std::size_t keep = 0; keep <= pending; ++keep) {
        SCOPED_TRACE("cut at call " + std::to_string(cut) + ", folder changes kept " + std::to_string(keep) +
                     (replace_previous ? ", replacing the previous copy" : "") +
                     (with_links ? "" : ", no links"));
        // Restoring power settles the disk's state, so each keep value needs a new disk, with the
        // seed and cut of the counting run so that it stops at the same place.
        setup(static_cast<std::uint32_t>(cut + 1));
        disk->cut_power_at(cut);
        auto saved = store()->save(items_of(new_content), base::sha256_hex(old_bytes), replace_previous);
        EXPECT_EQ(static_cast<bool>(saved), cut == calls) << "the save succeeds only when no cut came";
        disk->restore_power(keep);
        ++outcomes.cuts;
        auto now = loaded();
        ASSERT_TRUE(now) << "the vault file does not load";
        if (*now == new_content) {
          ++outcomes.new_content;
        } else {
          ASSERT_EQ(*now, old_content) << "neither the old nor the new content";
          ++outcomes.old_content;
        }
        EXPECT_TRUE(bak_opens());
        if (cut == calls) {
          EXPECT_EQ(*now, new_content) << "a finished save is durable";
        }
      }
    }
  }
  std::cout << "[ power cuts in save ] cut points " << outcomes.cuts << "; old content " << outcomes.old_content
            << ", new content " << outcomes.new_content << "\n";
}

TEST_F(PowerLoss, AtEveryCallOfUsePreviousCopy) {
  const Content bak_content = make_content({&kKey}, 4, 5);
  const auto bak_bytes = vault_file_of(bak_content, {&kKey});
  const auto broken = bytes_of("an unreadable vault file");
  auto setup = [&](std::uint32_t seed) {
    fresh_disk(seed);
    disk->put_durable(vault(), broken);
    disk->put_durable(bak(), bak_bytes);
    // Takes the first damaged name, so the unreadable vault file has to go to damaged-2 and must
    // leave this older one untouched.
    disk->put_durable(dir.path / "vault.tar.age.damaged-1", bytes_of("older"));
  };
  setup(1);
  ASSERT_TRUE(store()->use_previous_copy());
  const std::size_t calls = disk->calls_made();
  ASSERT_EQ(calls, 9u);
  Outcomes outcomes;
  for (std::size_t cut = 0; cut <= calls; ++cut) {
    setup(static_cast<std::uint32_t>(cut + 1));
    disk->cut_power_at(cut);
    (void)store()->use_previous_copy();
    const std::size_t pending = disk->pending_folder_changes();
    for (std::size_t keep = 0; keep <= pending; ++keep) {
      SCOPED_TRACE("cut at call " + std::to_string(cut) + ", folder changes kept " + std::to_string(keep));
      setup(static_cast<std::uint32_t>(cut + 1));
      disk->cut_power_at(cut);
      (void)store()->use_previous_copy();
      disk->restore_power(keep);
      ++outcomes.cuts;
      // Compares raw bytes, because the old vault file is unreadable here and loaded() would give
      // none for it.
      auto vault_bytes = disk->peek(vault());
      ASSERT_TRUE(vault_bytes);
      if (*vault_bytes == bak_bytes) {
        ++outcomes.new_content;
        EXPECT_EQ(loaded(), bak_content);
        // The unreadable file was set aside before it was replaced.
        EXPECT_EQ(disk->peek(dir.path / "vault.tar.age.damaged-2"), broken);
      } else {
        ASSERT_EQ(*vault_bytes, broken) << "neither the old nor the new vault file";
        ++outcomes.old_content;
      }
      EXPECT_EQ(disk->peek(dir.path / "vault.tar.age.damaged-1"), bytes_of("older"));
      // Holds in both outcomes: the previous copy has to stay under its own name even once its
      // bytes are in the vault file's place.
      EXPECT_TRUE(bak_opens());
    }
  }
  std::cout << "[ power cuts in use_previous_copy ] cut points " << outcomes.cuts << "; old file "
            << outcomes.old_content << ", previous copy in place " << outcomes.new_content << "\n";
}

TEST_F(PowerLoss, AtRandomPointsOverManySaves) {
  // A fixed seed makes the same trials come up on each run, so a failing trial number can be
  // reproduced.
  std::mt19937 random(77);
  Outcomes outcomes;
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    links = trial % 3 != 0;  // every third trial on a disk without links
    fresh_disk(static_cast<std::uint32_t>(trial + 1));
    Content current = make_content({&kKey}, 3, 1000);
    disk->put_durable(vault(), vault_file_of(current, {&kKey}));
    // The previous copy starts out readable, so bak_opens() can be expected even when the cut
    // comes before the first save has touched it.
    disk->put_durable(bak(), vault_file_of(current, {&kKey}));
    const int saves = 12;
    // Draws from 0 to 84, seven calls for each of twelve saves. If the cut lies past the last call
    // made, all the saves finish and cut_target stays empty.
    disk->cut_power_at(std::uniform_int_distribution<std::size_t>(0, saves * 7)(random));
    Content cut_target;
    {
      // Unlike in the tests above, one store serves all the saves. The block ends it before
      // loaded() opens another on the same folder.
      auto s = store();
      std::string revision = base::sha256_hex(*disk->peek(vault()));
      for (int n = 0; n < saves; ++n) {
        Content next = make_content({&kKey}, 1 + (trial + n) % 40, static_cast<std::uint32_t>(trial * 100 + n), 53);
        auto saved = s->save(items_of(next), revision, (trial + n) % 4 == 0);
        // A failed save may still have reached the disk, so its content is kept as a second
        // acceptable result. The later saves are skipped, and current stays at the last save that
        // reported success.
        if (!saved) {
          cut_target = std::move(next);
          break;
        }
        revision = *saved;
        current = std::move(next);
      }
    }
    const std::size_t pending = disk->pending_folder_changes();
    disk->restore_power(std::uniform_int_distribution<std::size_t>(0, pending)(random));
    ++outcomes.cuts;
    auto now = loaded();
    ASSERT_TRUE(now) << "the vault file does not load";
    if (!cut_target.empty() && *now == cut_target) {
      ++outcomes.new_content;
    } else {
      ASSERT_EQ(*now, current) << "neither the last saved nor the interrupted content";
      ++outcomes.old_content;
    }
    EXPECT_TRUE(bak_opens());
  }
  std::cout << "[ power cuts over many saves ] cut points " << outcomes.cuts << "; last saved content "
            << outcomes.old_content << ", interrupted save's content " << outcomes.new_content << "\n";
}

}  // namespace
}  // namespace quen::vault
