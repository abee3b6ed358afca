/*
 * Checks the word index from three sides: the words taken from one record by make_index_entry, the
 * order, lookups and word counts of an index built by index_records, and the changes made path by
 * path through reindex_parsed. The expected words are spelled out for small records, while longer
 * change sequences are compared with a fresh build of the same records through expect_same_index.
 * Passing std::nullopt to reindex_parsed takes the entry at that path out, and passing a record
 * adds or replaces it.
 */
#include "core/index/index.h"

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/index/index_test_util.h"
#include "core/index/search.h"

namespace quen::index {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using records::FieldValue;
using records::Record;

// Builds a record at records/<area>/<id>.md; a non-empty `name` replaces the id in the file name
// without changing the record's id.
Record make_record(std::string id, std::string area, FieldValue meta, std::string body = "",
                   std::string name = "") {
  Record r;
  // The path has to be put together before the next two lines move `id` and `area` away, or it
  // would be built from moved-from strings.
  r.source = "records/" + area + "/" + (name.empty() ? id : name) + ".md";
  r.id = std::move(id);
  r.area = std::move(area);
  r.meta = std::move(meta);
  r.body = std::move(body);
  return r;
}

// The default type matters for expected sets: "note" is indexed as a word of the other fields.
FieldValue titled(std::string title, std::string type = "note") {
  FieldValue m = FieldValue::object();
  m["title"] = std::move(title);
  m["type"] = std::move(type);
  return m;
}

constexpr const char* kId1 = "01HZY0000000000000000000A1";
constexpr const char* kId2 = "01HZY0000000000000000000B2";
constexpr const char* kId3 = "01HZY0000000000000000000C3";

// Values are read at depth, so "Ana" and the text "555" inside `contact` count, but field names do
// not. The date, the number, the bare "unknown", the flag, the null and the `valid_from` text add
// nothing. "roses" is among the other words because a tag repeats it.
TEST(IndexEntry, OtherFieldWordsSkipKeysDatesNumbersAndUnknown) {
  FieldValue meta = FieldValue::parse(R"({
    "title": "Roses", "type": "note", "tags": ["Garden", "Roses"], "due": "2025-03-14",
    "amount": 1200, "note": "unknown", "contact": {"name": "Ana", "phone": "555"},
    "valid_from": "Spring", "flag": true, "nothing": null})");
  IndexEntry e = make_index_entry(make_record(kId1, "projects", meta));
  EXPECT_THAT(e.other_words.to_vector(), ElementsAre("555", "ana", "garden", "note", "projects", "roses"));
  EXPECT_THAT(e.title_words.to_vector(), ElementsAre("roses"));
  EXPECT_THAT(e.body_words.to_vector(), IsEmpty());
}

TEST(IndexEntry, UnindexedValuePatternOnTheStoredValue) {
  struct Case {
    const char* value;
    bool indexed;
  };
  // A value is left out when the whole of it is a four-digit year with optional two-digit month
  // and day, a capital P followed by ASCII digits or capitals, or exactly "unknown". Near misses
  // are indexed: "2025-3" has a short month, "p3m" is lower case, and a trailing newline or space
  // breaks the match. Date digits may be of another script, as in "٢٠٢٥-٠٣", but those after P may
  // not, as in "P٣Y". The empty text matches no pattern but has no words to add.
  const Case cases[] = {
      {"2025", false},        {"2025-03", false},     {"2025-03-14", false}, {"P3M", false},
      {"P1Y2M10DT2H", false}, {"unknown", false},     {"٢٠٢٥-٠٣", false},   {"Unknown", true},
      {"2025-03-14\n", true}, {"2025-3", true},       {"p3m", true},         {"P", true},
      {"2025-03-14-01", true}, {"12345", true},       {"unknowns", true},    {"", false},
      {"P0", false},          {"P1Y!", true},         {"P1y", true},         {"2025-03-1", true},
      {"202", true},          {"2025_03", true},      {"2025-0a", true},     {"2025-٣", true},
      {"2025-٠٣", false},    {"unknown ", true},     {"P٣Y", true},        {"-2025", true},
  };
  for (const auto& c : cases) {
    // No type is set and "wishes" gives a single word, so a size above 1 can come only from
    // `text`. An area with a longer label, such as "infrastructure", would make this test true for
    // every case.
    FieldValue meta = FieldValue::object();
    meta["text"] = c.value;
    IndexEntry e = make_index_entry(make_record(kId1, "wishes", meta));
    // Without the value only the area words are left.
    bool has_more = e.other_words.size() > 1;
    EXPECT_EQ(has_more, c.indexed) << c.value;
  }
}

TEST(IndexEntry, AreaAndTypeLabels) {
  // The label checked below supplies "and", "equipment" and "services", and the raw name stays
  // searchable beside it. "or" and "service" are not in that label. "boiler" is missing because
  // title words are kept apart from the other words.
  IndexEntry infra = make_index_entry(make_record(kId1, "infrastructure", titled("Boiler", "infrastructure")));
  EXPECT_THAT(infra.other_words.to_vector(),
              ElementsAre("and", "equipment", "infrastructure", "or", "service", "services"));
  IndexEntry about = make_index_entry(make_record(kId1, "myself", titled("Me", "about-me")));
  EXPECT_THAT(about.other_words.to_vector(), ElementsAre("about", "me", "myself"));
  // Names outside the known areas and types are still indexed as they stand.
  IndexEntry odd = make_index_entry(make_record(kId1, "elsewhere", titled("X", "gadget")));
  EXPECT_THAT(odd.other_words.to_vector(), ElementsAre("elsewhere", "gadget"));
  EXPECT_EQ(area_or_type_label("infrastructure"), "Equipment and services");
  EXPECT_EQ(area_or_type_label("Note"), std::nullopt);
}

TEST(IndexEntry, TitleWords) {
  // Without a title the id stands in for it, folded to lower case like other text.
  IndexEntry no_title = make_index_entry(make_record(kId1, "legacy", FieldValue::object(), "Body text"));
  EXPECT_THAT(no_title.title_words.to_vector(), ElementsAre("01hzy0000000000000000000a1"));
  EXPECT_THAT(no_title.other_words.to_vector(), ElementsAre("legacy"));
  EXPECT_THAT(no_title.body_words.to_vector(), ElementsAre("body", "text"));
  // A title that is present but has no letters or digits gives an empty set; the id does not step
  // in here.
  IndexEntry punct = make_index_entry(make_record(kId1, "legacy", titled("?!")));
  EXPECT_THAT(punct.title_words.to_vector(), IsEmpty());
  IndexEntry list_title = make_index_entry(make_record(kId1, "legacy", FieldValue::parse(R"({"title":["A b","C"]})")));
  EXPECT_THAT(list_title.title_words.to_vector(), ElementsAre("a", "b", "c"));
  // Front matter that could not be read still gives area, id and body words.
  Record broken = make_record(kId1, "people", FieldValue(), "Ана");
  // The default FieldValue stands for the unreadable front matter. The Cyrillic body "Ана" folds
  // to Latin "ana".
  IndexEntry b = make_index_entry(std::move(broken));
  EXPECT_THAT(b.other_words.to_vector(), ElementsAre("people"));
  EXPECT_THAT(b.body_words.to_vector(), ElementsAre("ana"));
}

TEST(Index, OrderByRawTitleThenSource) {
  // The order compares raw title bytes, not folded words: "Banana" comes before "apple" because
  // capitals have lower codes, and "Ćevap" comes last because its first UTF-8 byte is above ASCII.
  // An empty title stays empty and sorts first, while a null title falls back to the id. The two
  // "apple" records are settled by path, accounts before people.
  std::vector<Record> rs;
  rs.push_back(make_record(kId1, "people", titled("cherry")));
  rs.push_back(make_record(kId2, "people", titled("apple")));
  rs.push_back(make_record(kId3, "people", titled("Banana")));
  rs.push_back(make_record("01HZY0000000000000000000D4", "people", titled("Ćevap")));
  rs.push_back(make_record("01HZY0000000000000000000E5", "people", titled("")));
  FieldValue null_title = FieldValue::object();
  null_title["title"] = nullptr;
  rs.push_back(make_record("01HZY0000000000000000000F6", "people", null_title));
  rs.push_back(make_record(kId2, "accounts", titled("apple")));
  Index index = index_records(std::move(rs));
  EXPECT_THAT(order_of(index),
              ElementsAre("|records/people/01HZY0000000000000000000E5.md",
                          "01HZY0000000000000000000F6|records/people/01HZY0000000000000000000F6.md",
                          "Banana|records/people/01HZY0000000000000000000C3.md",
                          "apple|records/accounts/01HZY0000000000000000000B2.md",
                          "apple|records/people/01HZY0000000000000000000B2.md",
                          "cherry|records/people/01HZY0000000000000000000A1.md",
                          "Ćevap|records/people/01HZY0000000000000000000D4.md"));
}

TEST(Index, LookupsById) {
  std::vector<Record> rs;
  rs.push_back(make_record(kId1, "people", titled("B")));
  rs.push_back(make_record(kId1, "accounts", titled("C")));
  rs.push_back(make_record(kId2, "people", titled("A")));
  Index index = index_records(std::move(rs));
  // Files sharing an id come back in path order, not index order: by title "B" in people would
  // precede "C" in accounts, yet accounts is first. find_record gives the first of these, and ids
  // match case-sensitively.
  auto both = files_for_id(index, kId1);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0]->record.source, "records/accounts/01HZY0000000000000000000A1.md");
  EXPECT_EQ(both[1]->record.source, "records/people/01HZY0000000000000000000A1.md");
  ASSERT_NE(find_record(index, kId1), nullptr);
  EXPECT_EQ(find_record(index, kId1)->record.source, both[0]->record.source);
  EXPECT_EQ(find_record(index, kId3), nullptr);
  EXPECT_THAT(files_for_id(index, "01hzy0000000000000000000a1"), IsEmpty());
}

TEST(Index, VocabularyCountsFollowRemovalsAndEdits) {
  std::vector<Record> rs;
  rs.push_back(make_record(kId1, "people", titled("Zebra"), "zebra zebra"));
  rs.push_back(make_record(kId2, "people", titled("Horse"), "a zebra"));
  Index index = index_records(std::move(rs));
  EXPECT_EQ(index.vocabulary().count("zebra"), 2u);  // once per entry, however many fields
  EXPECT_EQ(index.vocabulary().count("people"), 2u);
  reindex_parsed(index, "records/people/01HZY0000000000000000000A1.md", std::nullopt);
  EXPECT_EQ(index.vocabulary().count("zebra"), 1u);
  // A record passed for a path already in the index replaces the entry there, so the words of the
  // old body must be given up: "zebra" drops from 1 to 0 and the entry count stays 1.
  reindex_parsed(index, "records/people/01HZY0000000000000000000B2.md",
                 make_record(kId2, "people", titled("Horse"), "a mule"));
  EXPECT_EQ(index.vocabulary().count("zebra"), 0u);
  EXPECT_EQ(index.vocabulary().count("mule"), 1u);
  ASSERT_EQ(index.entries().size(), 1u);
  EXPECT_TRUE(index.entries()[0].body_words.contains("mule"));
}

// Word sets read their texts through the vocabulary: they must stay right
// when the index moves, when the vocabulary grows far past its first size,
// and when words of other entries go and their ids are taken again.
TEST(Index, WordSetsStayRightWhenTheIndexMovesAndGrows) {
  // Makes records for the half-open range [first, last). "zebra" and "shared" occur in every one,
  // while the numbered words belong to one record each: record 1 has "title1", "body1" and
  // "word7".
  auto records_from = [](int first, int last) {
    std::vector<Record> rs;
    for (int i = first; i < last; ++i) {
      char id[32];
      std::snprintf(id, sizeof id, "01HZY000000000000000%06d", i);
      rs.push_back(make_record(id, "people", titled("Title" + std::to_string(i) + " zebra"),
                               "body" + std::to_string(i) + " shared word" + std::to_string(i * 7)));
    }
    return rs;
  };
  Index first = index_records(records_from(0, 2));
  Index moved(std::move(first));
  Index kept = index_records(records_from(900, 903));
  // Move assignment lands on an index that already holds records 900 to 902, so their entries and
  // words must be gone afterwards; the final comparison would show any left over.
  kept = std::move(moved);
  for (Record& r : records_from(2, 600)) {
    // The path is copied out first because the record that holds it is moved in the same call.
    const std::string source = r.source;
    reindex_parsed(kept, source, std::move(r));
  }
  // Every third record goes, then comes back with other words.
  for (int i = 0; i < 600; i += 3) {
    char id[32];
    std::snprintf(id, sizeof id, "01HZY000000000000000%06d", i);
    reindex_parsed(kept, std::string("records/people/") + id + ".md", std::nullopt);
  }
  std::vector<Record> final_records = records_from(0, 600);
  for (int i = 0; i < 600; i += 3) {
    Record r = make_record(final_records[i].id, "people", titled("Again" + std::to_string(i)), "other words");
    // The record is needed twice, once for the fresh build to compare with and once for the index
    // under change, so a clone is kept before the original is moved.
    final_records[i] = records::clone_record(r);
    const std::string source = r.source;
    reindex_parsed(kept, source, std::move(r));
  }
  Index target = std::move(kept);
  expect_same_index(target, index_records(std::move(final_records)));
  const IndexEntry* one = find_record(target, "01HZY000000000000000000001");
  ASSERT_NE(one, nullptr);
  EXPECT_THAT(one->title_words.to_vector(), ElementsAre("title1", "zebra"));
  EXPECT_TRUE(one->body_words.contains("word7"));
  // Membership is by whole word: "word7" does not make its prefix "word" present. lower_bound
  // gives the first word not below its argument, here "shared" among "body1", "shared" and
  // "word7".
  EXPECT_FALSE(one->body_words.contains("word"));
  EXPECT_EQ(*one->body_words.lower_bound("s"), "shared");

  // An entry that belongs to no index must also keep its words readable after a move.
  IndexEntry alone = make_index_entry(make_record(kId1, "people", titled("Lone words"), "body"));
  IndexEntry carried = std::move(alone);
  EXPECT_THAT(carried.title_words.to_vector(), ElementsAre("lone", "words"));
}

TEST(Index, PathsThatAreNoRecordFilesChangeNothing) {
  std::vector<Record> rs;
  rs.push_back(make_record(kId1, "people", titled("Ana"), "garden"));
  Index index = index_records(std::vector<Record>{rs[0]});
  for (const char* path : {"app/settings.json", "history/01HZY0000000000000000000A1/20260101T000000Z.md",
                           "records/people/unknown.md", "audit/log.jsonl"}) {
    reindex_parsed(index, path, std::nullopt);
    expect_same_index(index, index_records(std::vector<Record>{rs[0]}));
  }
  // A history copy parsed as something is still never indexed.
  Record copy = rs[0];
  copy.source = "history/01HZY0000000000000000000A1/20260101T000000Z.md";
  // The copy carries the id of the live record, so this would show up as a second or replaced
  // entry if the id alone decided; the path must rule it out.
  reindex_parsed(index, copy.source, copy);
  expect_same_index(index, index_records(std::vector<Record>{rs[0]}));
}

// Random change sequences: the index kept up to date path by path must equal
// a fresh index of the same records after every step.
TEST(Index, IncrementalRefreshEqualsRebuild) {
  const std::vector<std::string> areas = {"people", "accounts", "legacy", "infrastructure"};
  const std::vector<std::string> lexicon = {"garden", "Vrt", "Ђорђе", "Čačak", "zebra", "house", "kuća",
                                            "2025-03-14", "P3M", "unknown", "note", "ana", "Ана", "ruža"};
  // The fixed seed lets a failing sequence be repeated.
  std::mt19937 rng(7);
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  // Every word is followed by a separator, so "unknown" or "P3M" is never the whole text here. The
  // skipped-value patterns are reached through the tags and the contact name, which hold bare
  // lexicon words.
  auto text = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += pick(lexicon) + (rng() % 3 == 0 ? ", " : " ");
    return s;
  };
  auto make = [&](const std::string& id, const std::string& area) {
    FieldValue meta = FieldValue::object();
    // About one record in five has no title, which brings the fallback to the id into the
    // ordering.
    if (rng() % 5 != 0) meta["title"] = text(1 + static_cast<int>(rng() % 2));
    meta["type"] = rng() % 2 ? "note" : "infrastructure";
    meta["tags"] = FieldValue::array({pick(lexicon), pick(lexicon)});
    if (rng() % 2) meta["contact"] = FieldValue::object({{"name", pick(lexicon)}});
    return make_record(id, area, meta, text(static_cast<int>(rng() % 8)));
  };

  for (int run = 0; run < 20; ++run) {
    std::map<std::string, Record> current;  // source -> record
    Index index;
    int next_id = 0;
    for (int step = 0; step < 40; ++step) {
      // An empty map forces a create, since the other kinds pick an existing record and would
      // otherwise take a remainder by zero.
      int kind = current.empty() ? 0 : static_cast<int>(rng() % 5);
      std::vector<std::pair<std::string, std::optional<Record>>> changed;
      if (kind == 0) {  // create
        // Counting from 10000 keeps the ids equally long, and a number is not used again within a
        // run, even after a delete.
        std::string id = std::to_string(10000 + next_id++);
        id = "01HZY0000000000000000" + id;
        Record r = make(id, pick(areas));
        changed.emplace_back(r.source, r);
        current[r.source] = r;
      } else {
        auto it = std::next(current.begin(), static_cast<long>(rng() % current.size()));
        // A copy, because the move and delete branches erase the map element and still need its
        // path.
        Record old = it->second;
        if (kind == 1) {  // update body and fields
          Record r = make(old.id, old.area);
          changed.emplace_back(r.source, r);
          it->second = r;
        } else if (kind == 2) {  // move to another area: the old path goes, the new one comes
          Record r = old;
          r.area = pick(areas);
          r.source = "records/" + r.area + "/" + r.id + ".md";
          // Drawing the same area again changes nothing, so the step ends without a comparison.
          if (r.source == old.source) continue;
          current.erase(it);
          current[r.source] = r;
          changed.emplace_back(old.source, std::nullopt);
          changed.emplace_back(r.source, r);
        } else if (kind == 3) {  // title change
          Record r = old;
          r.meta["title"] = text(1);
          it->second = r;
          changed.emplace_back(r.source, r);
        } else {  // delete
          current.erase(it);
          changed.emplace_back(old.source, std::nullopt);
        }
      }
      // A transaction also touches files that are no records.
      changed.emplace_back("audit/log.jsonl", std::nullopt);
      for (auto& [path, rec] : changed) reindex_parsed(index, path, rec);
      // The map yields records by path, so the fresh build must find the title order by itself,
      // while the kept index reached it through single changes.
      std::vector<Record> all;
      for (const auto& [source, r] : current) all.push_back(r);
      Index fresh = index_records(std::move(all));
      expect_same_index(index, fresh);
      // Searches see the same entries either way.
      for (const char* query : {"garden zebra", "Ђорђе cacak", "kuca ruza unknown", "gardne hous", "a"}) {
        // A run has at most 40 records, so the limit of 1000 cuts nothing off and the full result
        // lists are compared, including their order and the close words found for misspellings
        // such as "gardne".
        auto kept = search_index(index, query, 1000);
        auto rebuilt = search_index(fresh, query, 1000);
        ASSERT_EQ(kept.size(), rebuilt.size()) << query;
        for (std::size_t i = 0; i < kept.size(); ++i) {
          EXPECT_EQ(kept[i].entry->record.source, rebuilt[i].entry->record.source) << query;
          EXPECT_EQ(kept[i].close_words, rebuilt[i].close_words) << query;
        }
      }
      // An entry made on its own has the same words as in the index.
      for (const auto& e : fresh.entries()) {
        IndexEntry alone = make_index_entry(e.record);
        EXPECT_EQ(alone.title_words.to_vector(), e.title_words.to_vector());
        EXPECT_EQ(alone.other_words.to_vector(), e.other_words.to_vector());
        EXPECT_EQ(alone.body_words.to_vector(), e.body_words.to_vector());
        EXPECT_EQ(alone.title_or_id(), e.title_or_id());
      }
      // A failed ASSERT inside expect_same_index leaves only that helper, so this check is what
      // stops the test at the first step that differs.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace quen::index
