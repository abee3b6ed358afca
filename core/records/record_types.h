#pragma once
// The record areas, the record types and the front-matter field names that
// the built-in schema documents define. These tables and the documents are
// kept in step (a test compares them with the compiled SchemaSet).
#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace quen::records {

// The twelve area keys: the folder of a record under `records/`.
inline constexpr std::array<std::string_view, 12> kAreas = {
    "myself",         "people",   "projects", "infrastructure", "accounts", "documents",
    "finances", "administration", "obligations", "procedures", "wishes",   "legacy"};

// The twelve record type keys, in the order the entry schema lists them.
inline constexpr std::array<std::string_view, 12> kRecordTypes = {
    "note",           "decision", "wish",     "person",     "project",  "account",
    "infrastructure", "document", "obligation", "procedure", "about-me", "event"};

// The values of `statement`.
inline constexpr std::array<std::string_view, 3> kStatements = {"fact", "decision", "historical"};

// The compartment keys that older archives carry (accepted on reading only).
inline constexpr std::array<std::string_view, 5> kCompartments = {"c1", "c2", "c3", "c4", "c5"};

// The values of `language`.
inline constexpr std::array<std::string_view, 4> kLanguages = {"en", "sr-Latn", "sr-Cyrl", "mixed"};

// The common fields, in the order of the common document.
inline constexpr std::array<std::string_view, 21> kCommonFields = {
    "schema_version", "id",          "type",          "statement",   "area",         "title",
    "created",        "last_verified", "review_interval", "valid_from", "valid_until", "superseded_by",
    "supersedes",     "do_not_touch", "do_not_touch_note", "important", "compartment", "language",
    "tags",           "links",       "files"};

// The common fields every record must carry (`do_not_touch_note` is required
// only when `do_not_touch` is true).
inline constexpr std::array<std::string_view, 13> kRequiredCommonFields = {
    "schema_version", "id",         "type",        "statement",     "area",        "title",       "created",
    "last_verified",  "review_interval", "valid_from", "valid_until", "superseded_by", "do_not_touch"};

// Field names used by the time rules and the record services.
namespace field {
inline constexpr std::string_view kSchemaVersion = "schema_version";
inline constexpr std::string_view kId = "id";
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kStatement = "statement";
inline constexpr std::string_view kArea = "area";
inline constexpr std::string_view kTitle = "title";
inline constexpr std::string_view kCreated = "created";
inline constexpr std::string_view kLastVerified = "last_verified";
inline constexpr std::string_view kReviewInterval = "review_interval";
inline constexpr std::string_view kValidFrom = "valid_from";
inline constexpr std::string_view kValidUntil = "valid_until";
inline constexpr std::string_view kSupersededBy = "superseded_by";
inline constexpr std::string_view kSupersedes = "supersedes";
inline constexpr std::string_view kDoNotTouch = "do_not_touch";
inline constexpr std::string_view kDoNotTouchNote = "do_not_touch_note";
inline constexpr std::string_view kImportant = "important";
inline constexpr std::string_view kCompartment = "compartment";
inline constexpr std::string_view kLanguage = "language";
inline constexpr std::string_view kTags = "tags";
inline constexpr std::string_view kLinks = "links";
inline constexpr std::string_view kFiles = "files";
}  // namespace field

// One record type: its key, the `statement` values it allows, and its
// type_fields (the property names of its document, in order, starting with
// `type` and `statement`).
struct RecordTypeInfo {
  std::string_view key;
  std::span<const std::string_view> statements;
  std::span<const std::string_view> fields;
  std::span<const std::string_view> required;  // its own required fields, in order
};

// All twelve, in the order of kRecordTypes.
std::span<const RecordTypeInfo> record_type_infos();
// The entry of a type key; none for a text that is not a type key.
const RecordTypeInfo* find_record_type(std::string_view key);

bool is_area(std::string_view key);
bool is_record_type(std::string_view key);

// The allowed values of the enumerated type fields.
inline constexpr std::array<std::string_view, 8> kAboutMeSections = {
    "identity", "relationships", "history", "routines", "preferences", "comforts", "sources-of-distress",
    "important-places"};
inline constexpr std::array<std::string_view, 7> kMfaMethods = {"totp",  "sms",           "fido2", "push",
                                                                "email", "hardware-token", "other"};
inline constexpr std::array<std::string_view, 9> kDocumentKinds = {
    "identity", "legal", "property", "medical", "financial", "education", "insurance", "tax", "other"};
inline constexpr std::array<std::string_view, 8> kInfrastructureKinds = {
    "server", "domain", "dns", "service", "device", "network", "storage", "other"};
inline constexpr std::array<std::string_view, 4> kProcedureKinds = {"technical", "recovery", "emergency",
                                                                    "routine"};
inline constexpr std::array<std::string_view, 5> kProjectStatuses = {"active", "paused", "finished", "abandoned",
                                                                     "unknown"};
inline constexpr std::array<std::string_view, 5> kWishSituations = {
    "always", "temporary-incapacity", "decline", "severe-impairment", "death"};
inline constexpr std::array<std::string_view, 7> kWishActions = {"preserve", "hand-over", "delete", "notify",
                                                                 "do",       "do-not",    "other"};

}  // namespace quen::records
