/*
 * Turns the embedded JSON Schema documents into one compiled validator plus lists of field names,
 * then uses both to word the messages for a front matter. build_schema_set parses and registers
 * the documents, noting their property names on the way, and compiles the entry document last,
 * since it may refer to the others. check_front_matter runs the validator, keeps one message per
 * top-level field and adds a line about unknown fields from the name lists. A broken schema
 * document aborts the process, while a bad front matter just yields messages.
 */
#include "core/records/schema.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unordered_map>

// The schema documents, embedded at build time.
extern const unsigned char quen_schema_record[];
// The arrays are declared without a bound, so sizeof cannot measure them and each length comes as
// a symbol of its own.
extern const std::size_t quen_schema_record_size;
extern const unsigned char quen_schema_common[];
extern const std::size_t quen_schema_common_size;
#define QUEN_TYPE_SCHEMA(sym)              \
  extern const unsigned char sym[];        \
  extern const std::size_t sym##_size;
QUEN_TYPE_SCHEMA(quen_schema_about_me)
QUEN_TYPE_SCHEMA(quen_schema_account)
QUEN_TYPE_SCHEMA(quen_schema_decision)
QUEN_TYPE_SCHEMA(quen_schema_document)
QUEN_TYPE_SCHEMA(quen_schema_event)
QUEN_TYPE_SCHEMA(quen_schema_infrastructure)
QUEN_TYPE_SCHEMA(quen_schema_note)
QUEN_TYPE_SCHEMA(quen_schema_obligation)
QUEN_TYPE_SCHEMA(quen_schema_person)
QUEN_TYPE_SCHEMA(quen_schema_procedure)
QUEN_TYPE_SCHEMA(quen_schema_project)
QUEN_TYPE_SCHEMA(quen_schema_wish)
#undef QUEN_TYPE_SCHEMA

namespace quen::records {

namespace {

// Views the bytes in place; the explicit length means no terminating zero is needed.
std::string_view text_of(const unsigned char* bytes, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

[[noreturn]] void fault(const char* message) {
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// These texts follow a field name and a colon, as in "due: must be a date like 2026-09-24".
constexpr std::string_view kDateText = "must be a date like 2026-09-24";
constexpr std::string_view kFuzzyDateText =
    "must be a year (1998), a month (2025-03), a day (2025-03-14), or \u201Cunknown\u201D";
constexpr std::string_view kPeriodText = "must be a period like P3M (3 months) or P1Y (1 year)";
constexpr std::string_view kReviewText =
    "must be a period like P3M (3 months) or P1Y (1 year), or \u201Cnever\u201D";
constexpr std::string_view kIdText = "must be a record id (26 letters and digits)";
constexpr std::string_view kTitleText = "must not be empty";

// The tailored text of a field, which replaces every validator message under it.
std::optional<std::string_view> tailored_text(std::string_view field) {
  // Built on the first call. Keys and values are views of string literals, so they stay valid; a
  // field not listed, such as tags, keeps the validator's own message.
  static const std::unordered_map<std::string_view, std::string_view> kTexts = {
      {"due", kDateText},          {"stated", kDateText},        {"created", kDateText},
      {"expires", kDateText},      {"last_done", kDateText},     {"last_verified", kDateText},
      {"issued", kFuzzyDateText},  {"decided", kFuzzyDateText},  {"end_date", kFuzzyDateText},
      {"date", kFuzzyDateText},    {"valid_from", kFuzzyDateText}, {"valid_until", kFuzzyDateText},
      {"lead_time", kPeriodText},  {"recurrence", kPeriodText},  {"review_interval", kReviewText},
      {"id", kIdText},             {"superseded_by", kIdText},   {"supersedes", kIdText},
      {"procedure", kIdText},      {"links", kIdText},           {"files", kIdText},
      {"depends_on", kIdText},     {"legal_documents", kIdText}, {"title", kTitleText},
  };
  auto it = kTexts.find(field);
  if (it == kTexts.end()) return std::nullopt;
  return it->second;
}

// The first segment of an instance location: leading "/" skipped, up to the
// next "/"; "~0" and "~1" stay as written.
std::string_view first_segment(std::string_view pointer) {
  // For "/links/0/id" start is 1 and the next slash is at 6, which gives "links". An empty pointer
  // or a lone "/" gives the empty segment, which the caller takes as the whole front matter.
  std::size_t start = pointer.find_first_not_of('/');
  if (start == std::string_view::npos) return {};
  auto end = pointer.find('/', start);
  return pointer.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

constexpr std::string_view kTypePrefix = "types/";
constexpr std::string_view kSchemaSuffix = ".schema.json";

// The name is also the tail of the `$id` that build_schema_set expects, so renaming an entry means
// changing its document too.
const BuiltInSchema kBuiltIn[] = {
    {"record.schema.json", text_of(quen_schema_record, quen_schema_record_size)},
    {"common.schema.json", text_of(quen_schema_common, quen_schema_common_size)},
    {"types/about-me.schema.json", text_of(quen_schema_about_me, quen_schema_about_me_size)},
    {"types/account.schema.json", text_of(quen_schema_account, quen_schema_account_size)},
    {"types/decision.schema.json", text_of(quen_schema_decision, quen_schema_decision_size)},
    {"types/document.schema.json", text_of(quen_schema_document, quen_schema_document_size)},
    {"types/event.schema.json", text_of(quen_schema_event, quen_schema_event_size)},
    {"types/infrastructure.schema.json", text_of(quen_schema_infrastructure, quen_schema_infrastructure_size)},
    {"types/note.schema.json", text_of(quen_schema_note, quen_schema_note_size)},
    {"types/obligation.schema.json", text_of(quen_schema_obligation, quen_schema_obligation_size)},
    {"types/person.schema.json", text_of(quen_schema_person, quen_schema_person_size)},
    {"types/procedure.schema.json", text_of(quen_schema_procedure, quen_schema_procedure_size)},
    {"types/project.schema.json", text_of(quen_schema_project, quen_schema_project_size)},
    {"types/wish.schema.json", text_of(quen_schema_wish, quen_schema_wish_size)},
};

}  // namespace

std::span<const BuiltInSchema> built_in_schemas() { return kBuiltIn; }

struct SchemaSet::Impl {
  JsonSchemaValidator validator;
  // Keyed by type, such as "about-me"; the vectors keep the document's order, which
  // type_only_fields passes on.
  std::unordered_map<std::string, std::vector<std::string>> type_fields;
  FieldNameSet common_fields;
};

SchemaSet::SchemaSet() : impl_(std::make_unique<Impl>()) {}
// Defaulted here and not in the header because unique_ptr needs the complete Impl to delete it.
SchemaSet::~SchemaSet() = default;
// A moved-from set holds a null impl_, so its accessors must not be called until it is assigned
// again.
SchemaSet::SchemaSet(SchemaSet&&) noexcept = default;
SchemaSet& SchemaSet::operator=(SchemaSet&&) noexcept = default;

const JsonSchemaValidator& SchemaSet::validator() const { return impl_->validator; }
const FieldNameSet& SchemaSet::common_fields() const { return impl_->common_fields; }
const std::vector<std::string>* SchemaSet::type_fields(std::string_view type) const {
  auto it = impl_->type_fields.find(std::string(type));
  // The pointer leads into the Impl on the heap, so it survives a move of the SchemaSet but not
  // its destruction.
  return it == impl_->type_fields.end() ? nullptr : &it->second;
}

SchemaSet build_schema_set() { return build_schema_set(kBuiltIn); }

SchemaSet build_schema_set(std::span<const BuiltInSchema> documents) {
  SchemaSet set;
  SchemaSet::Impl& impl = set.impl();
  SchemaRegistry registry;
  bool have_root = false;
  for (const auto& doc : documents) {
    // Exceptions are switched off, so bad JSON comes back as a discarded value and ends in the
    // fixed message below.
    FieldValue parsed = FieldValue::parse(doc.text, nullptr, false);
    if (parsed.is_discarded()) fault("built-in schema is JSON");
    std::string uri = std::string(kSchemaBaseUri) + std::string(doc.name);
    auto id = parsed.find("$id");
    if (!parsed.is_object() || id == parsed.end() || *id != uri) fault("built-in schema registers");
    if (doc.name == "record.schema.json") have_root = true;

    // The name sets, from the document's `properties` in order.
    const FieldValue* properties = nullptr;
    // Points into parsed, so it must be used before parsed is moved into the registry at the end
    // of the loop body.
    if (auto p = parsed.find("properties"); p != parsed.end() && p->is_object()) properties = &*p;
    if (doc.name == "common.schema.json") {
      if (properties)
        for (auto it = properties->begin(); it != properties->end(); ++it) impl.common_fields.insert(it.key());
    } else if (doc.name.size() > kTypePrefix.size() + kSchemaSuffix.size() &&
               doc.name.substr(0, kTypePrefix.size()) == kTypePrefix &&
               doc.name.substr(doc.name.size() - kSchemaSuffix.size()) == kSchemaSuffix) {
      // "types/note.schema.json" has 22 characters; less 6 for the prefix and 12 for the suffix, 4
      // remain: "note". The size test above keeps the key from being empty.
      std::string key(doc.name.substr(kTypePrefix.size(),
                                      doc.name.size() - kTypePrefix.size() - kSchemaSuffix.size()));
      std::vector<std::string> names;
      if (properties)
        for (auto it = properties->begin(); it != properties->end(); ++it) names.push_back(it.key());
      // Stored even when the document has no properties, so a known type gives an empty list and
      // not null.
      impl.type_fields[key] = std::move(names);
    }

    if (!registry.add(uri, std::move(parsed))) fault("built-in schema registers");
  }
  // Checked after the loop because the entry document may stand anywhere in the list.
  if (!have_root) fault("root schema is present");
  auto compiled = JsonSchemaValidator::compile(registry, std::string(kSchemaBaseUri) + "record.schema.json");
  if (!compiled) {
    if (compiled.error().kind == SchemaBuildError::Kind::kUnresolvedRef) fault("built-in schemas resolve");
    fault("built-in schema compiles");
  }
  impl.validator = std::move(*compiled);
  return set;
}

std::vector<std::string> check_front_matter(const SchemaSet& schemas, const FrontMatter& meta) {
  // The set sorts by bytes and drops repeats: two links without an id give one "id: is missing".
  std::set<std::string> result;
  std::map<std::string, std::string, std::less<>> first_per_field;
  for (const auto& error : schemas.validator().validate(meta)) {
    // The error's location is the object that lacks the property, so the name is taken from the
    // parameters. These messages skip the one-per-field rule.
    if (error.keyword == "required") {
      const auto& property = error.params["property"];
      std::string name = property.is_string() ? property.get<std::string>() : json_text(property);
      result.insert(name + ": is missing");
      continue;
    }
    // Left out here because unknown fields are gathered into a single line further down.
    if (error.keyword == "unevaluatedProperties") continue;
    std::string_view field = first_segment(error.instance_location);
    // The first error of a field wins: "/tags/0" and "/tags/1" both count as "tags".
    if (first_per_field.find(field) != first_per_field.end()) continue;
    std::string message;
    // An error of the front matter as a whole has no field to name, so it goes without a prefix.
    if (field.empty()) {
      message = error.message;
    } else {
      auto tailored = tailored_text(field);
      message = std::string(field) + ": " + (tailored ? std::string(*tailored) : error.message);
    }
    first_per_field.emplace(std::string(field), std::move(message));
  }
  for (auto& [field, message] : first_per_field) result.insert(std::move(message));

  if (meta.is_object()) {
    auto type = meta.find("type");
    // A type that is not text is read through its display text, so ["note"] still finds the fields
    // of note.
    std::optional<std::string> type_text = field_text(type == meta.end() ? nullptr : &*type);
    // Null for an unknown type: with no list to compare against, stray fields go unreported and
    // the error on type stands alone.
    const std::vector<std::string>* fields = type_text ? schemas.type_fields(*type_text) : nullptr;
    if (fields) {
      std::string unknown;
      std::size_t count = 0;  // counted, since an empty key is a key too
      for (auto it = meta.begin(); it != meta.end(); ++it) {
        if (!is_unknown_field(schemas.common_fields(), *fields, it.key())) continue;
        // The separator depends on the count and not on the text so far, so an empty key followed
        // by "a" gives ", a".
        if (count++ > 0) unknown += ", ";
        unknown += it.key();
      }
      if (count > 0)
        result.insert("unknown field(s): " + unknown +
                      " (secrets never belong in records; see docs/data-format.md)");
    }
  }
  return {result.begin(), result.end()};
}

std::vector<std::string> type_only_fields(const SchemaSet& schemas, std::string_view type) {
  std::vector<std::string> out;
  const auto* fields = schemas.type_fields(type);
  if (!fields) return out;
  // Names that the common document shares, such as type and statement, drop out; account keeps
  // provider, credential_location, recovery_method and mfa.
  for (const auto& name : *fields)
    if (schemas.common_fields().find(name) == schemas.common_fields().end()) out.push_back(name);
  return out;
}

bool is_unknown_field(const FieldNameSet& common_fields, const std::vector<std::string>& type_fields,
                      std::string_view key) {
  // Names are compared exactly, so "Title" is unknown although "title" is common.
  if (common_fields.find(key) != common_fields.end()) return false;
  return std::find(type_fields.begin(), type_fields.end(), key) == type_fields.end();
}

}  // namespace quen::records
