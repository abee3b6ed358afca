/*
 * Checks which records reach each attention list and the timeline, in what order and in what JSON
 * form. Most tests walk a table of cases: each case's front matter becomes a vault with a single
 * record, the lists are collected for the fixed day 2026-03-10, and the result is compared with
 * the expected lists, days and notes. The ordering and JSON tests put several records or richer
 * ones into one vault. Expected day counts are all relative to that fixed day, so changing the
 * clock of the test vault would shift nearly every table.
 */
#include "core/query/attention.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/query/json_out.h"
#include "core/query/json_reference_test_util.h"
#include "core/query/query_test_util.h"

namespace quen::query {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using records::RecordState;

// kB serves as a record of its own in some tests and in others only as the text of a link, with no
// such record in the vault.
const std::string kA = test_id(1);
const std::string kB = test_id(2);

// ordered_json keeps keys in the order they were parsed, so the result shows the order in which
// the writer put them out. A plain json object would sort them and hide a wrong order.
std::vector<std::string> keys_of(const nlohmann::ordered_json& j) {
  std::vector<std::string> out;
  for (const auto& [k, v] : j.items()) out.push_back(k);
  return out;
}

// Keeps the list's order, so a test can check sorting by comparing ids alone.
std::vector<std::string> ids_of(const std::vector<RecordSummary>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.id);
  return out;
}

// Which lists hold the one record of a vault, by their JSON names.
std::vector<std::string> lists_holding(const Attention& a, const std::string& id) {
  std::vector<std::string> out;
  // Adds the name once per match, so a record wrongly put twice into one list shows up as a
  // repeated name.
  auto in = [&](const std::vector<RecordSummary>& list, const char* name) {
    for (const auto& s : list)
      if (s.id == id) out.push_back(name);
  };
  // The order of these calls fixes the order of names in the result, and expected lists must
  // follow it.
  in(a.overdue, "overdue");
  in(a.due_soon, "dueSoon");
  in(a.expiring, "expiring");
  in(a.stale, "stale");
  in(a.do_not_touch, "doNotTouch");
  return out;
}

// Gives the front item of the first list that is not empty, or null when all are. The pointer
// refers into `a`, so the caller must keep that object alive.
const RecordSummary* first_in(const Attention& a) {
  for (const auto* list : {&a.overdue, &a.due_soon, &a.expiring, &a.stale, &a.do_not_touch})
    if (!list->empty()) return &list->front();
  return nullptr;
}

// Today is 2026-03-10 (the fixed clock's UTC day).
Attention attention_of(std::string_view meta) {
  TestVault v;
  v.set_records({make_record(kA, "obligations", meta)});
  // Passing no day makes list_attention ask the vault's clock. The result owns its texts, so it
  // stays valid after the local vault is gone.
  return list_attention(v.borrowed(), std::nullopt);
}

// ---- obligations -----------------------------------------------------------

TEST(Attention, ObligationsOverdueAndDueSoon) {
  // Days and note describe the first item found; for a case that expects no list they are not
  // looked at.
  struct Case {
    const char* name;
    const char* meta;
    std::vector<std::string> lists;
    std::optional<long long> days;
    std::optional<std::string> note;
  };
  // The cases sit on both sides of each limit. A due day of 2026-04-19 is 40 days off: the default
  // lead starts on 2026-03-20 and leaves it out, while P2M starts on 2026-02-19 and lists it. A
  // lead that is text without a period, a number or null falls back to 30 days. P0D is a real
  // period, so tomorrow's item is not shown yet.
  const Case cases[] = {
      {"due yesterday", R"({"type": "obligation", "due": "2026-03-09", "consequence": "A fine"})",
       {"overdue"}, -1, "A fine"},
      {"due today", R"({"type": "obligation", "due": "2026-03-10", "consequence": "A fine"})", {"dueSoon"}, 0,
       "A fine"},
      {"due last year, no consequence", R"({"type": "obligation", "due": "2025-03-10"})", {"overdue"}, -365,
       std::nullopt},
      {"in 40 days, default lead", R"({"type": "obligation", "due": "2026-04-19"})", {}, {}, {}},
      {"in 40 days, lead P2M", R"({"type": "obligation", "due": "2026-04-19", "lead_time": "P2M"})", {"dueSoon"},
       40, std::nullopt},
      {"in 40 days, lead no period", R"({"type": "obligation", "due": "2026-04-19", "lead_time": "soon"})", {}, {},
       {}},
      {"in 30 days, lead no period", R"({"type": "obligation", "due": "2026-04-09", "lead_time": "soon"})",
       {"dueSoon"}, 30, std::nullopt},
      {"in 30 days, lead a number", R"({"type": "obligation", "due": "2026-04-09", "lead_time": 30})", {"dueSoon"},
       30, std::nullopt},
      {"in 30 days, lead null", R"({"type": "obligation", "due": "2026-04-09", "lead_time": null})", {"dueSoon"},
       30, std::nullopt},
      {"in 31 days, default lead", R"({"type": "obligation", "due": "2026-04-10"})", {}, {}, {}},
      {"in 31 days, lead P1M", R"({"type": "obligation", "due": "2026-04-10", "lead_time": "P1M"})", {"dueSoon"},
       31, std::nullopt},
      {"tomorrow, lead P0D", R"({"type": "obligation", "due": "2026-03-11", "lead_time": "P0D"})", {}, {}, {}},
      {"tomorrow, lead P1D", R"({"type": "obligation", "due": "2026-03-11", "lead_time": "P1D"})", {"dueSoon"}, 1,
       std::nullopt},
      {"due a month", R"({"type": "obligation", "due": "2026-03"})", {}, {}, {}},
      {"due a month, marked", R"({"type": "obligation", "due": "2026-03", "do_not_touch": true})", {"doNotTouch"},
       std::nullopt, std::nullopt},
      {"due a year", R"({"type": "obligation", "due": 2025})", {}, {}, {}},
      {"due unknown", R"({"type": "obligation", "due": "unknown"})", {}, {}, {}},
      {"due no real day", R"({"type": "obligation", "due": "2026-02-30"})", {}, {}, {}},
      {"no due", R"({"type": "obligation"})", {}, {}, {}},
      {"not an obligation", R"({"type": "note", "due": "2026-03-09"})", {}, {}, {}},
      {"type text differs", R"({"type": "Obligation", "due": "2026-03-09"})", {}, {}, {}},
  };
  for (const Case& c : cases) {
    std::string meta = c.meta;
    // Slips one more member in before the closing brace, which works because each case already has
    // a member in front of the comma. An interval of "never" keeps the stale list out of the
    // expected results.
    meta.insert(meta.size() - 1, R"(, "review_interval": "never")");
    Attention a = attention_of(meta);
    EXPECT_THAT(lists_holding(a, kA), ElementsAreArray(c.lists)) << c.name;
    // Null here means the record is in no list, which the check above has already compared with
    // the case.
    if (const RecordSummary* s = first_in(a)) {
      EXPECT_EQ(s->days, c.days) << c.name;
      EXPECT_EQ(s->note, c.note) << c.name;
    }
  }
}

// ---- expiry -------------------------------------------------------------------

TEST(Attention, ExpiringWithinSixtyDays) {
  // The days value counts only for listed cases; the others carry a 0 as filler.
  struct Case {
    const char* expires;
    bool listed;
    long long days;
  };
  // The limit is tested on both sides: 2026-05-09 is 60 days ahead and listed, 2026-05-10 is 61
  // and is not. The month 2026-04 lies wholly within the span but is still left out, since only an
  // exact day counts.
  const Case cases[] = {
      {"2025-03-10", true, -365}, {"2026-03-09", true, -1}, {"2026-03-10", true, 0},
      {"2026-05-09", true, 60},   {"2026-05-10", false, 0}, {"2027-01-01", false, 0},
      {"2026-04", false, 0},      {"2026", false, 0},       {"unknown", false, 0},
  };
  for (const Case& c : cases) {
    Attention a = attention_of(std::string(R"({"type": "document", "review_interval": "never", "expires": ")") +
                               c.expires + R"("})");
    // Stops the test before element 0 of an empty list could be read.
    ASSERT_EQ(a.expiring.size(), c.listed ? 1u : 0u) << c.expires;
    if (!c.listed) continue;
    EXPECT_EQ(a.expiring[0].days, c.days) << c.expires;
    // Expiring items are gathered without a note.
    EXPECT_EQ(a.expiring[0].note, std::nullopt);
    ASSERT_TRUE(a.expiring[0].date.has_value());
    // Turning the day back into text must give the very text that was stored.
    EXPECT_EQ(records::day_text(*a.expiring[0].date), c.expires);
  }
}

// ---- review -----------------------------------------------------------------------

TEST(Attention, StaleSince) {
  // One expected date serves two checks below, because a stale item's date and its last_verified
  // come from the same field.
  struct Case {
    const char* name;
    const char* meta;
    bool stale;
    std::optional<records::Day> date;
    std::optional<std::string> note;
  };
  // A review that falls due today is not yet overdue: 2025-03-10 plus P1Y is 2026-03-10 and stays
  // out, one day earlier is listed. Without a last_verified the count runs from created. A
  // last_verified of only a month does not replace created either: 2025-06 plus a year would lie
  // ahead, yet the record is expected as stale from 2025-01-01.
  const Case cases[] = {
      {"review fell due last year", R"({"last_verified": "2024-01-01", "review_interval": "P1Y"})", true,
       day(2024, 1, 1), "P1Y"},
      {"review falls due today", R"({"last_verified": "2025-03-10", "review_interval": "P1Y"})", false, {}, {}},
      {"review fell due yesterday", R"({"last_verified": "2025-03-09", "review_interval": "P1Y"})", true,
       day(2025, 3, 9), "P1Y"},
      {"never verified", R"({"created": "2025-01-01", "review_interval": "P6M"})", true, std::nullopt, "P6M"},
      {"verified only a month", R"({"created": "2025-01-01", "last_verified": "2025-06", "review_interval": "P1Y"})",
       true, std::nullopt, "P1Y"},
      {"never reviewed", R"({"last_verified": "2020-01-01", "review_interval": "never"})", false, {}, {}},
  };
  for (const Case& c : cases) {
    Attention a = attention_of(c.meta);
    ASSERT_EQ(a.stale.size(), c.stale ? 1u : 0u) << c.name;
    if (!c.stale) continue;
    const RecordSummary& s = a.stale[0];
    EXPECT_TRUE(s.stale) << c.name;
    EXPECT_EQ(s.date, c.date) << c.name;
    // An undated item must have no day count rather than a count of zero.
    EXPECT_EQ(s.days.has_value(), c.date.has_value()) << c.name;
    EXPECT_EQ(s.note, c.note) << c.name;
    EXPECT_EQ(s.last_verified, c.date) << c.name;
  }
}

// ---- do not touch -------------------------------------------------------------------

TEST(Attention, DoNotTouch) {
  // The same stored note reaches the result by two routes, and they differ when the note is
  // missing.
  struct Case {
    const char* meta;
    bool listed;
    std::optional<std::string> note;          // the list item's note
    std::optional<std::string> do_not_touch;  // the summary's doNotTouch
  };
  // Only the boolean true marks a record; the text "true" and the number 1 do not. A missing note
  // and a null note behave alike: no value in the list item's note, the empty text in the
  // summary's field.
  const Case cases[] = {
      {R"({"do_not_touch": true})", true, std::nullopt, ""},
      {R"({"do_not_touch": true, "do_not_touch_note": null})", true, std::nullopt, ""},
      {R"({"do_not_touch": true, "do_not_touch_note": "Ask Ana first"})", true, "Ask Ana first", "Ask Ana first"},
      {R"({"do_not_touch": "true", "do_not_touch_note": "x"})", false, {}, {}},
      {R"({"do_not_touch": false, "do_not_touch_note": "x"})", false, {}, {}},
      {R"({"do_not_touch": 1})", false, {}, {}},
  };
  for (const Case& c : cases) {
    std::string meta = c.meta;
    meta.insert(meta.size() - 1, R"(, "review_interval": "never")");
    Attention a = attention_of(meta);
    ASSERT_EQ(a.do_not_touch.size(), c.listed ? 1u : 0u) << c.meta;
    if (!c.listed) continue;
    const RecordSummary& s = a.do_not_touch[0];
    EXPECT_EQ(s.note, c.note) << c.meta;
    EXPECT_EQ(s.do_not_touch, c.do_not_touch) << c.meta;
    // The mark has no day of its own, so these items are undated even when the record has dates.
    EXPECT_EQ(s.date, std::nullopt);
    // The difference between no value and the empty text must survive in the JSON, as null for one
    // and "" for the other.
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(to_json_text(s));
    EXPECT_EQ(j["note"].is_null(), !c.note.has_value()) << c.meta;
    // Each case that gets this far is a listed one and has an expected text, so the dereference is
    // valid.
    EXPECT_EQ(j["doNotTouch"], *c.do_not_touch) << c.meta;
  }
}

// ---- what is left out ---------------------------------------------------------------

TEST(Attention, SupersededAndOutsideValidityAreInNoList) {
  // Overdue, never verified (stale), expired and marked: in every list it can be.
  const std::string everything =
      R"("type": "obligation", "due": "2026-03-01", "expires": "2026-03-01", "created": "2020-01-01",
         "review_interval": "P1Y", "do_not_touch": true)";
  // Each extra is a piece of JSON that starts with its own comma, or nothing, and is appended to
  // the shared members before the braces are added.
  struct Case {
    const char* extra;
    bool listed;
  };
  // Both ends of the validity count as inside: valid_until today and valid_from today keep the
  // record, one day beyond either drops it. An unknown start does not exclude it, and a range
  // given as the month 2026-03 covers the whole month. A superseded_by that is empty or null names
  // no successor.
  const Case cases[] = {
      {"", true},
      {R"(, "superseded_by": ")" "01HZY000000000000000000009" R"(")", false},
      {R"(, "superseded_by": "")", true},
      {R"(, "superseded_by": null)", true},
      {R"(, "valid_until": "2026-03-09")", false},
      {R"(, "valid_until": "2026-03-10")", true},
      {R"(, "valid_from": "2026-03-11")", false},
      {R"(, "valid_from": "2026-03-10")", true},
      {R"(, "valid_from": "unknown")", true},
      {R"(, "valid_from": "2026-03", "valid_until": "2026-03")", true},
  };
  for (const Case& c : cases) {
    Attention a = attention_of("{" + everything + c.extra + "}");
    // Four names are the most one record can reach, since a due day that has passed rules out
    // dueSoon. The sequence is that of lists_holding.
    std::vector<std::string> all = {"overdue", "expiring", "stale", "doNotTouch"};
    EXPECT_EQ(lists_holding(a, kA), c.listed ? all : std::vector<std::string>{}) << c.extra;
  }
}

// ---- order ------------------------------------------------------------------------------

TEST(Attention, ListsSortByDateUndatedFirstIndexOrderOnTies) {
  TestVault v;
  // Builds front matter for a record that is overdue for review and marked. A null last_verified
  // leaves the key out altogether, which gives an item without a date.
  auto stale = [](const char* title, const char* last_verified) {
    std::string meta = std::string(R"({"title": ")") + title + R"(", "created": "2020-01-01",
        "review_interval": "P1M", "do_not_touch": true)";
    if (last_verified) meta += std::string(R"(, "last_verified": ")") + last_verified + "\"";
    // The closing brace comes last so that the optional member can be appended before it.
    return meta + "}";
  };
  v.set_records({
      make_record(test_id(1), "people", stale("a", "2025-05-01")),
      make_record(test_id(2), "people", stale("b", nullptr)),
      make_record(test_id(3), "people", stale("c", "2024-01-01")),
      make_record(test_id(4), "people", stale("d", "2025-05-01")),
      make_record(test_id(5), "people", stale("e", "2025-05")),
      make_record(test_id(6), "people", stale("f", "2023-12-31")),
  });
  Attention a = list_attention(v.borrowed(), std::nullopt);
  // Records 2 and 5 have no exact day, one lacking the value and one giving only a month, so they
  // lead in index order. Then come 2023-12-31, 2024-01-01 and the two items of 2025-05-01, where
  // record 1 stays ahead of record 4.
  EXPECT_THAT(ids_of(a.stale),
              ElementsAre(test_id(2), test_id(5), test_id(6), test_id(3), test_id(1), test_id(4)));
  // doNotTouch keeps index order.
  EXPECT_THAT(ids_of(a.do_not_touch),
              ElementsAre(test_id(1), test_id(2), test_id(3), test_id(4), test_id(5), test_id(6)));
}

TEST(Attention, OneRecordInSeveralListsAndTheGivenDay) {
  TestVault v;
  // With last_verified only a month, the review counts from created and falls due on 2026-01-01.
  // That is before both days used below, so the record is stale each time while its obligation
  // changes lists.
  v.set_records({
      make_record(kA, "obligations", R"({"title": "Tax", "type": "obligation", "due": "2026-03-01",
          "created": "2025-01-01", "review_interval": "P1Y", "procedure": ")" + kB + R"(",
          "statement": "fact", "last_verified": "2025-02"})"),
  });
  Attention today = list_attention(v.borrowed(), std::nullopt);
  EXPECT_EQ(today.today, day(2026, 3, 10));
  EXPECT_THAT(lists_holding(today, kA), ElementsAre("overdue", "stale"));
  const RecordSummary& s = today.overdue[0];
  // No record with this id is in the vault: the procedure is passed on as stored text and not
  // looked up.
  EXPECT_EQ(s.procedure, kB);
  EXPECT_EQ(s.statement, "fact");
  // A month such as 2025-02 is not an exact day, so the summary leaves the field without a value.
  EXPECT_EQ(s.last_verified, std::nullopt);
  EXPECT_TRUE(s.stale);
  // An unmarked record has no value here, not the empty text.
  EXPECT_EQ(s.do_not_touch, std::nullopt);

  // A given day replaces the clock's. From 2026-02-01 the due day is 28 days ahead, and the
  // default lead began on 2026-01-30, so the same obligation is now due soon.
  Attention earlier = list_attention(v.borrowed(), day(2026, 2, 1));
  EXPECT_EQ(earlier.today, day(2026, 2, 1));
  EXPECT_THAT(lists_holding(earlier, kA), ElementsAre("dueSoon", "stale"));
  EXPECT_EQ(earlier.due_soon[0].days, 28);
}

TEST(Attention, JsonForms) {
  TestVault v;
  // The next review falls on 2027-01-15, so the record is not stale and appears only under
  // expiring.
  v.set_records({
      make_record(kA, "documents", R"({"title": "Passport", "type": "document", "expires": "2026-04-01",
          "last_verified": "2026-01-15", "review_interval": "P1Y"})"),
  });
  const Attention attention = list_attention(v.borrowed(), std::nullopt);
  expect_reference_text(attention);
  const nlohmann::ordered_json j = nlohmann::ordered_json::parse(to_json_text(attention));
  EXPECT_THAT(keys_of(j), ElementsAre("today", "overdue", "dueSoon", "expiring", "stale", "doNotTouch"));
  EXPECT_EQ(j["today"], "2026-03-10");
  // Guards the access to element 0 below.
  ASSERT_EQ(j["expiring"].size(), 1u);
  // Comparing the whole text fixes key order, the null form of missing values and the day count at
  // once: from 2026-03-10 to 2026-04-01 is 22 days.
  EXPECT_EQ(j["expiring"][0].dump(), R"({"id":")" + kA + R"(","title":"Passport","type":"document",)" +
                                         R"("source":"records/documents/)" + kA + R"(.md","date":"2026-04-01",)" +
                                         R"("days":22,"note":null,"procedure":null,"area":"documents",)" +
                                         R"("statement":null,"lastVerified":"2026-01-15","stale":false,)" +
                                         R"("doNotTouch":null})");
}

TEST(Attention, ListsAsTheReferenceWritesThem) {
  TestVault v;
  // The first record is overdue, stale and marked; the second is expiring. Together they fill
  // every list except dueSoon, and both have a valid_from, so the timeline holds them too.
  v.set_records({
      make_record(kA, "obligations", R"({"title": "A title longer than sixteen bytes", "type": "obligation",
          "due": "2026-03-01", "consequence": "A consequence text", "created": "2025-01-01",
          "review_interval": "P1Y", "do_not_touch": true, "valid_from": "2025-01-01"})"),
      make_record(kB, "documents", R"({"title": "Passport", "expires": "2026-04-01", "valid_from": "2020",
          "review_interval": "never", "last_verified": "2025-03"})"),
  });
  expect_reference_text(list_attention(v.borrowed(), std::nullopt));
  Timeline timeline = build_timeline(v.index, day(2026, 3, 10));
  // Makes sure the comparison below covers real entries and not an empty timeline.
  ASSERT_EQ(timeline.entries.size(), 2u);
  expect_reference_text(timeline);
}

TEST(Attention, EmptyIndex) {
  // The empty braces become a span without entries. The day is still set and each list is written
  // as an empty array, never as null or a missing key.
  Attention a = collect_attention({}, day(2026, 3, 10));
  EXPECT_THAT(a.overdue, IsEmpty());
  EXPECT_THAT(a.do_not_touch, IsEmpty());
  EXPECT_EQ(to_json_text(a),
            R"({"today":"2026-03-10","overdue":[],"dueSoon":[],"expiring":[],"stale":[],"doNotTouch":[]})");
}

// ---- timeline --------------------------------------------------------------------------

TEST(Timeline, DatesDescendingThenTitles) {
  TestVault v;
  struct Item {
    const char* title;
    const char* meta;
  };
  // Each title names its own date, so a failed comparison reads clearly. The metas lack braces
  // because the title is put in front of them. The event of 2026 also has a valid_from of 1900,
  // which would send it near the end if the wrong field were used.
  const Item items[] = {
      {"event 1998", R"("type": "event", "date": 1998)"},
      {"note 1998-04-02", R"("type": "note", "valid_from": "1998-04-02")"},
      {"b 2025", R"("valid_from": "2025")"},
      {"a 2025-03", R"("valid_from": "2025-03")"},
      {"Zed 2025-03-14", R"("valid_from": "2025-03-14")"},
      {"apple 2025-03-14", R"("valid_from": "2025-03-14")"},
      {"\xC3\x89mile 2025-03-14", R"("valid_from": "2025-03-14")"},
      {"late 2026", R"("type": "event", "date": "2026", "valid_from": "1900")"},
  };
  std::vector<records::Record> records;
  // Counted up before use, so ids start at 1 and follow the table's order.
  int n = 0;
  for (const Item& item : items)
    records.push_back(make_record(test_id(++n), "projects",
                                  std::string(R"({"title": ")") + item.title + "\", " + item.meta + "}"));
  v.set_records(std::move(records));
  Timeline t = build_timeline(v.index, day(2026, 3, 10));
  std::vector<std::string> order;
  for (const auto& e : t.entries) order.push_back(e.title + "|" + e.date);
  // Dates compare as text: "2025-03-14" is above its own beginning "2025-03", which is above
  // "2025", and likewise in 1998. Among the three titles of one day bytes decide: Z is 0x5A, a is
  // 0x61, and the accented letter starts with 0xC3.
  EXPECT_THAT(order, ElementsAre("late 2026|2026", "Zed 2025-03-14|2025-03-14", "apple 2025-03-14|2025-03-14",
                                 "\xC3\x89mile 2025-03-14|2025-03-14", "a 2025-03|2025-03", "b 2025|2025",
                                 "note 1998-04-02|1998-04-02", "event 1998|1998"));
  EXPECT_EQ(t.undated, 0u);
}

TEST(Timeline, UndatedRecords) {
  struct Case {
    const char* meta;
    bool dated;
  };
  // Number and text years both count as dates. Month 13 and 29 February 2025 do not exist, so they
  // are undated like unknown values. The last three cases show that an event is dated by "date"
  // alone and any other record by valid_from alone.
  const Case cases[] = {
      {R"({"valid_from": "2025-03-14"})", true},
      {R"({"valid_from": 2025})", true},
      {R"({"valid_from": "unknown"})", false},
      {R"({})", false},
      {R"({"valid_from": null})", false},
      {R"({"valid_from": "2025-13"})", false},
      {R"({"valid_from": "2025-02-29"})", false},
      {R"({"valid_from": "14.3.2025"})", false},
      {R"({"type": "event", "valid_from": "2025-03-14"})", false},
      {R"({"type": "event", "date": "2025-03-14"})", true},
      {R"({"type": "note", "date": "2025-03-14"})", false},
  };
  for (const Case& c : cases) {
    // A new vault per case keeps the counts below at exactly one record.
    TestVault v;
    v.set_records({make_record(kA, "projects", c.meta)});
    Timeline t = build_timeline(v.index, day(2026, 3, 10));
    EXPECT_EQ(t.entries.size(), c.dated ? 1u : 0u) << c.meta;
    // A record is either an entry or counted as undated, never both and never neither.
    EXPECT_EQ(t.undated, c.dated ? 0u : 1u) << c.meta;
  }
}

TEST(Timeline, NoStateFilterAndJsonForm) {
  TestVault v;
  // A superseded record, one that starts in 2027 and one without a date. The attention lists would
  // drop the first two, but the timeline keeps them and shows their state.
  v.set_records({
      make_record(kA, "documents", R"({"title": "Old", "type": "document", "valid_from": "2016-01-01",
          "superseded_by": ")" + kB + R"(", "last_verified": "2025-03", "do_not_touch": true})"),
      make_record(kB, "documents", R"({"title": "Later", "valid_from": "2027-01-01", "do_not_touch": "true",
          "statement": "fact", "review_interval": "never"})"),
      make_record(test_id(3), "documents", R"({"title": "Undated"})"),
  });
  Timeline t = build_timeline(v.index, day(2026, 3, 10));
  ASSERT_EQ(t.entries.size(), 2u);
  EXPECT_EQ(t.undated, 1u);
  // The record from 2027 leads because its date text is the latest, although its validity has not
  // begun.
  EXPECT_EQ(t.entries[0].status.state, RecordState::NOT_YET_VALID);
  EXPECT_EQ(t.entries[1].status.state, RecordState::SUPERSEDED);
  // The text "true" is no mark, as in the attention lists.
  EXPECT_FALSE(t.entries[0].do_not_touch);
  EXPECT_TRUE(t.entries[1].do_not_touch);
  // The timeline keeps the stored month, where an attention summary would have no value because
  // the day is not exact.
  EXPECT_EQ(t.entries[1].last_verified, "2025-03");

  expect_reference_text(t);
  const nlohmann::ordered_json j = nlohmann::ordered_json::parse(to_json_text(t));
  EXPECT_THAT(keys_of(j), ElementsAre("today", "entries", "undated"));
  EXPECT_EQ(j["undated"], 1);
  // Here doNotTouch is a plain boolean, unlike the text or null of the attention lists, and the
  // status is an object of its own. With a review interval of "never" it has no day for
  // staleSince.
  EXPECT_EQ(j["entries"][0].dump(),
            R"({"id":")" + kB + R"(","title":"Later","type":null,"statement":"fact","area":"documents",)" +
                R"("source":"records/documents/)" + kB + R"(.md","date":"2027-01-01",)" +
                R"("status":{"state":"NOT_YET_VALID","stale":false,"staleSince":null},)" +
                R"("lastVerified":null,"doNotTouch":false})");
}

}  // namespace
}  // namespace quen::query
