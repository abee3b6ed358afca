/*
 * Fills file maps with rendered notes and stray files, indexes them, and checks both the full
 * rebuild and the refresh of single paths. A fresh rebuild is the yardstick for the refresh: after
 * a change, the updated index must equal one built anew from the same files. A refresh reads the
 * file map as it stands at the call, so the tests change the map first and pass the changed paths
 * afterwards. The last test does the same through real transactions, one of them made to fail.
 */
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/secure_bytes.h"
#include "core/index/index.h"
#include "core/index/index_test_util.h"
#include "core/index/search.h"
#include "core/records/render.h"
#include "core/records/schema.h"
#include "core/index/refresh.h"
#include "core/vault/file_map.h"
#include "core/vault/transaction.h"
#include "core/vault/vault_test_util.h"

namespace quen::index {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using records::FieldValue;

// The set is built on the first call and then shared by the tests in this file, which get it by
// const reference.
const records::SchemaSet& schemas() {
  static const records::SchemaSet s = records::build_schema_set();
  return s;
}

// The path must be one that vault_path accepts, because its result is dereferenced unchecked. A
// put to a path already in the map replaces that file.
void put(vault::FileMap& files, const std::string& path, std::string_view text) {
  files.put(*vault::vault_path(path), base::secure_copy(text));
}

std::string note(const std::string& id, const std::string& area, const std::string& title, const std::string& body) {
  FieldValue meta = FieldValue::object();
  meta["schema_version"] = 1;
  meta["id"] = id;
  meta["type"] = "note";
  meta["area"] = area;
  meta["title"] = title;
  meta["created"] = "2025-01-02";
  return records::render_record(schemas(), meta, body);
}

// kId1 sorts before kId2, but the tests put kId2 under legacy and kId1 under people, so path order
// and id order differ.
constexpr const char* kId1 = "01HZY0000000000000000000A1";
constexpr const char* kId2 = "01HZY0000000000000000000B2";

TEST(RebuildIndex, OnlyRecordFilesAreIndexed) {
  vault::FileMap files;
  put(files, std::string("records/people/") + kId1 + ".md", note(kId1, "people", "Ana", "garden"));
  put(files, std::string("history/") + kId1 + "/20250101T000000Z.md", note(kId1, "people", "Old", "zebra"));
  put(files, "app/settings.json", "{\"level\": \"simple\"}");
  put(files, "records/people/notes.txt", "zebra");
  put(files, "records/people/deep/x.md", "zebra");
  put(files, std::string("records/legacy/") + kId2 + ".md", "no front matter at all: zebra");
  Index index = rebuild_index(files, schemas());
  ASSERT_EQ(index.entries().size(), 2u);
  // Entries come in path order: legacy before people.
  EXPECT_EQ(index.entries()[0].record.source, std::string("records/legacy/") + kId2 + ".md");
  EXPECT_FALSE(index.entries()[0].record.problems.empty());  // indexed all the same
  EXPECT_TRUE(index.entries()[0].body_words.contains("zebra"));
  EXPECT_EQ(index.vocabulary().count("zebra"), 1u);
  EXPECT_EQ(index.entries()[1].title_or_id(), "Ana");
  // The history copy is the only text with "Old", so this shows that it was not read; "zebra"
  // could not, as the legacy record has it too.
  EXPECT_EQ(index.vocabulary().count("old"), 0u);

  vault::FileMap none;
  EXPECT_THAT(rebuild_index(none, schemas()).entries(), IsEmpty());
}

// The index reads each body from the file map's bytes (an opened vault
// holds its record texts once), and a body stays as it was read while the
// map replaces or drops the file, until the entry is re-read.
TEST(RebuildIndex, BodiesAreTheFileMapsBytesAndOutliveTheirReplacement) {
  vault::FileMap files;
  const std::string path = std::string("records/people/") + kId1 + ".md";
  const std::string broken = std::string("records/legacy/") + kId2 + ".md";
  put(files, path, note(kId1, "people", "Ana", "garden gate\n"));
  put(files, broken, "no front matter at all: zebra");
  Index index = rebuild_index(files, schemas());
  ASSERT_EQ(index.entries().size(), 2u);
  // A body that had been copied out would lie outside these bounds. The check has to come before
  // the map changes, since find returns the bytes now stored at the path. For the broken record
  // the body is the whole file, so both ends may touch the bounds.
  for (const IndexEntry& entry : index.entries()) {
    const base::SecureBytes* bytes = files.find(entry.record.source);
    ASSERT_NE(bytes, nullptr);
    const auto* first = reinterpret_cast<const char*>(bytes->data());
    EXPECT_GE(entry.record.body.data(), first) << entry.record.source;
    EXPECT_LE(entry.record.body.data() + entry.record.body.size(), first + bytes->size()) << entry.record.source;
  }
  put(files, path, note(kId1, "people", "Ana", "other words\n"));
  files.remove(broken);
  const IndexEntry* ana = find_record(index, kId1);
  ASSERT_NE(ana, nullptr);
  // The leading newline is part of the rendered file, between the front matter and the text given
  // to note().
  EXPECT_EQ(ana->record.body, "\ngarden gate\n");
  EXPECT_EQ(find_record(index, kId2)->record.body, "no front matter at all: zebra");
  reindex_record(index, files, schemas(), path);
  // The file is gone from the map, so read_record yields nullopt and the refresh drops the entry.
  reindex_record(index, files, schemas(), broken);
  ASSERT_EQ(index.entries().size(), 1u);
  EXPECT_EQ(find_record(index, kId1)->record.body, "\nother words\n");
}

TEST(ReindexRecord, OtherPathsLeaveTheIndexAlone) {
  vault::FileMap files;
  put(files, std::string("records/people/") + kId1 + ".md", note(kId1, "people", "Ana", "garden"));
  Index index = rebuild_index(files, schemas());
  put(files, "app/settings.json", "{\"level\": \"simple\"}");
  put(files, std::string("history/") + kId1 + "/20250101T000000Z.md", note(kId1, "people", "Old", "zebra"));
  // The first two files exist in the map, so they must be turned down for their paths; the third
  // has no file and no entry to drop.
  for (const char* path : {"app/settings.json", "history/01HZY0000000000000000000A1/20250101T000000Z.md",
                           "records/people/missing.md"}) {
    reindex_record(index, files, schemas(), path);
    expect_same_index(index, rebuild_index(files, schemas()));
  }
}

// Random changes on a file map, each followed by the refresh of its changed
// paths (as a committed transaction reports them): the index must equal a
// fresh rebuild after every step.
TEST(ReindexRecord, RefreshAfterEveryKindOfChangeEqualsRebuild) {
  const std::vector<std::string> areas = {"people", "accounts", "legacy", "documents"};
  // With so few words, records often share one, so a refresh must keep a word that another record
  // still uses and drop it with its last user.
  const std::vector<std::string> lexicon = {"Garden", "vrt", "Ђорђе", "Čačak", "zebra", "house", "kuća",
                                            "Straße", "ana", "Ана", "ruža", "2025", "e-mail", "½"};
  // The fixed seed makes a failing run repeat with the same changes.
  std::mt19937 rng(99);
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  auto text = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += pick(lexicon) + " ";
    return s;
  };
  for (int run = 0; run < 6; ++run) {
    vault::FileMap files;
    // Mirrors the record files in the map, so that later steps can pick an existing one to change.
    std::map<std::string, std::pair<std::string, std::string>> live;  // id -> (area, title)
    Index index = rebuild_index(files, schemas());
    int next = 0;
    for (int step = 0; step < 40; ++step) {
      std::vector<vault::VaultPath> changed;
      auto path_of = [](const std::string& area, const std::string& id) { return "records/" + area + "/" + id + ".md"; };
      // Keeps three things in step: the file, the list of changed paths and the live map. The body
      // has zero to five words, so empty bodies occur.
      auto write = [&](const std::string& id, const std::string& area, const std::string& title) {
        put(files, path_of(area, id), note(id, area, title, text(static_cast<int>(rng() % 6))));
        changed.push_back(*vault::vault_path(path_of(area, id)));
        live[id] = {area, title};
      };
      // With no live record the step must create one, as the draw below takes a remainder by
      // live.size(). The first step of each run is therefore a creation.
      int kind = live.empty() ? 0 : static_cast<int>(rng() % 5);
      if (kind == 0) {
        // The counter only grows within a run, so the id of a deleted record is not used again;
        // 100000 plus at most 39 stays six digits wide.
        write("01HZY000000000000000" + std::to_string(100000 + next++), pick(areas), text(2));
      } else {
        auto it = std::next(live.begin(), static_cast<long>(rng() % live.size()));
        // The id, area and title are copies, because write overwrites the live entry and a
        // deletion erases it.
        std::string id = it->first;
        auto [area, title] = it->second;
        if (kind == 1) {
          write(id, area, title);  // update
        } else if (kind == 2) {    // move: the old file goes, the new one comes, both reported
          std::string to = pick(areas);
          // The same area would be no move, and its path would be reported twice. Nothing has
          // changed yet, so the step is simply skipped.
          if (to == area) continue;
          files.remove(path_of(area, id));
          changed.push_back(*vault::vault_path(path_of(area, id)));
          write(id, to, title);
        } else if (kind == 3) {
          write(id, area, text(1));  // title change
        } else {
          files.remove(path_of(area, id));
          changed.push_back(*vault::vault_path(path_of(area, id)));
          live.erase(id);
        }
      }
      // Each refresh thus also gets a path that is not a record and must have no effect.
      put(files, "audit/log.jsonl", "{}\n");
      changed.push_back(*vault::vault_path("audit/log.jsonl"));
      // Sorting decides which half of a move is refreshed first. From people to accounts the new
      // path comes before the old one, so the new file is read while the old entry is still
      // indexed; from accounts to people the old entry goes first.
      std::sort(changed.begin(), changed.end());
      reindex_paths(index, files, schemas(), changed);
      expect_same_index(index, rebuild_index(files, schemas()));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Through real commits: each outcome's changed paths keep the index equal to
// a rebuild; a failed commit leaves it as it was.
TEST(ReindexCommitted, FollowsEveryCommitAndNoFailedOne) {
  vault::test::TestVault v;
  Index index = rebuild_index(&v.loaded, schemas());
  // A text means a write and nullopt a removal; the first staging error fails the whole
  // transaction. transact runs before reindex_committed is entered, so the refresh sees the loaded
  // state that the commit left.
  auto commit = [&](std::vector<std::pair<std::string, std::optional<std::string>>> changes) {
    return reindex_committed(
        vault::transact(*v.store, &v.loaded,
                        [&](vault::Transaction& tx) -> base::Result<vault::Nothing> {
                          for (auto& [path, text] : changes) {
                            auto st = text ? vault::stage_write(tx, path, base::secure_copy(*text))
                                           : vault::stage_removal(tx, path);
                            if (!st) return base::fail(st.error());
                          }
                          return vault::Nothing{};
                        }),
        index, &v.loaded, schemas());
  };
  const std::string a = std::string("records/people/") + kId1 + ".md";
  // The same id as in the first path, so that removing one and writing the other is a move.
  const std::string b = std::string("records/legacy/") + kId1 + ".md";
  ASSERT_TRUE(commit({{a, note(kId1, "people", "Ana", "garden zebra")}}));
  expect_same_index(index, rebuild_index(&v.loaded, schemas()));
  EXPECT_EQ(index.vocabulary().count("zebra"), 1u);
  ASSERT_TRUE(commit({{a, std::nullopt}, {b, note(kId1, "legacy", "Ana B", "garden")}}));  // a move
  expect_same_index(index, rebuild_index(&v.loaded, schemas()));
  // The moved note no longer has the word and no other record does, so it must leave the
  // vocabulary.
  EXPECT_EQ(index.vocabulary().count("zebra"), 0u);
  ASSERT_EQ(index.entries().size(), 1u);
  EXPECT_EQ(index.entries()[0].record.source, b);

  // Reset first, so that the failing rename is the first one of the next commit.
  v.fs->reset();
  v.fs->fail_call(vault::FsOp::rename, 1, std::make_error_code(std::errc::io_error));
  EXPECT_FALSE(commit({{b, std::nullopt}}));
  expect_same_index(index, rebuild_index(&v.loaded, schemas()));
  // Comparing with a rebuild would also pass if the loaded vault and the index had both lost the
  // record; the count rules that out.
  ASSERT_EQ(index.entries().size(), 1u);

  // Clears the planned failure, so the same removal now goes through.
  v.fs->reset();
  ASSERT_TRUE(commit({{b, std::nullopt}}));
  EXPECT_TRUE(index.entries().empty());
  EXPECT_TRUE(index.vocabulary().empty());

  // The cast selects the overload for a loaded vault, which returns an empty index for null.
  EXPECT_TRUE(rebuild_index(static_cast<const vault::LoadedVault*>(nullptr), schemas()).entries().empty());
}

}  // namespace
}  // namespace quen::index
