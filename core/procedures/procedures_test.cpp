/*
 * Checks the procedure list, the detail and their JSON against a small index built in memory. One
 * test sends records through list_procedures and procedure_detail, with a loaded vault that holds
 * no run files; the others call the comparison and the JSON writer directly. The JSON is compared
 * as whole text, so key order and nulls are checked along with the values.
 */
#include "core/procedures/procedures.h"

#include <gtest/gtest.h>

#include "core/base/clock.h"
#include "core/records/schema.h"

namespace quen::procedures {
namespace {

// Makes a procedure record whose default body has two steps.
records::Record procedure(std::string id, nlohmann::ordered_json extra, std::string body = "## Steps\n1. a\n2. b\n") {
  records::Record r;
  r.id = id;
  r.area = "procedures";
  r.source = "records/procedures/" + id + ".md";
  r.meta = nlohmann::ordered_json{{"id", id}, {"type", "procedure"}};
  // Assignment replaces a default of the same key, which is how a test turns the record into a
  // "note".
  for (auto& [k, v] : extra.items()) r.meta[k] = v;
  r.body = std::move(body);
  r.sha256 = std::string(64, '0');
  return r;
}

std::vector<std::string> titles(const std::vector<ProcedureSummary>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.title);
  return out;
}

TEST(ListProcedures, OrderFiltersAndFields) {
  std::vector<records::Record> records;
  records.push_back(procedure("01J0000000000000000000000A", {{"title", "beta"}}));
  records.push_back(procedure("01J0000000000000000000000B", {{"title", "alpha"}}));
  records.push_back(procedure("01J0000000000000000000000C", {{"title", "Alpha"}}));
  records.push_back(procedure("01J0000000000000000000000D",
                              {{"title", "Old way"}, {"superseded_by", "01J0000000000000000000000A"}}));
  records.push_back(procedure("01J0000000000000000000000E", {{"title", "Not one"}, {"type", "note"}}));
  // Lower-cased, this title begins with the byte C3, above any ASCII letter, so it sorts after
  // "gamma". The minutes are cut from 12.9 to 12.
  records.push_back(procedure("01J0000000000000000000000F",
                              {{"title", "\xC3\x89tape"}, {"destructive", "true"}, {"estimated_minutes", 12.9}}));
  // The empty `superseded_by` must not hide this record, and the minutes are the largest uint64,
  // which must end at the int64 maximum.
  records.push_back(procedure("01J0000000000000000000000G",
                              {{"title", "gamma"}, {"destructive", true}, {"superseded_by", ""},
                               {"estimated_minutes", 18446744073709551615u}, {"kind", "emergency"}}));
  index::Index index = index::index_records(std::move(records));
  vault::Vault vault;
  // Loaded but without files: runs are looked up and none is found, hence the nulls for `run` and
  // `last` below.
  vault.loaded.emplace();
  const records::SchemaSet schemas = records::build_schema_set();
  const base::FixedClock clock(base::WallTime{});
  const index::BorrowedVault open{vault, index, schemas, clock};
  auto list = list_procedures(open);
  ASSERT_TRUE(list);
  // Equal lower-cased titles keep the index order, which puts the capital first.
  EXPECT_EQ(titles(*list), (std::vector<std::string>{"Alpha", "alpha", "beta", "gamma", "\xC3\x89tape"}));
  const ProcedureSummary& etape = list->back();
  EXPECT_FALSE(etape.destructive);  // the text "true" is not the boolean
  EXPECT_EQ(etape.estimatedMinutes, 12);
  EXPECT_EQ(etape.steps, 2u);
  EXPECT_FALSE(etape.kind);
  const ProcedureSummary& gamma = (*list)[3];
  EXPECT_TRUE(gamma.destructive);
  EXPECT_EQ(gamma.estimatedMinutes, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(gamma.kind, "emergency");
  EXPECT_EQ(procedure_summary_json(gamma).dump(),
            R"({"id":"01J0000000000000000000000G","title":"gamma","kind":"emergency","estimatedMinutes":9223372036854775807,"destructive":true,"steps":2,"run":null,"last":null})");
  // A superseded procedure is left out of the list but still has its detail.
  auto old = procedure_detail(open, "01J0000000000000000000000D");
  ASSERT_TRUE(old);
  EXPECT_TRUE(old->superseded);
  // This id is in the index, but its record is a note, so it has no procedure detail.
  auto missing = procedure_detail(open, "01J0000000000000000000000E");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, base::ErrorKind::not_found);
}

TEST(LowercaseLess, FullLowerCaseMapping) {
  EXPECT_TRUE(lowercase_less("Alpha", "beta"));
  // False in both directions means the two texts are equal in this order; the stable sort then
  // decides their place.
  EXPECT_FALSE(lowercase_less("alpha", "Alpha"));
  EXPECT_FALSE(lowercase_less("Alpha", "alpha"));
  EXPECT_TRUE(lowercase_less("ab", "abc"));                          // a proper prefix first
  // The literals are split because "c" is a hex digit and would otherwise be read as part of the
  // escape before it.
  EXPECT_FALSE(lowercase_less("\xC3\x89" "cole", "\xC3\xA9" "cole"));  // É and é are one
}

TEST(ProcedureJson, DetailKeysInOrder) {
  ProcedureDetail d;
  d.id = "X";
  d.title = "T";
  d.source = "records/procedures/X.md";
  d.sha256 = "s";
  d.steps = {Step{1, "a", "", true}};
  // Steps 2 and 10 show that the JSON keeps numeric order, where text order would put "10" first.
  d.run = RunFile{"X", "s", "2026-01-31T12:00:00Z", {{2, "t2"}, {10, "t10"}}, std::nullopt};
  EXPECT_EQ(procedure_detail_json(d).dump(),
            R"({"id":"X","title":"T","source":"records/procedures/X.md","sha256":"s","kind":null,"estimatedMinutes":null,"destructive":false,"superseded":false,"steps":[{"number":1,"title":"a","details":"","destructive":true}],"run":{"procedure":"X","procedureSha256":"s","started":"2026-01-31T12:00:00Z","stepsDone":{"2":"t2","10":"t10"},"finished":null},"changedSinceStart":false,"past":[]})");
}

}  // namespace
}  // namespace quen::procedures
