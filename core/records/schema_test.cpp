/*
 * Runs the schema checks against the real embedded documents, and the failure paths of the build
 * against small broken ones. Front matter cases start from the smallest valid record of a type,
 * change a few keys and compare the whole list of messages, so an extra message fails a test just
 * as a missing one does. Other tests hold the tables of record_types.h against the documents, so
 * that a field added on one side alone shows up. The compiled set is built once and shared, which
 * works because the tests only read it.
 */
#include "core/records/schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records/record_types.h"

namespace quen::records {
namespace {

using ::testing::ElementsAreArray;
using Json = nlohmann::ordered_json;

// Built on first use and kept for the whole run, so the documents are compiled once and not per
// test. Being a local static, it also does not depend on the order in which the globals of other
// files are set up.
const SchemaSet& schemas() {
  static const SchemaSet set = build_schema_set();
  return set;
}


// A valid front matter of the type, with only its required fields.
Json valid_record(const std::string& type) {
  // The common part, written as a note. The null values keep their keys present without a value,
  // which is different from leaving the keys out: a missing required key would be reported.
  Json m = Json::parse(R"({"schema_version": 1, "id": "01JABCDEFGHJKMNPQRSTVWXYZ0", "type": "note",
      "statement": "fact", "area": "myself", "title": "A record", "created": "2025-03-14",
      "last_verified": null, "review_interval": "P1Y", "valid_from": "unknown", "valid_until": null,
      "superseded_by": null, "do_not_touch": false})");
  // Set before the type's own fields are merged in, and it replaces the "note" of the text above.
  m["type"] = type;
  // What each type needs beyond the common part; an empty object means the common part is enough.
  // The value is const, and operator[] on a const object requires the key to exist, so a new
  // record type must get an entry here before valid_record is called with it.
  const Json own = Json::parse(R"({
    "note": {},
    "decision": {"statement": "decision", "decided": "2025-03"},
    "wish": {"statement": "decision", "stated": "2024-11-02", "applies_when": ["death"], "action": "notify"},
    "person": {"relationship": "sister"},
    "project": {"status": "active"},
    "account": {"provider": "Bank", "credential_location": "the red notebook", "recovery_method": "branch visit"},
    "infrastructure": {"kind": "server"},
    "document": {"kind": "legal", "physical_location": "top drawer"},
    "obligation": {"due": "2026-09-24", "recurrence": null, "consequence": "a fine"},
    "procedure": {"kind": "routine", "destructive": false},
    "about-me": {"section": "identity"},
    "event": {"statement": "historical", "date": "1998"}
  })");
  // Overwrites as well as adds: for a decision, statement changes from "fact" to "decision" and
  // decided is new.
  for (auto it = own[type].begin(); it != own[type].end(); ++it) m[it.key()] = *it;
  return m;
}

TEST(CheckFrontMatter, AValidRecordOfEachTypePasses) {
  // Goes through the type table and not a list of its own, so a type added there is tested here
  // without further change.
  for (auto type : kRecordTypes) {
    EXPECT_THAT(check_front_matter(schemas(), valid_record(std::string(type))), ::testing::IsEmpty()) << type;
  }
  // Every optional field, filled in well, passes too.
  Json full = valid_record("account");
  // update replaces keys that exist and appends the rest, so last_verified goes from null to a
  // date. The empty do_not_touch_note is deliberate input: with do_not_touch true the note has to
  // be present, but it may be empty. The link id begins with 7, which is accepted, whereas the
  // table below has one beginning with 8 that is refused.
  full.update(Json::parse(R"({"last_verified": "2025-06-01", "review_interval": "never", "valid_from": "2019-05",
      "valid_until": "2030", "supersedes": null, "important": true, "compartment": "c3", "language": "sr-Cyrl",
      "tags": ["bank", "money"], "links": [{"id": "7ZZZZZZZZZZZZZZZZZZZZZZZZZ", "rel": "parent"}],
      "files": ["01JABCDEFGHJKMNPQRSTVWXYZ1"], "mfa": ["totp", "fido2"], "do_not_touch": true,
      "do_not_touch_note": ""})"));
  EXPECT_THAT(check_front_matter(schemas(), full), ::testing::IsEmpty());
}

// One row of the table. The changes are applied in a fixed order, first set and then remove, to a
// fresh valid record of the type.
struct Case {
  const char* name;
  // Picks the starting record; set may still overwrite the type key, as the rows on unknown and
  // malformed types do.
  const char* type;
  // Null is a marker and not an empty patch: it makes the test put in a title of 201 characters. A
  // row without changes uses "{}".
  const char* set;                   // JSON object of keys to set (in this order)
  std::vector<const char*> remove;   // keys to take away
  // Compared in order, so several messages must be listed sorted by bytes; an empty list means the
  // record is valid.
  std::vector<std::string> want;     // the messages, exactly
};

// Must stay above kCases, whose initializer uses it: globals of one file are initialized from top
// to bottom.
const std::string kUnknownTail = " (secrets never belong in records; see docs/data-format.md)";

// Rows that show less obvious rules: "link without id" expects "id: is missing" with no mention of
// links, because a missing property is named by itself. "repeats appear once" lacks the id in two
// links and in the record, yet expects a single line. "unknown type" also removes title and adds
// zeta, but only the type is reported. In the calendar rows 2024-02-29 passes while 2025-02-29 and
// 1900-02-29 fail, 1900 not being a leap year.
const Case kCases[] = {
    // Tailored texts.
    {"missing title", "note", "{}", {"title"}, {"title: is missing"}},
    {"empty title", "note", R"({"title": ""})", {}, {"title: must not be empty"}},
    {"title too long", "note", nullptr, {}, {"title: must not be empty"}},
    {"title not text", "note", R"({"title": 5})", {}, {"title: must not be empty"}},
    {"month 13", "note", R"({"created": "2025-13-01"})", {}, {"created: must be a date like 2026-09-24"}},
    {"due wrong form", "obligation", R"({"due": "24.09.2026"})", {}, {"due: must be a date like 2026-09-24"}},
    {"stated", "wish", R"({"stated": "2024"})", {}, {"stated: must be a date like 2026-09-24"}},
    {"expires", "document", R"({"expires": "soon"})", {}, {"expires: must be a date like 2026-09-24"}},
    {"last_done", "obligation", R"({"last_done": 20250101})", {}, {"last_done: must be a date like 2026-09-24"}},
    {"last_verified", "note", R"({"last_verified": "2025"})", {},
     {"last_verified: must be a date like 2026-09-24"}},
    {"decided unknown", "decision", R"({"decided": "unknown"})", {},
     {"decided: must be a year (1998), a month (2025-03), a day (2025-03-14), or \u201Cunknown\u201D"}},
    {"issued", "document", R"({"issued": "March"})", {},
     {"issued: must be a year (1998), a month (2025-03), a day (2025-03-14), or \u201Cunknown\u201D"}},
    {"end_date", "event", R"({"end_date": "98"})", {},
     {"end_date: must be a year (1998), a month (2025-03), a day (2025-03-14), or \u201Cunknown\u201D"}},
    {"date", "event", R"({"date": null})", {},
     {"date: must be a year (1998), a month (2025-03), a day (2025-03-14), or \u201Cunknown\u201D"}},
    {"valid_from", "note", R"({"valid_from": "2025-3"})", {},
     {"valid_from: must be a year (1998), a month (2025-03), a day (2025-03-14), or \u201Cunknown\u201D"}},
    {"valid_until", "note", R"({"valid_until": "Unknown"})", {},
     {"valid_until: must be a year (1998), a month (2025-03), a day (2025-03-14), or \u201Cunknown\u201D"}},
    {"review_interval P", "note", R"({"review_interval": "P"})", {},
     {"review_interval: must be a period like P3M (3 months) or P1Y (1 year), or \u201Cnever\u201D"}},
    {"review_interval order", "note", R"({"review_interval": "P1M1Y"})", {},
     {"review_interval: must be a period like P3M (3 months) or P1Y (1 year), or \u201Cnever\u201D"}},
    {"lead_time never", "obligation", R"({"lead_time": "never"})", {},
     {"lead_time: must be a period like P3M (3 months) or P1Y (1 year)"}},
    {"recurrence", "obligation", R"({"recurrence": "monthly"})", {},
     {"recurrence: must be a period like P3M (3 months) or P1Y (1 year)"}},
    {"id", "note", R"({"id": "01jabcdefghjkmnpqrstvwxyz0"})", {}, {"id: must be a record id (26 letters and digits)"}},
    {"id starting with 8", "note", R"({"id": "81JABCDEFGHJKMNPQRSTVWXYZ0"})", {},
     {"id: must be a record id (26 letters and digits)"}},
    {"superseded_by", "note", R"({"superseded_by": "01JABCDEFGHJKMNPQRSTVWXYZ"})", {},
     {"superseded_by: must be a record id (26 letters and digits)"}},
    {"supersedes", "note", R"({"supersedes": "01JABCDEFGHJKMNPQRSTVWXYZI"})", {},
     {"supersedes: must be a record id (26 letters and digits)"}},
    {"procedure", "obligation", R"({"procedure": ""})", {}, {"procedure: must be a record id (26 letters and digits)"}},
    {"files", "note", R"({"files": ["01JABCDEFGHJKMNPQRSTVWXYZ0", "01JABCDEFGHJKMNPQRSTVWXYZ0"]})", {},
     {"files: must be a record id (26 letters and digits)"}},
    {"depends_on", "infrastructure", R"({"depends_on": "01JABCDEFGHJKMNPQRSTVWXYZ0"})", {},
     {"depends_on: must be a record id (26 letters and digits)"}},
    {"legal_documents", "wish", R"({"legal_documents": [7]})", {},
     {"legal_documents: must be a record id (26 letters and digits)"}},
    {"link with an extra key", "note", R"({"links": [{"id": "01JABCDEFGHJKMNPQRSTVWXYZ0", "note": "x"}]})", {},
     {"links: must be a record id (26 letters and digits)"}},

    // The validator's own messages, one of each.
    {"const", "note", R"({"schema_version": 2})", {}, {"schema_version: 1 was expected"}},
    {"const, quoted number", "note", R"({"schema_version": "1"})", {}, {"schema_version: 1 was expected"}},
    {"const statement", "decision", R"({"statement": "fact"})", {}, {"statement: \"decision\" was expected"}},
    {"enum of two", "note", R"({"statement": "decision"})", {},
     {"statement: \"decision\" is not one of \"fact\" or \"historical\""}},
    {"enum of three", "decision", R"({"statement": "opinion"})", {},
     {"statement: \"opinion\" is not one of \"fact\", \"decision\" or \"historical\""}},
    {"enum of four", "note", R"({"language": "de"})", {},
     {"language: \"de\" is not one of \"en\", \"sr-Latn\" or 2 other candidates"}},
    {"enum of twelve", "note", R"({"area": "garden"})", {},
     {"area: \"garden\" is not one of \"myself\", \"people\" or 10 other candidates"}},
    {"enum item", "account", R"({"mfa": ["sms", "carrier-pigeon"]})", {},
     {"mfa: \"carrier-pigeon\" is not one of \"totp\", \"sms\" or 5 other candidates"}},
    {"type", "note", R"({"do_not_touch": "no"})", {}, {"do_not_touch: \"no\" is not of type \"boolean\""}},
    {"type integer", "procedure", R"({"estimated_minutes": 2.5})", {},
     {"estimated_minutes: 2.5 is not of type \"integer\""}},
    {"minLength", "person", R"({"relationship": ""})", {}, {"relationship: \"\" is shorter than 1 character"}},
    {"minItems", "wish", R"({"applies_when": []})", {}, {"applies_when: [] has less than 1 item"}},
    {"uniqueItems", "note", R"({"tags": ["a", "b", "a"]})", {}, {"tags: [\"a\",\"b\",\"a\"] has non-unique elements"}},
    {"minimum", "procedure", R"({"estimated_minutes": 0})", {}, {"estimated_minutes: 0 is less than the minimum of 1"}},

    // The first error per field wins; errors of other fields all show.
    {"first error per field", "note", R"({"tags": ["", ""]})", {}, {"tags: \"\" is shorter than 1 character"}},
    {"errors of several fields, sorted", "account", R"({"provider": "", "important": "yes", "title": ""})", {},
     {"important: \"yes\" is not of type \"boolean\"", "provider: \"\" is shorter than 1 character",
      "title: must not be empty"}},

    // Missing required fields go straight into the result.
    {"missing recurrence", "obligation", "{}", {"recurrence"}, {"recurrence: is missing"}},
    {"link without id", "note", R"({"links": [{"rel": "parent"}]})", {}, {"id: is missing"}},
    {"do_not_touch without note", "note", R"({"do_not_touch": true})", {}, {"do_not_touch_note: is missing"}},
    {"sorted in byte order", "note", R"({"do_not_touch": true})", {"title"},
     {"do_not_touch_note: is missing", "title: is missing"}},
    {"missing field and a bad one", "person", R"({"relationship": 3})", {"area", "created"},
     {"area: is missing", "created: is missing", "relationship: 3 is not of type \"string\""}},
    {"repeats appear once", "note", R"({"links": [{"rel": "a"}, {"rel": "b"}]})", {"id"}, {"id: is missing"}},
    {"missing type", "note", R"({"stray": 1})", {"type", "title"}, {"type: is missing"}},

    // Unknown fields.
    {"unknown fields in stored order", "note", R"({"zeta": 1, "alpha": 2})", {},
     {"unknown field(s): zeta, alpha" + kUnknownTail}},
    {"an empty key", "note", R"({"": 1})", {}, {"unknown field(s):  (secrets never belong in records; see docs/data-format.md)"}},
    {"another type's field", "note", R"({"due": "2026-01-01"})", {}, {"unknown field(s): due" + kUnknownTail}},
    {"unknown type", "note", R"({"type": "unknownthing", "zeta": 1})", {"title"},
     {"type: \"unknownthing\" is not one of \"note\", \"decision\" or 10 other candidates"}},
    {"type as a list is read through its display text", "note", R"({"type": ["note"], "zeta": 1})", {},
     {"type: [\"note\"] is not one of \"note\", \"decision\" or 10 other candidates",
      "unknown field(s): zeta" + kUnknownTail}},
    {"type not text", "note", R"({"type": 5})", {},
     {"type: 5 is not one of \"note\", \"decision\" or 10 other candidates"}},
    {"compartment is known", "note", R"({"compartment": "c3"})", {}, {}},
    {"compartment outside the list", "note", R"({"compartment": "c9"})", {},
     {"compartment: \"c9\" is not one of \"c1\", \"c2\" or 3 other candidates"}},

    // Impossible calendar days.
    {"February 30", "note", R"({"created": "2025-02-30"})", {}, {"created: must be a date like 2026-09-24"}},
    {"not a leap year", "obligation", R"({"due": "2025-02-29"})", {}, {"due: must be a date like 2026-09-24"}},
    {"a leap year", "obligation", R"({"due": "2024-02-29"})", {}, {}},
    {"April 31, expiry", "document", R"({"expires": "2025-04-31"})", {}, {"expires: must be a date like 2026-09-24"}},
    {"impossible fuzzy day", "note", R"({"valid_from": "2025-06-31"})", {},
     {"valid_from: must be a year (1998), a month (2025-03), a day (2025-03-14), or \u201Cunknown\u201D"}},
    {"impossible decided day", "decision", R"({"decided": "1900-02-29"})", {},
     {"decided: must be a year (1998), a month (2025-03), a day (2025-03-14), or \u201Cunknown\u201D"}},

    // Accepted forms.
    {"empty tag list", "note", R"({"tags": []})", {}, {}},
    {"review never", "note", R"({"review_interval": "never"})", {}, {}},
    {"full period", "obligation", R"({"recurrence": "P1Y2M3W4D", "lead_time": "P2W"})", {}, {}},
    {"event date unknown", "event", R"({"date": "unknown", "end_date": "2025-03-14"})", {}, {}},
    {"integer as float", "procedure", R"({"estimated_minutes": 5.0})", {}, {}},
    {"do_not_touch false", "note", R"({"do_not_touch": false})", {}, {}},
};

TEST(CheckFrontMatter, GivesTheMessagesOfTheTable) {
  for (const auto& c : kCases) {
    // Made anew for each row, so changes cannot leak from one row to the next.
    Json meta = valid_record(c.type);
    if (c.set) {
      Json patch = Json::parse(c.set);
      // Keys are set in the order of the patch, and the ordered JSON type keeps it. The row with
      // zeta before alpha relies on this, since unknown fields are listed in stored order.
      for (auto it = patch.begin(); it != patch.end(); ++it) meta[it.key()] = *it;
    } else {
      // One character more than the 200 that TitleLengthCountsCharacters shows to be accepted.
      meta["title"] = std::string(201, 'x');
    }
    // Comes after the patch, so a key that is named in both would end up missing.
    for (const char* key : c.remove) meta.erase(key);
    // Checks number, order and wording at once; the row's name is printed on failure, as the loop
    // alone would not tell which row it was.
    EXPECT_THAT(check_front_matter(schemas(), meta), ElementsAreArray(c.want)) << c.name;
  }
}

// Tells a limit in characters from one in bytes by using a letter that takes two bytes in UTF-8.
TEST(CheckFrontMatter, TitleLengthCountsCharacters) {
  Json meta = valid_record("note");
  std::string title;
  for (int i = 0; i < 200; ++i) title += "\xc3\xa9";  // 200 characters, 400 bytes
  meta["title"] = title;
  // A limit of 200 bytes would already refuse this title, which has 400.
  EXPECT_THAT(check_front_matter(schemas(), meta), ::testing::IsEmpty());
  // Now 201 characters, one too many; the text is the tailored one for title, which is used for a
  // wrong length in either direction.
  meta["title"] = title + "e";
  EXPECT_THAT(check_front_matter(schemas(), meta), ElementsAreArray({"title: must not be empty"}));
}

TEST(CheckFrontMatter, AWholeFrontMatterErrorHasNoPrefix) {
  // Record reading only checks maps, but the check itself never fails.
  EXPECT_THAT(check_front_matter(schemas(), Json::array()),
              ElementsAreArray({"[] is not of type \"object\""}));
}

// Broken constant data stops the process with the fixed message of its step.
TEST(BuildSchemaSetDeathTest, BrokenDocumentsStopWithTheirMessage) {
  // Wraps body, a run of JSON members without braces, into a document whose `$id` is the base plus
  // name. That name is separate from the one a document is listed under, which lets the cases
  // below make the two disagree.
  auto doc = [](std::string name, std::string body) {
    return std::string(R"({"$schema": "https://json-schema.org/draft/2020-12/schema", "$id": ")") +
           std::string(kSchemaBaseUri) + name + "\", " + body + "}";
  };
  // Refers to the common document, so this root compiles only when that one is registered as well.
  const std::string good_root = doc("record.schema.json", R"("$ref": "common.schema.json")");
  const std::string good_common = doc("common.schema.json", R"("properties": {"a": true})");
  // Hides the outer Case within this test.
  struct Case {
    std::vector<std::pair<std::string, std::string>> docs;
    const char* message;
  };
  // Each case gets past the checks before the one it aims at. The second and third fail because
  // the `$id` does not match the listed name, the third only after two good documents were taken.
  // The good root on its own leaves its reference unresolved, and the maxItems document is well
  // registered but fails in compiling. The last has a good common document but no root.
  const Case cases[] = {
      {{{"record.schema.json", "{not json"}}, "built-in schema is JSON"},
      {{{"record.schema.json", doc("other.schema.json", "\"type\": \"object\"")}}, "built-in schema registers"},
      {{{"record.schema.json", good_root}, {"common.schema.json", good_common},
        {"types/x.schema.json", doc("common.schema.json", "\"type\": \"object\"")}},
       "built-in schema registers"},
      {{{"record.schema.json", good_root}}, "built-in schemas resolve"},
      {{{"record.schema.json", doc("record.schema.json", R"("maxItems": 1)")}}, "built-in schema compiles"},
      {{{"common.schema.json", good_common}}, "root schema is present"},
  };
  for (const auto& c : cases) {
    std::vector<BuiltInSchema> list;
    // The list holds views of the strings in cases, which outlive the call; no text is copied.
    for (const auto& [name, text] : c.docs) list.push_back({name, text});
    // The statement runs in a child process, so the abort does not end the test run. The message
    // is matched as a regular expression against what the child wrote to stderr.
    EXPECT_DEATH(build_schema_set(list), c.message) << c.message;
  }
}

TEST(SchemaSet, FieldNamesFollowTheDocuments) {
  const SchemaSet& s = schemas();
  // Compared without order, because the common names are held in a sorted set and no longer in the
  // order of their document.
  EXPECT_THAT(s.common_fields(), ::testing::UnorderedElementsAreArray(kCommonFields));
  for (const auto& info : record_type_infos()) {
    const auto* fields = s.type_fields(info.key);
    // An assertion that stops the test, since the next line dereferences the pointer.
    ASSERT_NE(fields, nullptr) << info.key;
    // Order counts here: the table must list a type's fields just as its document does.
    EXPECT_THAT(*fields, ElementsAreArray(info.fields)) << info.key;
  }
  EXPECT_EQ(s.type_fields("unknownthing"), nullptr);
  // Written out in full, so that one type is also checked against fixed names and not only against
  // the table.
  EXPECT_THAT(*s.type_fields("obligation"),
              ElementsAreArray({"type", "statement", "due", "recurrence", "lead_time", "last_done", "consequence",
                                "procedure"}));
}

TEST(SchemaSet, TypeOnlyFields) {
  EXPECT_THAT(type_only_fields(schemas(), "account"),
              ElementsAreArray({"provider", "credential_location", "recovery_method", "mfa"}));
  // A known type can give an empty list too: the fields of note are common ones without exception.
  // An empty result therefore does not tell a known type from an unknown one, as the next two
  // checks show.
  EXPECT_THAT(type_only_fields(schemas(), "note"), ::testing::IsEmpty());
  EXPECT_THAT(type_only_fields(schemas(), "unknownthing"), ::testing::IsEmpty());
  EXPECT_THAT(type_only_fields(schemas(), ""), ::testing::IsEmpty());
}

TEST(SchemaSet, UnknownFields) {
  const auto& common = schemas().common_fields();
  // Refers into the shared set, which lives until the program ends.
  const auto& wish = *schemas().type_fields("wish");
  // True means unknown. "due" is a field of obligation but not of wish, "Title" differs from the
  // common name by case, and the empty key matches nothing.
  const std::pair<const char*, bool> cases[] = {
      {"title", false}, {"compartment", false}, {"applies_when", false}, {"type", false},
      {"due", true},    {"Title", true},        {"", true},
  };
  for (const auto& [key, unknown] : cases) EXPECT_EQ(is_unknown_field(common, wish, key), unknown) << key;
}

TEST(BuiltInSchemas, DocumentsAreNamedAndTitledAsRegistered) {
  auto docs = built_in_schemas();
  // Stops the test on a wrong count, because the next lines index the first two entries.
  ASSERT_EQ(docs.size(), 14u);
  EXPECT_EQ(docs[0].name, "record.schema.json");
  EXPECT_EQ(docs[1].name, "common.schema.json");
  for (const auto& doc : docs) {
    // Unlike the build, this parse throws on bad JSON, which makes the test fail instead of ending
    // the process.
    Json parsed = Json::parse(doc.text);
    EXPECT_EQ(parsed["$schema"], "https://json-schema.org/draft/2020-12/schema") << doc.name;
    // The same rule that build_schema_set enforces, checked here with a readable failure in place
    // of an abort.
    EXPECT_EQ(parsed["$id"], std::string(kSchemaBaseUri) + std::string(doc.name));
    std::string name(doc.name);
    // The type key is cut out by its position: "types/" has 6 characters and ".schema.json" has
    // 12, together the 18 taken off. For "types/note.schema.json", 22 characters long, that leaves
    // 4 from position 6, "note".
    std::string title = name == "record.schema.json"   ? "Quenmarrow record (entry point)"
                        : name == "common.schema.json" ? "Quenmarrow record: common front matter"
                                                       : "Quenmarrow record: " + name.substr(6, name.size() - 18);
    EXPECT_EQ(parsed["title"], title) << doc.name;
  }
}

TEST(RecordTypes, Lookups) {
  // Areas and record types are separate lists that can share a word: "infrastructure" is in both,
  // while "note" is only a type and "myself" only an area.
  EXPECT_TRUE(is_area("legacy"));
  EXPECT_TRUE(is_area("infrastructure"));
  EXPECT_FALSE(is_area("note"));
  EXPECT_TRUE(is_record_type("about-me"));
  EXPECT_FALSE(is_record_type("myself"));
  ASSERT_NE(find_record_type("event"), nullptr);
  EXPECT_THAT(find_record_type("event")->statements, ElementsAreArray({"historical"}));
  // Both tables must have the same length and order, so that an index into one also fits the
  // other.
  EXPECT_EQ(record_type_infos().size(), kRecordTypes.size());
  for (std::size_t i = 0; i < kRecordTypes.size(); ++i) EXPECT_EQ(record_type_infos()[i].key, kRecordTypes[i]);
}

// The type tables agree with what the documents require: dropping each
// own required field, one at a time, is reported as missing.
TEST(RecordTypes, RequiredFieldsMatchTheDocuments) {
  for (const auto& info : record_type_infos()) {
    for (auto field : info.required) {
      // A fresh record per field, so exactly one field is missing at a time and one message is
      // expected. A field that the table calls required but the document does not would give an
      // empty list and fail.
      Json meta = valid_record(std::string(info.key));
      meta.erase(std::string(field));
      EXPECT_THAT(check_front_matter(schemas(), meta), ElementsAreArray({std::string(field) + ": is missing"}))
          << info.key;
    }
  }
  // The common fields are tried on a note, which needs nothing beyond them.
  for (auto field : kRequiredCommonFields) {
    // A missing type is left to the row "missing type" in the table above, where a title removed
    // along with it is not reported.
    if (field == "type") continue;
    Json meta = valid_record("note");
    meta.erase(std::string(field));
    EXPECT_THAT(check_front_matter(schemas(), meta), ElementsAreArray({std::string(field) + ": is missing"}))
        << field;
  }
}

}  // namespace
}  // namespace quen::records
