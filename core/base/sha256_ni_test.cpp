/*
 * Checks the CPU-extension digest against known values for the empty input and "abc", then against
 * the incremental Sha256 class, which hashes through libcrypto and so shares no code with it. The
 * test is skipped when the first call returns none; the later calls dereference their result on
 * the strength of that check.
 */
#include "core/base/sha256_ni.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <random>

#include "core/base/secure_bytes.h"
#include <vector>

namespace quen::base {
namespace {

Digest portable(std::span<const std::uint8_t> bytes) {
  Sha256 h;
  h.update(bytes);
  return h.finish();
}

TEST(Sha256CpuExtensions, AgreesWithThePortableCodeAtEveryTailLength) {
  auto first = detail::sha256_with_cpu_extensions({});
  if (!first) GTEST_SKIP() << "no SHA extensions on this processor";
  EXPECT_EQ(to_hex(*first), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::string_view abc = "abc";
  EXPECT_EQ(to_hex(*detail::sha256_with_cpu_extensions(as_bytes(abc))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The fixed seed gives the same data on every run.
  std::mt19937 random(3);
  std::vector<std::uint8_t> data(70000);
  for (auto& b : data) b = static_cast<std::uint8_t>(random());
  // Every length up to three blocks and beyond, then some large ones.
  std::vector<std::size_t> lengths;
  // 0 to 200 crosses the padding's step to an extra block at 55 to 56, 119 to 120 and 183 to 184
  // bytes.
  for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  for (std::size_t n : {511u, 512u, 513u, 4095u, 65536u, 69999u, 70000u}) lengths.push_back(n);
  for (std::size_t n : lengths) {
    std::span<const std::uint8_t> part(data.data(), n);
    EXPECT_EQ(*detail::sha256_with_cpu_extensions(part), portable(part)) << n;
  }
  // The public entry point gives the same.
  EXPECT_EQ(sha256(std::span<const std::uint8_t>(data)), portable(data));
}

}  // namespace
}  // namespace quen::base
