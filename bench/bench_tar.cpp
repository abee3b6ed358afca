// Writing and reading the vault's tar: a 50 MiB vault of 10,000 files.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/byte_reader.h"
#include "core/formats/tar.h"
#include "core/formats/unpack.h"

namespace {

struct Vault {
  std::vector<std::string> paths;
  std::vector<std::string> contents;
  std::vector<quen::formats::TarItem> items;
  std::size_t bytes = 0;
};

const Vault& vault() {
  static const Vault v = [] {
    Vault v;
    constexpr std::size_t kFiles = 10000, kTotal = 50u << 20;
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < kFiles; ++i) {
      // Unsigned arithmetic wraps modulo 2^32, so the fixed seed yields the same sizes in every
      // run.
      seed = seed * 1664525u + 1013904223u;
      // kTotal / kFiles is 5,242, so sizes run from 2,621 to 7,862 bytes; the first file has 2,621
      // + 3,596 = 6,217.
      std::size_t size = (kTotal / kFiles) / 2 + seed % (kTotal / kFiles);  // 2.5 to 7.5 KiB
      // Adding 10000000 keeps the number at eight digits, so each name has 26 characters before
      // ".md".
      v.paths.push_back("records/area" + std::to_string(i % 17) + "/01ARZ3NDEKTSV4RRFF" + std::to_string(10000000 + i) +
                        ".md");
      v.contents.emplace_back(size, static_cast<char>('a' + i % 26));
      v.bytes += size;
    }
    // Items are made in a second loop, once paths and contents have stopped growing, so no
    // reallocation can move the strings they are made from.
    for (std::size_t i = 0; i < kFiles; ++i)
      v.items.push_back({v.paths[i], quen::base::as_bytes(v.contents[i])});
    return v;
  }();
  return v;
}

void BM_WriteVaultTar(benchmark::State& state) {
  const Vault& v = vault();
  for (auto _ : state) {
    auto tar = quen::formats::tar_of_entries(v.items);
    benchmark::DoNotOptimize(tar->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * v.bytes));
}
BENCHMARK(BM_WriteVaultTar)->Unit(benchmark::kMillisecond);

void BM_UnpackVaultTar(benchmark::State& state) {
  const Vault& v = vault();
  // Built once outside the loop, so only unpacking is timed.
  auto tar = quen::formats::tar_of_entries(v.items);
  for (auto _ : state) {
    quen::base::MemoryReader in(*tar);
    auto files = quen::formats::unpack_archive(in, "vault.tar.age");
    benchmark::DoNotOptimize(files->data());
  }
  // Counts file contents without tar headers or padding, as the writing benchmark does, so the two
  // rates compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * v.bytes));
}
BENCHMARK(BM_UnpackVaultTar)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
