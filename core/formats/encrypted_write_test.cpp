/*
 * Checks the verified write on a real temporary folder, with faults and altered reads put between
 * it and the disk, and the comparison on its own. The samples are built from fixed keys and a
 * fixed pattern, large enough to need several chunks. Each failure must come back with its own
 * kind of error and the caller's file label.
 */
#include "core/formats/encrypted_write.h"

#include <gtest/gtest.h>

#include "core/base/byte_reader.h"
#include "core/base/error_messages.h"
#include "core/base/test_support.h"
#include "core/codes/encryption.h"
#include "core/formats/tar.h"
#include "core/testing/fault_file_system.h"

namespace quen::formats {
namespace {

namespace fs = std::filesystem;
using quen::testing::FaultFileSystem;
using quen::testing::FsOp;

// Equal fills give equal keys and different fills different ones, so a stranger's key is simply
// another number.
codes::CodeKey key_of(std::uint8_t fill) {
  std::array<std::uint8_t, 32> secret{};
  secret.fill(fill);
  return codes::CodeKey(secret);
}

base::SecureBytes sample_tar() {
  std::string big(200000, 'x');
  // The pattern repeats every 251 bytes, which does not divide the 64 KiB chunk: byte 65536 has
  // the value 22, not 0. A chunk compared at the wrong offset would therefore differ.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  const TarItem items[] = {{"VAULT.md", base::as_bytes("# Vault\n")}, {"files/big.bin", base::as_bytes(big)}};
  return *tar_of_entries(items);
}

// A disk that hands back other bytes than were written.
class FlippingReads final : public quen::testing::ForwardingFileSystem {
 public:
  platform::IoResult<std::vector<std::uint8_t>> read(const platform::Path& path) override {
    auto bytes = ForwardingFileSystem::read(path);
    // The length stays the same, so only the content can give the change away. The empty test
    // keeps size() - 1 from wrapping.
    if (bytes && !bytes->empty()) (*bytes)[bytes->size() - 1] ^= 0x01;
    return bytes;
  }
};

TEST(WriteEncryptedVerified, WritesWhatDecryptsToThePlainTar) {
  test_support::TempDir dir;
  const codes::CodeKey daily = key_of(1), paper = key_of(2);
  const codes::Recipient recipients[] = {codes::code_recipient(daily), codes::code_recipient(paper)};
  const base::SecureBytes plain = sample_tar();
  const fs::path beside = dir.path / "vault.tar.age.new";
  auto written = write_encrypted_verified(platform::real_file_system(), beside, recipients, plain, daily, "vault.tar.age");
  ASSERT_TRUE(written) << base::error_text(written.error());
  EXPECT_EQ(*written, test_support::read_bytes(beside)) << "the bytes read back are the file's";
  // The write itself checked with the daily key alone; this shows that the second recipient can
  // open the file too.
  for (const codes::CodeKey* key : {&daily, &paper}) {
    EXPECT_TRUE(check_decrypts_to(*key, *written, plain, "vault.tar.age"));
  }
  EXPECT_EQ(fs::status(beside).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(WriteEncryptedVerified, EveryFailureIsTold) {
  const codes::CodeKey daily = key_of(1), stranger = key_of(9);
  const codes::Recipient recipients[] = {codes::code_recipient(daily)};
  const base::SecureBytes plain = sample_tar();
  struct Case {
    const char* what;
    std::optional<FsOp> fail;
    bool flip;
    const codes::CodeKey* key;
    base::ErrorKind kind;
  };
  // The first two cases fail a call and expect io; the last two let the calls succeed and expect
  // the mismatch.
  const Case cases[] = {
      {"the write fails", FsOp::write, false, &daily, base::ErrorKind::io},
      {"the read back fails", FsOp::read, false, &daily, base::ErrorKind::io},
      {"the disk gives other bytes", std::nullopt, true, &daily, base::ErrorKind::read_back_failed},
      {"the key does not open it", std::nullopt, false, &stranger, base::ErrorKind::read_back_failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dir;
    FlippingReads flipping;
    // The empty owner makes a shared_ptr that does not delete its target, as flipping lives on the
    // stack. It is declared before faults and so outlives it.
    FaultFileSystem faults(c.flip ? std::shared_ptr<platform::FileSystem>(std::shared_ptr<platform::FileSystem>(),
                                                                           &flipping)
                                  : platform::shared_real_file_system());
    if (c.fail) faults.fail_call(*c.fail, 1, std::make_error_code(std::errc::io_error));
    auto written = write_encrypted_verified(faults, dir.path / "f.new", recipients, plain, *c.key, "f");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, c.kind);
    // The error carries the label "f", not the path "f.new" that was written.
    EXPECT_EQ(written.error().file, "f");
  }
}

TEST(CheckDecryptsTo, OnlyTheExactPlainBytesPass) {
  const codes::CodeKey key = key_of(3);
  const codes::Recipient recipients[] = {codes::code_recipient(key)};
  const base::SecureBytes plain = sample_tar();
  std::vector<std::uint8_t> ciphertext;
  ASSERT_TRUE(codes::encrypt_to_recipients(recipients, plain, ciphertext));
  EXPECT_TRUE(check_decrypts_to(key, ciphertext, plain, "f"));
  // The three wrong plains end in different branches: the shorter one leaves too little room for
  // the last chunk, the longer one matches throughout but has a byte left at the end, and the
  // altered one fails the byte comparison.
  std::vector<std::uint8_t> shorter(plain.begin(), plain.end() - 1);
  std::vector<std::uint8_t> longer(plain.begin(), plain.end());
  longer.push_back(0);
  std::vector<std::uint8_t> other(plain.begin(), plain.end());
  other[other.size() / 2] ^= 1;
  for (const auto* wrong : {&shorter, &longer, &other}) {
    auto checked = check_decrypts_to(key, ciphertext, *wrong, "f");
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind, base::ErrorKind::read_back_failed);
  }
}

}  // namespace
}  // namespace quen::formats
