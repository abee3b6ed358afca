/*
 * Runs the query functions over small in-memory vaults and compares both the returned views and
 * their JSON text with expected values. A case fills a TestVault with records, audit entries or
 * raw files, lends it to a query through borrowed(), then checks ids, states and order. Where a
 * query also has a direct JSON writer, its text must equal to_json_text of the views for the same
 * arguments, so the two paths have to change together. The vault's clock supplies today's date
 * whenever a query gets no day of its own.
 */
#include "core/query/reading.h"

#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/query/json_reference_test_util.h"
#include "core/query/query_test_util.h"

namespace quen::query {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using records::RecordState;
using records::RecordStatus;

// Keeps order and duplicates, so comparing the result with an expected list also checks the order
// of the views.
std::vector<std::string> ids_of(const std::vector<RecordView>& views) {
  std::vector<std::string> out;
  for (const auto& v : views) out.push_back(v.id);
  return out;
}

// Needs ordered_json, which keeps keys in the order they were written. The default nlohmann json
// type sorts keys, and an order check on it would prove nothing.
std::vector<std::string> keys_of(const nlohmann::ordered_json& j) {
  std::vector<std::string> out;
  for (const auto& [k, v] : j.items()) out.push_back(k);
  return out;
}

const std::string kA = test_id(1);
const std::string kB = test_id(2);
const std::string kC = test_id(3);
const std::string kD = test_id(4);

// ---- the record view ------------------------------------------------------

TEST(RecordView, JsonKeysAndValues) {
  // The area is an argument of make_record and not part of the metadata, which is why the view
  // shows "area": "people" while "meta" has no such key.
  records::Record r = make_record(kA, "people", R"({"title": "Ana", "type": "person", "statement": "fact",
      "review_interval": "never", "valid_from": "2020-01-01", "nested": {"z": 1, "a": [true, null]}})",
                                  "Body text\n");
  r.problems = {"one problem"};
  RecordView v = make_record_view(r, day(2026, 1, 5), day(2026, 3, 10), /*leave_out_body=*/false);
  const std::string text = to_json_text(v);
  EXPECT_THAT(keys_of(nlohmann::ordered_json::parse(text)),
              ElementsAre("id", "title", "type", "statement", "area", "source", "status", "asOf", "problems", "meta",
                          "body", "sha256"));
  // Parsing and dumping the expected text removes the literal's line breaks and spaces but keeps
  // key order. The comparison is therefore exact on order, including inside "nested", where "z"
  // must stay ahead of "a".
  EXPECT_EQ(text, nlohmann::ordered_json::parse(R"({"id": ")" + kA + R"(", "title": "Ana", "type": "person",
      "statement": "fact", "area": "people", "source": "records/people/)" + kA + R"(.md",
      "status": {"state": "IN_EFFECT", "stale": false, "staleSince": null}, "asOf": "2026-01-05",
      "problems": ["one problem"],
      "meta": {"title": "Ana", "type": "person", "statement": "fact", "review_interval": "never",
               "valid_from": "2020-01-01", "nested": {"z": 1, "a": [true, null]}},
      "body": "Body text\n", "sha256": ")" + std::string(64, 'a') + R"("})")
                      .dump());

  // A body that was left out is written as null and its key stays. "found" works differently: the
  // key list above has no such entry, because the key appears once a search match is set.
  RecordView no_body = make_record_view(r, day(2026, 1, 5), day(2026, 3, 10), /*leave_out_body=*/true);
  EXPECT_EQ(no_body.body, std::nullopt);
  EXPECT_TRUE(nlohmann::ordered_json::parse(to_json_text(no_body))["body"].is_null());

  // The match is set by hand here, so this checks the writing of "found" without running a search.
  no_body.found = SearchMatch{true, {CloseWord{"boilr", "boiler"}}};
  const nlohmann::ordered_json with_found = nlohmann::ordered_json::parse(to_json_text(no_body));
  EXPECT_EQ(keys_of(with_found).back(), "found");
  EXPECT_EQ(with_found["found"].dump(), R"({"allWords":true,"close":[{"typed":"boilr","found":"boiler"}]})");
}

// A list is its items' texts, each as the reference writes it.
TEST(RecordView, ListsAsTheReferenceWritesThem) {
  // Mixes short texts such as "x" with texts too long for the short string buffer, so strings
  // stored inline and on the heap both pass through the writer.
  records::Record r = make_record(kA, "people", R"({"title": "A title longer than sixteen bytes", "type": "person",
      "list": ["x", {"y": null}]})", "A body longer than the short string buffer\n");
  std::vector<RecordView> views = {make_record_view(r, day(2026, 1, 5), day(2026, 3, 10), false),
                                   make_record_view(r, day(2026, 1, 5), day(2026, 3, 10), true)};
  // Two close words make the writer put a separator inside the inner list, and the second view
  // keeps no match, so items with and without "found" stand side by side.
  views[0].found = SearchMatch{false, {CloseWord{"a", "b"}, CloseWord{"c", "d"}}};
  expect_reference_text(views);
  // Pins the list format: items joined by a bare comma with no spaces, each identical to the text
  // of that view written alone.
  EXPECT_EQ(to_json_text(views), "[" + to_json_text(views[0]) + "," + to_json_text(views[1]) + "]");

  // The second entry has no id, title or type, and the second version below has no stamp, so the
  // null form of the optional fields is covered as well.
  std::vector<HistoryEntry> changes = {{"t1", "create", kA, "Title", std::nullopt},
                                       {"t2", "export", std::nullopt, std::nullopt, std::nullopt}};
  std::vector<VersionEntry> versions = {{"t1", "update", "20260101T000000Z"}, {"t0", "create", std::nullopt}};
  expect_reference_text(changes);
  expect_reference_text(versions);
}

// A missing or null title falls back to the record's id, but an empty title is kept as empty text.
// Values that are not text are turned into text: a list is joined with spaces, so ["Two", "words"]
// gives "Two words", and the number 5 gives "5". Type and statement have no fallback and stay
// unset.
TEST(RecordView, TitleTypeAndStatementTexts) {
  struct Case {
    const char* meta;
    std::string title;
    std::optional<std::string> type;
    std::optional<std::string> statement;
  };
  const Case cases[] = {
      {R"({"title": "Roses"})", "Roses", std::nullopt, std::nullopt},
      {R"({"title": ""})", "", std::nullopt, std::nullopt},
      {R"({"title": null, "type": null})", kA, std::nullopt, std::nullopt},
      {R"({})", kA, std::nullopt, std::nullopt},
      {R"({"title": ["Two", "words"], "type": "note", "statement": 5})", "Two words", "note", "5"},
      {R"({"title": 1998, "statement": "wish"})", "1998", std::nullopt, "wish"},
  };
  for (const Case& c : cases) {
    RecordView v = make_record_view(make_record(kA, "wishes", c.meta), day(2026, 3, 10), day(2026, 3, 10), true);
    // The metadata is printed on failure because the cases have no names.
    EXPECT_EQ(v.title, c.title) << c.meta;
    EXPECT_EQ(v.type, c.type) << c.meta;
    EXPECT_EQ(v.statement, c.statement) << c.meta;
  }
}

TEST(RecordView, StateOnTheAsOfDayStalenessOnToday) {
  // Replaced on 2026-02-01; review fell due on 2026-01-01.
  records::Record r = make_record(kA, "documents", R"({"valid_from": "2020-01-01", "valid_until": "2026-01-31",
      "superseded_by": ")" + kB + R"(", "last_verified": "2025-01-01", "review_interval": "P1Y"})");
  // Both views use the same record and the same today, so the change of state can come from the
  // as-of day alone. On 2026-01-15 the record is still inside valid_until 2026-01-31 and counts as
  // in effect, although superseded_by is already filled in. On 2026-03-10 that date has passed and
  // the link makes it SUPERSEDED.
  RecordView before = make_record_view(r, day(2026, 1, 15), day(2026, 3, 10), true);
  EXPECT_EQ(before.status.state, RecordState::IN_EFFECT);
  RecordView after = make_record_view(r, day(2026, 3, 10), day(2026, 3, 10), true);
  EXPECT_EQ(after.status.state, RecordState::SUPERSEDED);
  EXPECT_EQ(before.as_of, day(2026, 1, 15));
}

// The log entry sits in v's files, while the vault lent here has a reason and no loaded part. The
// answer must be an empty list and not an error.
TEST(BorrowedVault, AnUnreadableVaultLendsNoFiles) {
  TestVault v;
  v.put_audit({audit_entry("2026-03-10T11:00:00Z", "create", std::nullopt)});
  vault::Vault unreadable;
  unreadable.reason = "vault.tar.age is missing";
  auto none = list_recent_changes(BorrowedVault{unreadable, v.index, test_schemas(), v.clock}, std::nullopt);
  ASSERT_TRUE(none.has_value());
  EXPECT_THAT(*none, IsEmpty());

  // Control case: with the same log copied into a loaded vault, and the same index and clock, the
  // entry shows up. This proves the empty answer above came from the vault and not from the time
  // window.
  vault::Vault loaded;
  loaded.loaded.emplace();
  loaded.loaded->files.put(*vault::vault_path(audit::kLogPath),
                           base::secure_copy(*v.loaded.files.find(audit::kLogPath)));
  auto one = list_recent_changes(BorrowedVault{loaded, v.index, test_schemas(), v.clock}, std::nullopt);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->size(), 1u);
}

// These are the states that remain when a query is asked to leave out history. HISTORICAL passes
// although its dates lie in the past, while ENDED does not. NOT_YET_VALID is held back too.
TEST(StateFilter, PassingStates) {
  EXPECT_TRUE(passes_state_filter(RecordState::IN_EFFECT));
  EXPECT_TRUE(passes_state_filter(RecordState::IN_EFFECT_DATES_UNKNOWN));
  EXPECT_TRUE(passes_state_filter(RecordState::HISTORICAL));
  EXPECT_FALSE(passes_state_filter(RecordState::SUPERSEDED));
  EXPECT_FALSE(passes_state_filter(RecordState::ENDED));
  EXPECT_FALSE(passes_state_filter(RecordState::NOT_YET_VALID));
}

// ---- list_records ---------------------------------------------------------

// A replaced by B on 2026-02-01; C ended last year; D historical; E without
// dates; F a note in another area.
TestVault listing_vault() {
  TestVault v;
  // A's last day is 2026-01-31 and B's first is 2026-02-01, so exactly one of the two is in effect
  // on any day from 2016 on. G has no type, so it drops out as soon as a type filter is set.
  v.set_records({
      make_record(kA, "documents", R"({"title": "A passport", "type": "document", "valid_from": "2016-01-01",
          "valid_until": "2026-01-31", "superseded_by": ")" + kB + R"("})"),
      make_record(kB, "documents", R"({"title": "B passport", "type": "document", "valid_from": "2026-02-01",
          "supersedes": ")" + kA + R"("})"),
      make_record(kC, "documents", R"({"title": "C card", "type": "document", "valid_from": "2020-01-01",
          "valid_until": "2025-06-30"})"),
      make_record(kD, "legacy", R"({"title": "D letter", "type": "note", "statement": "historical",
          "valid_from": "1990-01-01", "valid_until": "1990-12-31"})"),
      make_record(test_id(5), "documents", R"({"title": "E deed", "type": "document"})"),
      make_record(test_id(6), "projects", R"({"title": "F plan", "type": "project"})"),
      make_record(test_id(7), "documents", R"({"title": "G untyped"})"),
  });
  return v;
}

TEST(ListRecords, FiltersAndStates) {
  struct Case {
    const char* name;
    std::optional<std::string_view> area;
    std::optional<std::string_view> type;
    std::optional<records::Day> as_of;
    // False applies the state filter on the as-of day; true lets records of every state through.
    bool include;
    std::vector<std::string> ids;
  };
  const std::string e = test_id(5), f = test_id(6), g = test_id(7);
  // On 2025-06-30 C is still listed, so valid_until counts as a day in effect, and B is missing
  // because it starts later. On 2026-01-15 A is in and both B and C are out. D passes on each of
  // these days as historical. Expected ids are in order, and D from "legacy" stands between C and
  // E, so the answer is not grouped by area.
  const Case cases[] = {
      {"today, in effect only", std::nullopt, std::nullopt, std::nullopt, false, {kB, kD, e, f, g}},
      {"today, everything", std::nullopt, std::nullopt, std::nullopt, true, {kA, kB, kC, kD, e, f, g}},
      {"before the replacement", std::nullopt, std::nullopt, day(2026, 1, 15), false, {kA, kD, e, f, g}},
      {"before C ended", "documents", std::nullopt, day(2025, 6, 30), false, {kA, kC, e, g}},
      {"area", "documents", std::nullopt, std::nullopt, false, {kB, e, g}},
      {"area is exact text", "Documents", std::nullopt, std::nullopt, true, {}},
      {"type", std::nullopt, "document", std::nullopt, true, {kA, kB, kC, e}},
      {"type and area", "projects", "project", std::nullopt, false, {f}},
      {"type without match", std::nullopt, "wish", std::nullopt, true, {}},
  };
  TestVault v = listing_vault();
  for (const Case& c : cases) {
    auto views = list_records(v.borrowed(), c.area, c.type, c.as_of, c.include);
    EXPECT_THAT(ids_of(views), ElementsAreArray(c.ids)) << c.name;
    // Runs the direct writer with the same five arguments, so a filter changed in one path and not
    // in the other fails under the case's name.
    EXPECT_EQ(base::as_text(listed_records_json(v.borrowed(), c.area, c.type, c.as_of, c.include)),
              to_json_text(views))
        << c.name;
    for (const auto& view : views) {
      // Listings leave bodies out, and each view reports the day it was judged on: the day asked
      // for, or else the clock's day, 2026-03-10.
      EXPECT_EQ(view.body, std::nullopt) << c.name;
      EXPECT_EQ(view.as_of, c.as_of.value_or(day(2026, 3, 10))) << c.name;
    }
  }
}

// The text form must still be a valid JSON list, "[]", and not null or an empty text.
TEST(ListRecords, UnreadableVaultListsNothing) {
  TestVault v;
  v.readable = false;
  EXPECT_THAT(list_records(v.borrowed(), std::nullopt, std::nullopt, std::nullopt, true), IsEmpty());
  EXPECT_EQ(base::as_text(listed_records_json(v.borrowed(), std::nullopt, std::nullopt, std::nullopt, true)), "[]");
}

// The answer written straight from the index is the text of the views, for
// titles, types and statements that are not plain texts, problems, texts to
// escape, and more records than the first estimate of the answer's size.
TEST(ListRecords, TheAnswerWrittenFromTheIndexIsTheViewsText) {
  // Six metadata shapes: escapes and nested values, an empty title, nulls, nothing at all, a list
  // and a number as texts, and a start date in 2030. The last is not yet valid on the clock's day,
  // so the runs with include false drop every sixth record.
  const char* metas[] = {
      R"({"title": "Roses \"red\"\n", "type": "note", "tags": ["a", {"b": 1.5}]})",
      R"({"title": ""})",
      R"({"title": null, "type": null})",
      R"({})",
      R"({"title": ["Two", "words"], "type": "note", "statement": 5})",
      R"({"title": 1998, "statement": "wish", "valid_from": "2030-01-01"})",
  };
  std::vector<records::Record> records;
  // The cycles of 6, 3 and 5 combine metadata, area and problems in different ways. Index 0 is a
  // document with problems, index 5 a not yet valid person record with problems, index 7 a person
  // record without any.
  for (int i = 0; i < 300; ++i) {
    records::Record r = make_record(test_id(i + 1), i % 3 == 0 ? "documents" : "people", metas[i % 6],
                                    "body " + std::string(static_cast<std::size_t>(i * 7), 'x'));
    if (i % 5 == 0) r.problems = {"first problem", "a \"quoted\" one"};
    records.push_back(std::move(r));
  }
  TestVault v;
  v.set_records(std::move(records));
  // The four combinations check separators when records are skipped by state, by area, by both or
  // not at all. A comma written for a skipped record would show up here.
  for (bool include : {false, true}) {
    for (std::optional<std::string_view> area : {std::optional<std::string_view>(), std::optional<std::string_view>("people")}) {
      EXPECT_EQ(base::as_text(listed_records_json(v.borrowed(), area, std::nullopt, std::nullopt, include)),
                to_json_text(list_records(v.borrowed(), area, std::nullopt, std::nullopt, include)))
          << include;
    }
  }
}

// ---- read_record ----------------------------------------------------------

TEST(ReadRecord, EveryFileOfTheIdInSourceOrderWithBody) {
  TestVault v;
  // Two files share one id and are given in the opposite of source order. "B-copy" replaces the id
  // as the file's name, which shows that the lookup goes by the record's id and not by its file
  // name.
  v.set_records({
      make_record(kA, "people", R"({"title": "Zed"})", "second", "B-copy"),
      make_record(kA, "accounts", R"({"title": "Ann", "valid_from": "2027-01-01"})", "first"),
      make_record(kB, "people", R"({"title": "Other"})"),
  });
  // The result keeps both files, ordered by source path: "records/accounts/" comes before
  // "records/people/". The size is asserted first because the checks below index into the list.
  auto views = read_record(v.borrowed(), kA, day(2027, 6, 1));
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0].source, "records/accounts/" + kA + ".md");
  EXPECT_EQ(views[1].source, "records/people/B-copy.md");
  EXPECT_EQ(views[0].body, "first");
  EXPECT_EQ(views[1].body, "second");
  EXPECT_EQ(views[0].status.state, RecordState::IN_EFFECT);
  // Without a day, the clock's 2026-03-10 applies. The accounts file starts on 2027-01-01, so it
  // is not yet valid, yet it is still returned: reading by id does not filter by state.
  EXPECT_EQ(read_record(v.borrowed(), kA, std::nullopt)[0].status.state, RecordState::NOT_YET_VALID);
  EXPECT_THAT(read_record(v.borrowed(), kC, std::nullopt), IsEmpty());
}

// ---- list_record_history (the supersede chain) ------------------------------

TEST(RecordHistory, SupersedeChains) {
  // One record and its two links. An unset link means the key is absent from the metadata, which
  // is a different input from an empty text.
  struct Link {
    std::string id;
    std::optional<std::string> supersedes;
    std::optional<std::string> superseded_by;
  };
  struct Case {
    const char* name;
    std::vector<Link> links;
    std::string start;
    std::vector<std::string> chain;
  };
  const std::string kUnknown = test_id(99);
  // The chain runs from oldest to newest whatever the start: back along supersedes, then forward
  // along superseded_by, stopping at an id that is unset, unknown or already in the chain. In the
  // three-record cycle from B, going back adds A and then C, whose predecessor B is already there.
  // Going forward from B leads to C, also present, so the result is C, A, B.
  const Case cases[] = {
      {"single record", {{kA, {}, {}}}, kA, {kA}},
      {"from the middle", {{kA, {}, kB}, {kB, kA, kC}, {kC, kB, {}}}, kB, {kA, kB, kC}},
      {"from the oldest", {{kA, {}, kB}, {kB, kA, kC}, {kC, kB, {}}}, kA, {kA, kB, kC}},
      {"from the newest", {{kA, {}, kB}, {kB, kA, kC}, {kC, kB, {}}}, kC, {kA, kB, kC}},
      {"two-record cycle backwards", {{kA, kB, {}}, {kB, kA, {}}}, kA, {kB, kA}},
      {"two-record cycle both ways", {{kA, kB, kB}, {kB, kA, kA}}, kA, {kB, kA}},
      {"three-record cycle", {{kA, kC, kB}, {kB, kA, kC}, {kC, kB, kA}}, kB, {kC, kA, kB}},
      {"self reference", {{kA, kA, kA}}, kA, {kA}},
      {"unknown predecessor ends the chain", {{kA, kUnknown, kB}, {kB, kA, {}}}, kB, {kA, kB}},
      {"unknown successor ends the chain", {{kA, {}, kUnknown}}, kA, {kA}},
      {"empty link text", {{kA, std::string(""), {}}}, kA, {kA}},
  };
  for (const Case& c : cases) {
    std::vector<records::Record> records;
    for (const Link& l : c.links) {
      nlohmann::ordered_json meta = nlohmann::ordered_json::object();
      meta["title"] = "Record " + l.id.substr(l.id.size() - 1);
      // Writes a key just when the link is set. The empty text of the last case does reach the
      // metadata and must end the chain like an unknown id.
      if (l.supersedes) meta["supersedes"] = *l.supersedes;
      if (l.superseded_by) meta["superseded_by"] = *l.superseded_by;
      records.push_back(make_record(l.id, "projects", meta.dump(), "body"));
    }
    TestVault v;
    v.set_records(std::move(records));
    auto views = list_record_history(v.borrowed(), c.start);
    EXPECT_THAT(ids_of(views), ElementsAreArray(c.chain)) << c.name;
    // The query takes no day, so each link of the chain is judged on today, and bodies are left
    // out as in listings.
    for (const auto& view : views) {
      EXPECT_EQ(view.body, std::nullopt) << c.name;
      EXPECT_EQ(view.as_of, day(2026, 3, 10)) << c.name;
    }
  }
}

// B is named as A's predecessor but has no record of its own. Being mentioned in a link is not
// enough to start a chain.
TEST(RecordHistory, UnknownIdGivesNothing) {
  TestVault v;
  v.set_records({make_record(kA, "projects", R"({"supersedes": ")" + kB + R"("})")});
  EXPECT_THAT(list_record_history(v.borrowed(), kB), IsEmpty());
}

// ---- read_record_version (version copies) ----------------------------------

std::string person_file(std::string_view id, std::string_view title) {
  // Builds a whole record file with front matter between the "---" lines. The version test expects
  // a view without problems, so these fields have to stay acceptable to the record checks, and the
  // body must match the "Older body" text compared there.
  return "---\nschema_version: 1\nid: " + std::string(id) +
         "\ntype: person\nstatement: fact\narea: people\ntitle: " + std::string(title) +
         "\ncreated: 2025-01-02\nlast_verified: null\nreview_interval: P1Y\n"
         "valid_from: unknown\nvalid_until: null\nsuperseded_by: null\ndo_not_touch: false\n"
         "relationship: sister\n---\nOlder body\n";
}

TEST(RecordVersion, StampsPathsAndMissingFiles) {
  TestVault v;
  v.set_records({make_record(kA, "people", R"({"title": "Ana"})")});
  // A has a current record and two copies from the same second, told apart by the "-2" suffix. B
  // has a copy but no current record.
  v.put_file("history/" + kA + "/20260131T120000Z-2.md", person_file(kA, "Ana then"));
  v.put_file("history/" + kA + "/20260131T120000Z.md", person_file(kA, "Ana first"));
  v.put_file("history/" + kB + "/20260131T120000Z.md", person_file(kB, "Gone"));
  struct Case {
    std::string id;
    std::string stamp;
    std::optional<std::string> title;
  };
  // The stamp has to match exactly: no lowercase "t", no ".md", no dangling "-", no trailing
  // newline. The "../" stamp would lead to an existing copy if it were simply pasted into a path,
  // and still gives nothing. B's copy is on file too, but without a current record its history is
  // not served.
  const Case cases[] = {
      {kA, "20260131T120000Z-2", "Ana then"},
      {kA, "20260131T120000Z", "Ana first"},
      {kA, "20260131t120000Z-2", std::nullopt},
      {kA, "20260131T120000Z-2.md", std::nullopt},
      {kA, "20260131T120000Z-", std::nullopt},
      {kA, "20260131T120000Z\n", std::nullopt},
      {kA, "20260131T120001Z", std::nullopt},  // no such copy
      {kA, "../" + kA + "/20260131T120000Z", std::nullopt},
      {kA, "", std::nullopt},
      {kB, "20260131T120000Z", std::nullopt},  // no current record of the id
  };
  for (const Case& c : cases) {
    auto view = read_record_version(v.borrowed(), c.id, c.stamp);
    ASSERT_EQ(view.has_value(), c.title.has_value()) << c.stamp;
    // The cases that expect nothing end here; the lines below read through the optional.
    if (!view) continue;
    EXPECT_EQ(view->title, *c.title);
    // The source names the history copy and not the current record's path. Writing A into it is
    // enough, since the cases with a title all belong to A.
    EXPECT_EQ(view->source, "history/" + kA + "/" + c.stamp + ".md");
    EXPECT_EQ(view->body, "Older body\n");
    // The message after the check is evaluated just on failure, when the list has an entry, so
    // front() is not called on an empty list.
    EXPECT_THAT(view->problems, IsEmpty()) << view->problems.front();
    EXPECT_EQ(view->as_of, day(2026, 3, 10));
  }
  // This stamp was found above, so the missing answer now comes from the vault being unreadable.
  v.readable = false;
  EXPECT_EQ(read_record_version(v.borrowed(), kA, "20260131T120000Z"), std::nullopt);
}

// The form is eight digits, "T", six digits and "Z", with an optional "-" and at least one digit
// after it. It is a check of form and not of the calendar: a date of all zeros passes, and so does
// a suffix with leading zeros.
TEST(RecordVersion, StampPattern) {
  for (const char* good : {"20260131T120000Z", "20260131T120000Z-2", "00000000T000000Z-0123"})
    EXPECT_TRUE(is_version_stamp(good)) << good;
  // The whole text must match, so an extra character in front or behind fails, a newline included.
  // The last entry has digits of another script, which do not count as digits here.
  for (const char* bad : {"20260131T120000", "2026013T120000Z", "20260131T120000Z-", "20260131T120000Z-2x",
                          "x20260131T120000Z", "20260131 120000Z", "20260131T120000z", "20260131T120000Z\n",
                          "٢٠٢٦٠١٣١T120000Z"})
    EXPECT_FALSE(is_version_stamp(bad)) << bad;
}

// ---- list_record_changes ----------------------------------------------------

TEST(RecordChanges, EntriesOfTheIdNewestFirst) {
  TestVault v;
  v.set_records({make_record(kA, "people", R"({"title": "Ana"})")});
  // The log is written oldest first. Near misses sit among A's entries: another id, a settings
  // entry, one without an id, and A's id with an "x" added, which would slip in if ids were
  // compared by prefix.
  v.put_audit({
      audit_entry("2026-03-01T10:00:00Z", "create", kA),
      audit_entry("2026-03-01T10:00:05Z", "create", kB),
      audit_entry("2026-03-02T09:00:00Z", "update", kA, "history/" + kA + "/20260302T090000Z.md"),
      audit_entry("2026-03-02T09:00:00Z", "settings", "settings"),
      audit_entry("2026-03-03T08:00:00Z", "verify", kA, "history/" + kA + "/20260303T080000Z-2.md"),
      audit_entry("2026-03-04T08:00:00Z", "export", std::nullopt),
      audit_entry("2026-03-05T08:00:00Z", "update", kA + "x", "history/x/20260305T080000Z.md"),
  });
  auto changes = list_record_changes(v.borrowed(), kA);
  ASSERT_TRUE(changes.has_value());
  // The version is the name of the history copy without folder and ending, in the form
  // read_record_version takes. The create entry has no copy, so its version stays unset and is
  // written as null.
  EXPECT_THAT(*changes, ElementsAre(VersionEntry{"2026-03-03T08:00:00Z", "verify", "20260303T080000Z-2"},
                                    VersionEntry{"2026-03-02T09:00:00Z", "update", "20260302T090000Z"},
                                    VersionEntry{"2026-03-01T10:00:00Z", "create", std::nullopt}));
  EXPECT_EQ(to_json_text(*changes), R"([{"ts":"2026-03-03T08:00:00Z","action":"verify","version":"20260303T080000Z-2"},)"
                      R"({"ts":"2026-03-02T09:00:00Z","action":"update","version":"20260302T090000Z"},)"
                      R"({"ts":"2026-03-01T10:00:00Z","action":"create","version":null}])");

  // kB's entries are in the log, but it has no current record.
  auto deleted = list_record_changes(v.borrowed(), kB);
  ASSERT_TRUE(deleted.has_value());
  EXPECT_THAT(*deleted, IsEmpty());
}

// The version is what follows the last slash, minus one ".md". So "odd.name.md.md" becomes
// "odd.name.md", "plain" is left as it is, and a path without a folder works too. The result is
// not held to the stamp pattern.
TEST(RecordChanges, VersionIsTheLastPartWithoutMd) {
  TestVault v;
  v.set_records({make_record(kA, "people", R"({})")});
  v.put_audit({
      audit_entry("2026-03-01T10:00:00Z", "update", kA, "20260301T100000Z.md"),
      audit_entry("2026-03-02T10:00:00Z", "update", kA, "history/" + kA + "/odd.name.md.md"),
      audit_entry("2026-03-03T10:00:00Z", "update", kA, "history/" + kA + "/plain"),
  });
  auto changes = list_record_changes(v.borrowed(), kA);
  ASSERT_TRUE(changes.has_value());
  ASSERT_EQ(changes->size(), 3u);
  EXPECT_EQ((*changes)[0].version, "plain");
  EXPECT_EQ((*changes)[1].version, "odd.name.md");
  EXPECT_EQ((*changes)[2].version, "20260301T100000Z");
}

TEST(AuditQueries, DamagedLogIsTheError) {
  TestVault v;
  v.set_records({make_record(kA, "people", R"({})")});
  // The first line is a good entry and the second is valid JSON with a "ts" alone. One such line
  // fails the whole query with a damaged error; the good entry is not returned by itself.
  v.put_file(audit::kLogPath, audit::entry_line(audit_entry("2026-03-01T10:00:00Z", "create", kA)) +
                                  "\n{\"ts\": \"2026-03-02T10:00:00Z\"}\n");
  auto changes = list_record_changes(v.borrowed(), kA);
  ASSERT_FALSE(changes.has_value());
  EXPECT_EQ(changes.error().kind, base::ErrorKind::damaged);
  auto recent = list_recent_changes(v.borrowed(), std::nullopt);
  ASSERT_FALSE(recent.has_value());
  EXPECT_EQ(recent.error().kind, base::ErrorKind::damaged);
}

// Unlike a damaged log, an unreadable vault is no error here: both queries succeed with an empty
// list.
TEST(AuditQueries, UnreadableVaultGivesEmptyAnswers) {
  TestVault v;
  v.readable = false;
  auto recent = list_recent_changes(v.borrowed(), 90);
  ASSERT_TRUE(recent.has_value());
  EXPECT_THAT(*recent, IsEmpty());
  auto changes = list_record_changes(v.borrowed(), kA);
  ASSERT_TRUE(changes.has_value());
  EXPECT_THAT(*changes, IsEmpty());
}

// ---- list_recent_changes ----------------------------------------------------

TEST(RecentChanges, WindowClamp) {
  struct Case {
    std::optional<long long> days;
    long long seconds;
  };
  // Days are limited to 1 through 90 and default to 14, which is 14 * 86400 = 1209600 seconds. The
  // two extreme values require limiting before multiplying, because the largest long long times
  // 86400 would overflow.
  const Case cases[] = {
      {std::nullopt, 1209600}, {0, 86400},        {-7, 86400},       {1, 86400},
      {2, 172800},             {90, 7776000},     {91, 7776000},     {365, 7776000},
      {std::numeric_limits<long long>::min(), 86400}, {std::numeric_limits<long long>::max(), 7776000},
  };
  // The -1 is just a label for an unset value in the failure message.
  for (const Case& c : cases) EXPECT_EQ(recent_window_seconds(c.days), c.seconds) << c.days.value_or(-1);
}

TEST(RecentChanges, CutoffSecondIsKept) {
  // now - 1 day = 2026-03-09T12:00:00.25Z: the entry at 12:00:00 is in that second.
  TestVault v("2026-03-10T12:00:00.250Z");
  // Log times are whole seconds while the clock has a fraction. Compared with 12:00:00.250
  // directly, the entry at 12:00:00 would be lost, so the cutoff is taken down to its second. The
  // entry at 11:59:59 stays out.
  v.put_audit({
      audit_entry("2026-03-09T11:59:59Z", "update", std::nullopt),
      audit_entry("2026-03-09T12:00:00Z", "create", std::nullopt),
      audit_entry("2026-03-10T12:00:00Z", "export", std::nullopt),
  });
  auto recent = list_recent_changes(v.borrowed(), 1);
  ASSERT_TRUE(recent.has_value());
  ASSERT_EQ(recent->size(), 2u);
  EXPECT_EQ((*recent)[0].ts, "2026-03-10T12:00:00Z");
  EXPECT_EQ((*recent)[1].ts, "2026-03-09T12:00:00Z");
}

TEST(RecentChanges, WindowsByDays) {
  TestVault v("2026-06-01T00:00:00Z");
  // Entries lie exactly on the 1, 14 and 90 day limits, counted back from midnight on 2026-06-01,
  // and have to be kept. The action texts serve as labels, which works because the query passes
  // them through unchanged.
  v.put_audit({
      audit_entry("2026-03-02T23:59:59Z", "old", std::nullopt),   // 91 days back
      audit_entry("2026-03-03T00:00:00Z", "ninety", std::nullopt), // exactly 90 days back
      audit_entry("2026-05-18T00:00:00Z", "fourteen", std::nullopt),
      audit_entry("2026-05-31T00:00:00Z", "one", std::nullopt),
      audit_entry("2026-05-31T00:00:01Z", "within", std::nullopt),
  });
  struct Case {
    std::optional<long long> days;
    std::vector<std::string> actions;
  };
  // 0 behaves like 1 and 365 like 90, so "old" appears in no answer.
  const Case cases[] = {
      {0, {"within", "one"}},
      {1, {"within", "one"}},
      {std::nullopt, {"within", "one", "fourteen"}},
      {365, {"within", "one", "fourteen", "ninety"}},
      {90, {"within", "one", "fourteen", "ninety"}},
  };
  for (const Case& c : cases) {
    auto recent = list_recent_changes(v.borrowed(), c.days);
    ASSERT_TRUE(recent.has_value());
    std::vector<std::string> actions;
    for (const auto& e : *recent) actions.push_back(e.action);
    EXPECT_THAT(actions, ElementsAreArray(c.actions)) << c.days.value_or(-1);
  }
}

TEST(RecentChanges, TitlesTypesAndOrder) {
  TestVault v("2026-03-10T12:00:00Z");
  // C has two files, given in the opposite of source order, B has no title, and D has no record at
  // all.
  v.set_records({
      make_record(kA, "people", R"({"title": "Ana", "type": "person"})"),
      make_record(kB, "projects", R"({"type": "project"})"),
      make_record(kC, "people", R"({"title": "Second file", "type": "note"})", "", "Z-copy"),
      make_record(kC, "accounts", R"({"title": "First file", "type": "account"})"),
  });
  v.put_audit({
      audit_entry("2026-03-09T10:00:00Z", "create", kA),
      audit_entry("2026-03-09T11:00:00Z", "create", kB),
      audit_entry("2026-03-09T10:30:00Z", "delete", kD),  // out of time order in the log
      audit_entry("2026-03-09T11:00:00Z", "update", kC),  // same second as kB's create
      audit_entry("2026-03-09T12:00:00Z", "new-daily-code", std::nullopt),
  });
  auto recent = list_recent_changes(v.borrowed(), std::nullopt);
  ASSERT_TRUE(recent.has_value());
  const std::optional<std::string> none;
  // Sorted by time, newest first, so D's delete moves below the two entries of 11:00. Within that
  // second the entry later in the log comes first, which puts C's update above B's create. C takes
  // title and type from its first file by source, B shows its id as the title, and D keeps its id
  // but has neither title nor type.
  EXPECT_THAT(*recent,
              ElementsAre(HistoryEntry{"2026-03-09T12:00:00Z", "new-daily-code", none, none, none},
                          HistoryEntry{"2026-03-09T11:00:00Z", "update", kC, "First file", "account"},
                          HistoryEntry{"2026-03-09T11:00:00Z", "create", kB, kB, "project"},
                          HistoryEntry{"2026-03-09T10:30:00Z", "delete", kD, none, none},
                          HistoryEntry{"2026-03-09T10:00:00Z", "create", kA, "Ana", "person"}));
  EXPECT_EQ(to_json_text((*recent)[3]), R"({"ts":"2026-03-09T10:30:00Z","action":"delete","id":")" + kD +
                          R"(","title":null,"type":null})");
}

// ---- search_records ---------------------------------------------------------

TEST(Search, LimitClamp) {
  struct Case {
    std::optional<long long> limit;
    std::size_t used;
  };
  // The limit defaults to 25 and is held between 1 and 200, so zero and negative values still
  // allow one result.
  const Case cases[] = {{std::nullopt, 25}, {0, 1},       {-4, 1},     {1, 1},
                        {100, 100},         {200, 200},   {201, 200},  {1000, 200}};
  for (const Case& c : cases) EXPECT_EQ(search_limit(c.limit), c.used) << c.limit.value_or(-1);
}

// Ids start at 1000 for the replaced records and at 10 for those in effect, so the groups stay
// apart for up to 990 records in effect. The successor test_id(1) is in neither group: the link
// alone makes a record superseded.
TestVault search_vault(int superseded, int in_effect) {
  TestVault v;
  std::vector<records::Record> records;
  // The replaced records say "boiler" in their title and rank above the
  // records in effect, which say it once in their body.
  for (int i = 0; i < superseded; ++i)
    records.push_back(make_record(test_id(1000 + i), "infrastructure",
                                  R"({"title": "Boiler )" + std::to_string(i) + R"(", "superseded_by": ")" +
                                      test_id(1) + R"(", "review_interval": "never"})",
                                  "The boiler"));
  for (int i = 0; i < in_effect; ++i)
    records.push_back(make_record(test_id(10 + i), "infrastructure",
                                  R"({"title": "Heating )" + std::to_string(i) + R"(", "review_interval": "never"})",
                                  "The boiler in the cellar"));
  v.set_records(std::move(records));
  return v;
}

TEST(Search, InEffectRecordBehindManySupersededMatches) {
  TestVault v = search_vault(500, 1);
  // Asks the ranking directly to confirm the fixture's premise. If the record in effect ranked
  // first, the searches below would pass without testing anything.
  auto ranked = index::search_index(v.index, "boiler", 1);
  ASSERT_EQ(ranked.size(), 1u);
  ASSERT_NE(ranked[0].entry->record.id, test_id(10)) << "the fixture must rank a superseded record first";

  // With 500 replaced records ranked in front, even the largest limit of 200 would be used up
  // before the record in effect if the limit were applied first. The state filter has to run
  // before the cut.
  for (std::optional<long long> limit : {std::optional<long long>{}, std::optional<long long>{0},
                                         std::optional<long long>{1000}}) {
    auto views = search_records(v.borrowed(), "boiler", std::nullopt, false, limit);
    ASSERT_THAT(ids_of(views), ElementsAre(test_id(10)));
    // Search results include the body, unlike listings and history.
    EXPECT_EQ(views[0].body, "The boiler in the cellar");
    ASSERT_TRUE(views[0].found.has_value());
    EXPECT_TRUE(views[0].found->all_words);
  }
}

TEST(Search, HistoryOffNeverReturnsSupersededAndKeepsRankOrder) {
  TestVault v = search_vault(60, 30);
  struct Case {
    bool include;
    std::optional<long long> limit;
    std::size_t count;
    std::size_t superseded;
  };
  // Of the 30 records in effect, the default limit leaves 25, 200 leaves them all and 0 leaves
  // one. With history included, the 60 replaced records rank first and fill the default 25; a
  // limit of 1000 is cut to 200, which still covers all 90 matches.
  const Case cases[] = {
      {false, std::nullopt, 25, 0}, {false, 200, 30, 0}, {false, 0, 1, 0},
      {true, std::nullopt, 25, 25}, {true, 1000, 90, 60}, {true, 0, 1, 1},
  };
  for (const Case& c : cases) {
    auto views = search_records(v.borrowed(), "boiler", std::nullopt, c.include, c.limit);
    EXPECT_EQ(views.size(), c.count);
    // The answer written straight from the index is the views' text.
    EXPECT_EQ(base::as_text(searched_records_json(v.borrowed(), "boiler", std::nullopt, c.include, c.limit)),
              to_json_text(views));
    std::size_t superseded = 0;
    // Adds one for each superseded view, since a true comparison counts as 1.
    for (const auto& view : views) superseded += view.status.state == RecordState::SUPERSEDED;
    EXPECT_EQ(superseded, c.superseded);
    // The views follow the ranking's order among the records that passed.
    std::vector<std::string> expected;
    // Rebuilds the expected ids from the raw ranking. 1000 is well above the 90 records, so
    // nothing is cut off before the filter. Testing for the superseded_by key is enough here
    // because no record in this fixture has an end date that would delay the change of state.
    for (const auto& hit : index::search_index(v.index, "boiler", 1000)) {
      if (!c.include && hit.entry->record.meta.contains("superseded_by")) continue;
      if (expected.size() < c.count) expected.push_back(hit.entry->record.id);
    }
    EXPECT_THAT(ids_of(views), ElementsAreArray(expected));
  }
}

TEST(Search, AsOfDayDecidesTheFilterAndCloseWordsAreReported) {
  TestVault v;
  v.set_records({
      make_record(kA, "documents", R"({"title": "Old passport", "valid_from": "2016-01-01",
          "valid_until": "2026-01-31", "superseded_by": ")" + kB + R"("})"),
      make_record(kB, "documents", R"({"title": "New passport", "valid_from": "2026-02-01"})"),
  });
  // The query text stays the same and the day alone picks the answer: B today, A on 2026-01-15,
  // when A was still in effect and B had not started.
  EXPECT_THAT(ids_of(search_records(v.borrowed(), "passport", std::nullopt, false, std::nullopt)), ElementsAre(kB));
  auto before = search_records(v.borrowed(), "passport", day(2026, 1, 15), false, std::nullopt);
  EXPECT_THAT(ids_of(before), ElementsAre(kA));
  EXPECT_EQ(before[0].as_of, day(2026, 1, 15));

  // One missing letter still finds the record. The match reports the typed word with the word it
  // was matched to, and a close match counts towards all_words.
  auto typo = search_records(v.borrowed(), "pasport", std::nullopt, false, std::nullopt);
  ASSERT_THAT(ids_of(typo), ElementsAre(kB));
  EXPECT_EQ(typo[0].found, (SearchMatch{true, {CloseWord{"pasport", "passport"}}}));
  // Compares the two writers for a close match, an exact match and other words, on both sides of
  // the replacement.
  for (const char* text : {"pasport", "passport", "nothing at all"}) {
    for (std::optional<Day> as_of : {std::optional<Day>(), std::optional<Day>(day(2026, 1, 15))}) {
      EXPECT_EQ(base::as_text(searched_records_json(v.borrowed(), text, as_of, false, std::nullopt)),
                to_json_text(search_records(v.borrowed(), text, as_of, false, std::nullopt)))
          << text;
    }
  }
  // An empty query gives no results even with history included; it does not mean a list of
  // everything.
  EXPECT_THAT(search_records(v.borrowed(), "", std::nullopt, true, std::nullopt), IsEmpty());
}

}  // namespace
}  // namespace quen::query
