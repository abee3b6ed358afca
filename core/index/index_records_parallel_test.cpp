// A full build of the index (folding and word splitting per record, the
// vocabulary filled shard by shard on the shared work pool, in blocks of
// records) gives the same index at every worker count, down to each word's
// postings, and the same as adding the records one by one.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/work_pool.h"
#include "core/index/index.h"
#include "core/index/index_test_util.h"
#include "core/records/record.h"

namespace quen::index {
namespace {

// Records with titles, other fields and bodies that share words across
// records and sets, repeat words inside one text, and mix scripts, cases
// and marks that fold together.
std::vector<records::Record> sample_records(int count) {
  const char* words[] = {"Garden", "garden", "Ђорђе", "Djordje", "Čačak", "cacak", "zebra", "kuća", "HOUSE",
                         "ruža",   "straße", "strasse", "ﬁle", "résumé", "resume", "2025", "a1b2", "Ω"};
  const std::size_t n = sizeof words / sizeof *words;
  const char* areas[] = {"people", "accounts", "legacy", "infrastructure", "myself"};
  std::vector<records::Record> out;
  for (int i = 0; i < count; ++i) {
    records::Record r;
    char id[48];  // room for any int, so the compiler sees no truncation
    std::snprintf(id, sizeof id, "01HZY00000000000000000%04d", i);
    r.id = id;
    r.area = areas[i % 5];
    r.source = "records/" + r.area + "/" + r.id + ".md";
    r.meta["id"] = r.id;
    r.meta["type"] = i % 7 == 0 ? "infrastructure" : "note";
    r.meta["area"] = r.area;
    if (i % 11 != 3) r.meta["title"] = std::string(words[i % n]) + " " + words[(i * 7) % n] + " " + words[i % n];
    r.meta["tags"] = records::FieldValue::array({words[(i * 3) % n], words[(i * 5) % n]});
    std::string body;
    for (int w = 0; w < i % 23; ++w) body += std::string(words[(i + w * w) % n]) + (w % 4 ? " " : ".\n");
    r.body = body;
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<records::Record> copies(const std::vector<records::Record>& records) {
  std::vector<records::Record> out;
  for (const auto& r : records) out.push_back(records::clone_record(r));
  return out;
}

// Every word's postings, by word; `sorted` for paths that may list them in
// another order.
std::vector<std::pair<std::string, std::vector<std::uint32_t>>> postings_of(const Index& index, bool sorted) {
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> out;
  for (auto it = index.vocabulary().begin(); it != index.vocabulary().end(); ++it) {
    std::vector<std::uint32_t> p = index.vocabulary().postings(it);
    if (sorted) std::sort(p.begin(), p.end());
    out.emplace_back(it->first, std::move(p));
  }
  return out;
}

TEST(IndexRecordsParallel, EveryWorkerCountGivesTheSerialIndex) {
  // Enough records for several blocks at every worker count.
  const std::vector<records::Record> records = sample_records(1500);
  Index serial;
  {
    base::ScopedSharedWorkers one(1);
    serial = index_records(copies(records));
  }
  ASSERT_EQ(serial.entries().size(), records.size());
  for (std::size_t workers : {2u, 3u, 8u}) {
    SCOPED_TRACE(workers);
    base::ScopedSharedWorkers pool(workers);
    Index parallel = index_records(copies(records));
    expect_same_index(parallel, serial);
    EXPECT_EQ(postings_of(parallel, false), postings_of(serial, false));
    std::vector<std::uint32_t> keys_serial, keys_parallel;
    for (const auto& e : serial.entries()) keys_serial.push_back(e.key());
    for (const auto& e : parallel.entries()) keys_parallel.push_back(e.key());
    EXPECT_EQ(keys_parallel, keys_serial);
  }
}

TEST(IndexRecordsParallel, AFullBuildEqualsAddingTheRecordsOneByOne) {
  const std::vector<records::Record> records = sample_records(400);
  base::ScopedSharedWorkers pool(4);
  Index built = index_records(copies(records));
  Index added;
  for (const auto& r : records) reindex_parsed(added, r.source, records::clone_record(r));
  expect_same_index(built, added);
  EXPECT_EQ(postings_of(built, true), postings_of(added, true));
  // The built index changes like any other afterwards.
  const records::Record& first = records.front();
  reindex_parsed(built, first.source, std::nullopt);
  reindex_parsed(added, first.source, std::nullopt);
  expect_same_index(built, added);
  EXPECT_EQ(postings_of(built, true), postings_of(added, true));
}

TEST(IndexRecordsParallel, NoRecordsGiveAnEmptyIndex) {
  for (std::size_t workers : {1u, 8u}) {
    base::ScopedSharedWorkers pool(workers);
    Index empty = index_records({});
    EXPECT_TRUE(empty.entries().empty());
    EXPECT_TRUE(empty.vocabulary().empty());
  }
}

}  // namespace
}  // namespace quen::index
