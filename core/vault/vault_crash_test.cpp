// Saves killed at random points: a child process runs one save and is killed
// with SIGKILL after a random delay; the vault file must then load and hold
// either the content before that save or the content it was saving.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include "core/base/error_messages.h"
#include "core/base/sha256.h"
#include "core/testing/fault_file_system.h"
#include "core/vault/folder_store.h"
#include "core/vault/store_test_util.h"

namespace quen::vault {
namespace {

using namespace store_testing;

const codes::CodeKey kKey = test_key(1);

Content load_content(const FolderStore& store, std::string* revision = nullptr) {
  auto loaded = store.load();
  EXPECT_TRUE(loaded) << base::error_text(loaded.error());
  if (!loaded || !loaded->has_value()) return {};
  if (revision) *revision = (*loaded)->revision;
  return content_of((*loaded)->files);
}

TEST(VaultCrash, KilledSavesLeaveTheOldOrTheNewContent) {
  TempDir dir;
  std::mt19937 random(20261221);
  Content current = make_content({&kKey}, 1, 0);
  write_bytes(dir.path / "vault.tar.age", vault_file_of(current, {&kKey}));
  // Every other round runs on a disk that refuses links, where the previous
  // copy is written instead of linked.
  auto faults = std::make_shared<quen::testing::FaultFileSystem>(platform::shared_real_file_system());
  auto opened = FolderStore::open(dir.path, kKey, faults);
  ASSERT_TRUE(opened);
  const FolderStore& store = **opened;

  // Vault sizes from a few files to about 2 MiB; a delay range per size from
  // one save made here.
  const std::size_t file_counts[] = {2, 30, 250, 1000};
  std::size_t kills = 0, finished = 0, old_content = 0, new_content = 0;
  // Rounds go on until enough saves were really cut short at each size.
  const std::size_t kills_per_size = 55;
  const int max_rounds_per_size = 200;
  std::uint32_t seed = 1;
  for (std::size_t files : file_counts) {
    std::string revision;
    ASSERT_EQ(load_content(store, &revision), current);
    Content next = make_content({&kKey}, files, seed++, 331);
    auto start = std::chrono::steady_clock::now();
    auto saved = store.save(items_of(next), revision, false);
    ASSERT_TRUE(saved);
    auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    current = std::move(next);
    // The delay range follows the machine's pace: it shrinks after a save that
    // finished before its kill and grows after each kill, so that most
    // saves are cut while the range still reaches past their end.
    double max_delay_us = std::max<double>(200.0, static_cast<double>(took.count()) * 1.3);

    const std::size_t kills_before = kills;
    for (int round = 0; round < max_rounds_per_size && kills - kills_before < kills_per_size; ++round) {
      SCOPED_TRACE("files " + std::to_string(files) + ", round " + std::to_string(round));
      ASSERT_EQ(load_content(store, &revision), current);
      Content target = make_content({&kKey}, files, seed++, 331);
      const bool replace_previous = round % 3 == 0;
      faults->reset();
      if (round % 2 == 1) {
        faults->refuse_all(quen::testing::FsOp::link, std::make_error_code(std::errc::cross_device_link));
      }
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // The child shares the parent's lock file, so its store is this one.
        auto result = store.save(items_of(target), revision, replace_previous);
        ::_exit(result ? 0 : 1);
      }
      std::uniform_int_distribution<long> delay(0, static_cast<long>(max_delay_us));
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
      ::kill(child, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      if (WIFSIGNALED(status)) {
        ++kills;
        max_delay_us *= 1.03;
      } else {
        max_delay_us = std::max(100.0, max_delay_us * 0.85);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save that ran to its end succeeded";
        ++finished;
      }
      Content after = load_content(store);
      if (after == target) {
        ++new_content;
        current = std::move(target);
      } else {
        ASSERT_EQ(after, current) << "neither the old nor the new content";
        ASSERT_TRUE(WIFSIGNALED(status)) << "a finished save left the old content";
        ++old_content;
      }
      // The previous copy opens too.
      auto bak = read_bytes(dir.path / "vault.tar.age.bak");
      auto plain = store.decrypt(bak, "vault.tar.age.bak");
      ASSERT_TRUE(plain) << base::error_text(plain.error());
    }
  }
  std::cout << "[ killed saves ] kills " << kills << ", saves that finished first " << finished
            << "; afterwards old content " << old_content << ", new content " << new_content << "\n";
  EXPECT_GE(kills, 200u);
}

}  // namespace
}  // namespace quen::vault
