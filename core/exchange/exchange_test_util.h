#pragma once
// Test-only helpers of the exchange tests: a data folder with records, a
// settings file, history copies and pictures, opened as a session would.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/base/error_messages.h"
#include "core/base/test_support.h"
#include "core/open_vault/open_vault_test_util.h"
#include "core/exchange/export.h"

namespace quen::exchange::test {

namespace fs = std::filesystem;
using open_vault::test::DataFolder;
using test_support::run;
using test_support::run_capture;
using test_support::shell_quote;

// Two records ids.
inline constexpr std::string_view kIdA = "01HZZZZZZZZZZZZZZZZZZZZZZA";
inline constexpr std::string_view kIdB = "01HZZZZZZZZZZZZZZZZZZZZZZB";

// Picture bytes that differ per seed and span several age chunks.
inline std::string picture(int seed, std::size_t size = 150000) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(seed) * 7) ^ (i >> 9));
  return bytes;
}

// A data folder whose vault holds two records, one history copy, settings
// and two pictures.
struct FilledVault {
  FilledVault() {
    auto opened = data.open(data.daily);
    EXPECT_TRUE(opened) << base::error_text(opened.error());
    open.emplace(std::move(*opened));
    open_vault::test::add_record(*open, kIdA, "First");
    open_vault::test::add_record(*open, kIdB, "Second");
    open_vault::test::commit(*open, "update", [&](vault::Transaction& tx) {
      if (auto st = vault::stage_write(tx, "history/" + std::string(kIdA) + "/2026-01-31T12-00-00Z.md",
                                       base::secure_copy(open_vault::test::record_text(kIdA, "Zeroth"))); !st)
        return st;
      return vault::stage_write(tx, "app/settings.json", base::secure_copy(R"({"level":"guided"})"));
    });
    open_vault::test::add_attachment(*open, kIdA, picture(1));
    open_vault::test::add_attachment(*open, kIdB, picture(2, 5000));
  }
  index::MutableBorrowedVault parts() { return open->borrow(); }

  DataFolder data;
  std::optional<open_vault::OpenVault> open;
};

}  // namespace quen::exchange::test
