/*
 * Holds the static tables behind the record types and answers lookups on them by linear scan. Each
 * row of kInfos ties a type key to views of three name arrays: the statement values allowed, the
 * type's fields, and those of its fields that must be present. Arrays and rows are immutable with
 * static storage, so the spans and pointers handed out stay valid until the program exits.
 */
#include "core/records/record_types.h"

#include <algorithm>

namespace quen::records {

namespace {

using Names = std::string_view;

// Rows share these four arrays: "decision" and "wish" both point at kDecisionOnly, so editing one
// array changes the rule for each type that uses it.
constexpr Names kFactOrHistorical[] = {"fact", "historical"};
constexpr Names kDecisionOnly[] = {"decision"};
constexpr Names kFactOnly[] = {"fact"};
constexpr Names kHistoricalOnly[] = {"historical"};

constexpr Names kNoteFields[] = {"type", "statement"};
constexpr Names kDecisionFields[] = {"type", "statement", "decided", "reversible"};
constexpr Names kWishFields[] = {"type", "statement", "stated", "applies_when", "action", "legal_documents"};
constexpr Names kPersonFields[] = {"type", "statement", "relationship"};
constexpr Names kProjectFields[] = {"type", "statement", "status"};
constexpr Names kAccountFields[] = {"type",        "statement", "provider", "credential_location",
                                    "recovery_method", "mfa"};
constexpr Names kInfrastructureFields[] = {"type",       "statement",  "kind",   "provider",
                                           "identifier", "depends_on", "expires"};
constexpr Names kDocumentFields[] = {"type", "statement", "kind", "physical_location", "issued", "expires"};
constexpr Names kObligationFields[] = {"type",      "statement", "due",         "recurrence",
                                       "lead_time", "last_done", "consequence", "procedure"};
constexpr Names kProcedureFields[] = {"type", "statement", "kind", "estimated_minutes", "destructive"};
constexpr Names kAboutMeFields[] = {"type", "statement", "section"};
constexpr Names kEventFields[] = {"type", "statement", "date", "end_date"};

// Each name in a required array also stands in the matching field array above. `type` and
// `statement` are absent here, since kRequiredCommonFields already holds both.
constexpr Names kDecisionRequired[] = {"decided"};
constexpr Names kWishRequired[] = {"stated", "applies_when", "action"};
constexpr Names kPersonRequired[] = {"relationship"};
constexpr Names kProjectRequired[] = {"status"};
constexpr Names kAccountRequired[] = {"provider", "credential_location", "recovery_method"};
constexpr Names kInfrastructureRequired[] = {"kind"};
constexpr Names kDocumentRequired[] = {"kind", "physical_location"};
constexpr Names kObligationRequired[] = {"due", "recurrence", "consequence"};
constexpr Names kProcedureRequired[] = {"kind", "destructive"};
constexpr Names kAboutMeRequired[] = {"section"};
constexpr Names kEventRequired[] = {"date"};

// The braces follow the member order of RecordTypeInfo. The last three members share one span
// type, so swapping two of them would still compile. "note" has an empty required span.
const RecordTypeInfo kInfos[] = {
    {"note", kFactOrHistorical, kNoteFields, {}},
    {"decision", kDecisionOnly, kDecisionFields, kDecisionRequired},
    {"wish", kDecisionOnly, kWishFields, kWishRequired},
    {"person", kFactOrHistorical, kPersonFields, kPersonRequired},
    {"project", kFactOrHistorical, kProjectFields, kProjectRequired},
    {"account", kFactOrHistorical, kAccountFields, kAccountRequired},
    {"infrastructure", kFactOrHistorical, kInfrastructureFields, kInfrastructureRequired},
    {"document", kFactOrHistorical, kDocumentFields, kDocumentRequired},
    {"obligation", kFactOnly, kObligationFields, kObligationRequired},
    {"procedure", kFactOnly, kProcedureFields, kProcedureRequired},
    {"about-me", kFactOrHistorical, kAboutMeFields, kAboutMeRequired},
    {"event", kHistoricalOnly, kEventFields, kEventRequired},
};

}  // namespace

std::span<const RecordTypeInfo> record_type_infos() { return kInfos; }

const RecordTypeInfo* find_record_type(std::string_view key) {
  // Iterates by reference because the row's address is returned; a copy would leave a dangling
  // pointer. Matching is exact: "event" yields the last row, "Event" and "" yield null.
  for (const auto& info : kInfos)
    if (info.key == key) return &info;
  return nullptr;
}

bool is_area(std::string_view key) { return std::find(kAreas.begin(), kAreas.end(), key) != kAreas.end(); }

bool is_record_type(std::string_view key) { return find_record_type(key) != nullptr; }

}  // namespace quen::records
