#pragma once
// A small vault for the query tests: records put straight into an index,
// files in a loaded vault, the built-in schemas and a fixed clock.
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/audit/audit.h"
#include "core/base/secure_bytes.h"
#include "core/index/index.h"
#include "core/index/borrowed_vault.h"
#include "core/records/front_matter.h"
#include "core/records/record.h"
#include "core/records/schema.h"
#include "core/records/timestamp.h"
#include "core/base/clock.h"
#include "core/vault/path.h"
#include "core/vault/runners.h"

namespace quen::query {

using index::BorrowedVault;

inline const records::SchemaSet& test_schemas() {
  static const records::SchemaSet set = records::build_schema_set();
  return set;
}

inline records::Timestamp at(std::string_view rfc3339) {
  auto t = records::parse_rfc3339(rfc3339);
  EXPECT_TRUE(t.has_value()) << rfc3339;
  return t.value_or(records::Timestamp{});
}

inline records::Day day(int y, unsigned m, unsigned d) {
  return records::Day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

// A record as the index would hold it; `meta` is JSON text, the file name
// defaults to the id.
inline records::Record make_record(std::string id, std::string area, std::string_view meta_json,
                                   std::string body = "", std::string name = "") {
  records::Record r;
  r.source = "records/" + area + "/" + (name.empty() ? id : name) + ".md";
  r.id = std::move(id);
  r.area = std::move(area);
  r.meta = records::FrontMatter::parse(meta_json);
  r.body = std::move(body);
  r.sha256 = std::string(64, 'a');
  return r;
}

// A record id of the usual form ending in the given number.
inline std::string test_id(int n) {
  std::string digits = std::to_string(n);
  return "01HZY" + std::string(21 - digits.size(), '0') + digits;
}

struct TestVault {
  explicit TestVault(std::string_view now = "2026-03-10T12:00:00Z") : clock(at(now)) {}

  void set_records(std::vector<records::Record> records) { index = index::index_records(std::move(records)); }

  void put_file(std::string_view path, std::string_view text) {
    auto p = vault::vault_path(path);
    ASSERT_TRUE(p.has_value()) << path;
    loaded.files.put(*p, base::secure_copy(text));
  }

  // Writes the audit log of these entries (their prev left as given).
  void put_audit(const std::vector<audit::Entry>& entries) {
    std::string log;
    for (const auto& e : entries) log += audit::entry_line(e) + "\n";
    put_file(audit::kLogPath, log);
  }

  BorrowedVault borrowed() const {
    return BorrowedVault{readable ? readable_vault : unreadable_vault, index, test_schemas(), clock};
  }

  static vault::Vault loaded_vault() {
    vault::Vault v;
    v.loaded.emplace();
    return v;
  }

  base::FixedClock clock;
  index::Index index;
  vault::Vault readable_vault = loaded_vault();
  vault::Vault unreadable_vault;  // no store, not loaded
  vault::LoadedVault& loaded = *readable_vault.loaded;
  bool readable = true;
};

// An audit entry with the fields the queries read.
inline audit::Entry audit_entry(std::string ts, std::string action, std::optional<std::string> id,
                                std::optional<std::string> history = std::nullopt) {
  audit::Entry e;
  e.ts = std::move(ts);
  e.actor = "owner";
  e.action = std::move(action);
  e.id = std::move(id);
  e.history = std::move(history);
  e.prev = std::string(64, '0');
  return e;
}

}  // namespace quen::query
