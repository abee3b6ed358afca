/*
 * Checks on a real temporary folder that an atomic write creates its target, then replaces it
 * despite a stale ".new" file, and that a failure is reported under the display name.
 */
#include "core/codes/atomic_write.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/codes/testing_tools.h"

namespace quen::codes {
namespace {

using base::SecureBytes;
using base::ErrorKind;
using testing::bytes;
using testing::fixed_random;
using testing::key_of;
using testing::kSizes;
using testing::LowWorkFactor;
using testing::range_bytes;
using testing::span_of;
using testing::text_of;
namespace fs = std::filesystem;

TEST(Files, AtomicWriteReplacesTheTargetAndNamesTheDisplayNameOnFailure) {
  testing::TempDir dir;
  fs::path target = dir.path / "vault.tar.age";
  ASSERT_TRUE(write_file_atomically(target, span_of("one"), "vault.tar.age"));
  EXPECT_EQ(testing::read_bytes(target), std::vector<std::uint8_t>({'o', 'n', 'e'}));
  // The stale file is longer than the next content, so a write that reused it without truncating
  // would leave extra bytes after "two".
  testing::write_bytes(dir.path / "vault.tar.age.new", span_of("left over from a crash, longer"));
  ASSERT_TRUE(write_file_atomically(target, span_of("two"), "vault.tar.age"));
  EXPECT_EQ(testing::read_bytes(target), std::vector<std::uint8_t>({'t', 'w', 'o'}));
  EXPECT_FALSE(fs::exists(dir.path / "vault.tar.age.new"));

  // The parent folder was not created, so the write has nowhere to put its file and must bring
  // back an operating system error.
  auto failed = write_file_atomically(dir.path / "missing" / "x", span_of("three"), "x");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::io);
  EXPECT_EQ(failed.error().file, "x");
  EXPECT_TRUE(failed.error().os_error);
}

}  // namespace
}  // namespace quen::codes
