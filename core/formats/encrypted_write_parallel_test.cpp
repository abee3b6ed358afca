// The verified write with its hash taken beside the check: the same hash at
// every worker count, that of the bytes on disk, and none on a mismatch.
#include <gtest/gtest.h>

#include "core/base/error_messages.h"
#include "core/base/sha256.h"
#include "core/base/test_support.h"
#include "core/base/work_pool.h"
#include "core/codes/encryption.h"
#include "core/formats/encrypted_write.h"
#include "core/formats/tar.h"

namespace quen::formats {
namespace {

namespace fs = std::filesystem;

codes::CodeKey key_of(std::uint8_t fill) {
  std::array<std::uint8_t, 32> secret{};
  secret.fill(fill);
  return codes::CodeKey(secret);
}

TEST(WriteEncryptedVerifiedParallel, TheHashIsTheFilesAtEveryWorkerCount) {
  test_support::TempDir dir;
  const codes::CodeKey daily = key_of(1);
  const codes::Recipient recipients[] = {codes::code_recipient(daily)};
  // Several payload chunks, so that the check itself shares out work.
  std::string big(1 << 20, 'x');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  const TarItem items[] = {{"VAULT.md", base::as_bytes("# Vault\n")}, {"files/big.bin", base::as_bytes(big)}};
  const base::SecureBytes plain = *tar_of_entries(items);
  for (std::size_t workers : {1u, 2u, 8u}) {
    SCOPED_TRACE(workers);
    base::ScopedSharedWorkers pool(workers);
    const fs::path beside = dir.path / ("vault-" + std::to_string(workers) + ".new");
    std::string hash;
    auto written = write_encrypted_verified(platform::real_file_system(), beside, recipients, plain, daily,
                                            "vault.tar.age", &hash);
    ASSERT_TRUE(written) << base::error_text(written.error());
    EXPECT_EQ(hash, base::sha256_hex(test_support::read_bytes(beside)));

    // A key that does not open the file: the mismatch, and no hash.
    std::string untouched = "none";
    auto refused = write_encrypted_verified(platform::real_file_system(), beside, recipients, plain, key_of(9),
                                            "vault.tar.age", &untouched);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, base::ErrorKind::read_back_failed);
    EXPECT_EQ(untouched, "none");
  }
}

}  // namespace
}  // namespace quen::formats
