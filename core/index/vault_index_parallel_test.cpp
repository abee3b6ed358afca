// A vault's records parsed and checked on the shared work pool give the
// index of the serial path (one worker), entry for entry.
#include <string>

#include <gtest/gtest.h>

#include "core/base/secure_bytes.h"
#include "core/base/work_pool.h"
#include "core/index/index.h"
#include "core/index/index_test_util.h"
#include "core/records/render.h"
#include "core/records/schema.h"
#include "core/vault/file_map.h"

namespace quen::index {
namespace {

using records::FieldValue;

TEST(RebuildIndexParallel, TheIndexIsTheSerialOneAtEveryWorkerCount) {
  const records::SchemaSet schemas = records::build_schema_set();
  const char* areas[] = {"people", "accounts", "legacy", "infrastructure", "myself"};
  const char* words[] = {"garden", "Ђорђе", "Čačak", "zebra", "kuća", "house", "ruža", "2025-03-14"};
  vault::FileMap files;
  for (int i = 0; i < 700; ++i) {
    char id[32];
    // Zero padding keeps the ids at one width, so path order within an area is the order of i.
    std::snprintf(id, sizeof id, "01HZY00000000000000000%04d", i);
    std::string area = areas[i % 5];
    std::string path = "records/" + area + "/" + id + ".md";
    std::string text;
    // Of the 700 files, 19 have i % 37 == 5 and 17 others have i % 41 == 7. Both kinds must still
    // get an entry: losing either would leave at most 683, under the bound asserted below.
    if (i % 37 == 5) {
      text = "no front matter at all: " + std::string(words[i % 8]);  // indexed with its problems
    } else if (i % 41 == 7) {
      text = "---\ntitle: [unclosed\n---\nbody";  // broken YAML
    } else {
      FieldValue meta = FieldValue::object();
      meta["schema_version"] = 1;
      meta["id"] = id;
      meta["type"] = "note";
      meta["area"] = area;
      meta["title"] = std::string(words[i % 8]) + " " + std::to_string(i % 13);
      meta["created"] = "2025-01-02";
      std::string body;
      for (int w = 0; w < i % 17; ++w) body += std::string(words[(i + w) % 8]) + " ";
      text = records::render_record(schemas, meta, body);
    }
    files.put(*vault::vault_path(path), base::secure_copy(text));
    if (i % 50 == 0) files.put(*vault::vault_path("records/" + area + "/notes-" + std::to_string(i) + ".txt"),
                               base::secure_copy("not a record"));
  }
  Index serial;
  {
    // rebuild_index takes the shared pool when it is called, so the worker count is set first; the
    // inner block ends before the loop sets other counts.
    base::ScopedSharedWorkers one(1);
    serial = rebuild_index(files, schemas);
  }
  ASSERT_GT(serial.entries().size(), 690u);
  // With 700 paths, two workers make tasks of 43 paths (700 / 16) and eight make tasks of 10 (700
  // / 64), so the slots are filled in different groupings.
  for (std::size_t workers : {2u, 8u}) {
    base::ScopedSharedWorkers pool(workers);
    Index parallel = rebuild_index(files, schemas);
    expect_same_index(parallel, serial);
  }
}

}  // namespace
}  // namespace quen::index
