// After a lock (the open vault dropped), no memory of the process still holds
// the text of a record: markers placed in a record's body, title and one
// front-matter value are looked for in every heap mapping, while the vault
// is open (where they must be found, which shows the search works) and after
// it is dropped (where none may be left).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/zeroing_heap.h"
#include "core/open_vault/open_vault.h"
#include "core/open_vault/open_vault_test_util.h"
#include "core/query/reading.h"
#include "core/records/yaml_loader.h"

namespace quen::open_vault {
namespace {

using namespace test;

// The markers live in read-only data, never in the heap themselves.
constexpr std::string_view kBodyMarker = "Zq7BodyMarkerXw4kLp9Rt2";
constexpr std::string_view kTitleMarker = "Zq7TitleMarkerHj3mNb8Vc";
constexpr std::string_view kValueMarker = "Zq7ValueMarkerTg6sDf1Ya";
// In a front matter that the plain-line reader leaves to libfyaml (a
// double-quoted scalar with an escape, a flow sequence).
constexpr std::string_view kQuotedMarker = "Zq7QuotedMarkerPw5nKs3Ju";
constexpr std::string_view kFlowMarker = "Zq7FlowMarkerBe2wQz6Hm";
constexpr std::string_view kId = "01J0000000000000000000WXYZ";
constexpr std::string_view kYamlId = "01J0000000000000000000WXZ0";

// The readable, writable private mappings of the heap: the [heap] of
// malloc's main arena and the anonymous mappings (large blocks, other
// arenas). Stacks and files are left out.
struct Mapping {
  const unsigned char* begin;
  const unsigned char* end;
};
std::vector<Mapping> heap_mappings() {
  std::vector<Mapping> out;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, name;
    fields >> range >> perms >> offset >> device >> inode;
    std::getline(fields, name);
    name.erase(0, name.find_first_not_of(' '));
    if (perms.size() < 4 || perms[0] != 'r' || perms[1] != 'w' || perms[3] != 'p') continue;
    if (!(name.empty() || name == "[heap]")) continue;
    const std::size_t dash = range.find('-');
    const auto lo = std::stoull(range.substr(0, dash), nullptr, 16);
    const auto hi = std::stoull(range.substr(dash + 1), nullptr, 16);
    out.push_back({reinterpret_cast<const unsigned char*>(lo), reinterpret_cast<const unsigned char*>(hi)});
  }
  return out;
}

// How many times `marker` is in the heap mappings.
std::size_t heap_copies(std::string_view marker) {
  std::size_t found = 0;
  for (const Mapping& m : heap_mappings()) {
    const unsigned char* p = m.begin;
    const std::size_t n = marker.size();
    while (static_cast<std::size_t>(m.end - p) >= n) {
      const void* hit = std::memchr(p, marker[0], static_cast<std::size_t>(m.end - p) - n + 1);
      if (hit == nullptr) break;
      p = static_cast<const unsigned char*>(hit);
      if (std::memcmp(p, marker.data(), n) == 0) ++found;
      ++p;
    }
  }
  return found;
}

TEST(WipeOnLock, TheQuotedFrontMatterIsLeftToLibfyaml) {
  EXPECT_FALSE(records::load_plain_yaml_lines("title: \"Q \\u0041 x\"\ntags: [y, other]\n"));
  EXPECT_TRUE(records::load_yaml_document("title: \"Q \\u0041 x\"\ntags: [y, other]\n"));
}

TEST(WipeOnLock, NoRecordTextIsLeftInTheHeapAfterALock) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory is terabytes of anonymous mappings; the scan runs in the "
                  "normal build";
#endif
  ASSERT_TRUE(base::zeroing_heap_linked());
  DataFolder data;
  {
    auto open = data.open(data.daily);
    ASSERT_TRUE(open) << base::error_text(open.error());
    commit(*open, "create", [&](vault::Transaction& tx) {
      std::string text = "---\nid: ";
      text.append(kId).append("\ntype: note\narea: myself\ntitle: A ").append(kTitleMarker);
      text.append("\ntags:\n  - ").append(kValueMarker).append("\n---\nThe body says ");
      text.append(kBodyMarker).append(" once.\n");
      return vault::stage_write(tx, "records/myself/" + std::string(kId) + ".md", base::secure_copy(text));
    });
    commit(*open, "create", [&](vault::Transaction& tx) {
      std::string text = "---\nid: ";
      text.append(kYamlId).append("\ntype: note\narea: myself\ntitle: \"Q \\u0041 ").append(kQuotedMarker);
      text.append("\"\ntags: [").append(kFlowMarker).append(", other]\n---\nMore.\n");
      return vault::stage_write(tx, "records/myself/" + std::string(kYamlId) + ".md", base::secure_copy(text));
    });
  }

  // A fresh opening: decrypted, parsed and indexed, then read as a query
  // would, and locked.
  {
    auto open = data.open(data.daily);
    ASSERT_TRUE(open) << base::error_text(open.error());
    ASSERT_EQ(open->status().records, 2u);
    {
      auto views = query::read_record(open->borrow(), kId, std::nullopt);
      ASSERT_EQ(views.size(), 1u);
      auto listed = query::list_records(open->borrow(), std::nullopt, std::nullopt, std::nullopt, true);
      ASSERT_EQ(listed.size(), 2u);
    }
    for (std::string_view marker : {kBodyMarker, kTitleMarker, kValueMarker, kQuotedMarker, kFlowMarker}) {
      EXPECT_GT(heap_copies(marker), 0u) << marker << " is not found while the vault is open";
    }
  }
  for (std::string_view marker : {kBodyMarker, kTitleMarker, kValueMarker, kQuotedMarker, kFlowMarker}) {
    EXPECT_EQ(heap_copies(marker), 0u) << marker << " is still in the heap after the lock";
  }
}

}  // namespace
}  // namespace quen::open_vault
