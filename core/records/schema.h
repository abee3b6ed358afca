#pragma once
// The built-in record schemas, compiled once per opened vault, and the checks
// of a front matter against them.
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/vault_error.h"
#include "core/records/front_matter.h"
#include "core/records/json_schema.h"

namespace quen::records {

// The fixed base URI under which the built-in documents are registered; each
// document's `$id` is this base followed by its name.
inline constexpr std::string_view kSchemaBaseUri = "https://quenmarrow.invalid/schemas/";

// One built-in schema document: its relative name and its JSON text.
struct BuiltInSchema {
  std::string_view name;
  std::string_view text;
};
// The 14 documents, entry document first, then the common document, then the
// type documents by name.
std::span<const BuiltInSchema> built_in_schemas();

using FieldNameSet = std::set<std::string, std::less<>>;

// Immutable once built; may be shared for reading between threads.
class SchemaSet {
 public:
  SchemaSet();
  ~SchemaSet();
  SchemaSet(SchemaSet&&) noexcept;
  SchemaSet& operator=(SchemaSet&&) noexcept;

  // The compiled entry document, able to reach the other 13.
  const JsonSchemaValidator& validator() const;
  // The property names of the common document.
  const FieldNameSet& common_fields() const;
  // The property names of a type document, in document order (starting with
  // `type` and `statement`); null for a text that is not a type key.
  const std::vector<std::string>* type_fields(std::string_view type) const;

  struct Impl;
  const Impl& impl() const { return *impl_; }
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Compiles the built-in documents. Broken constant data is a program fault:
// the process stops with a fixed message, so this never returns an error.
SchemaSet build_schema_set();
// The same over any list of documents named relative to kSchemaBaseUri (the
// built-in list is the one the program uses; tests pass broken ones).
SchemaSet build_schema_set(std::span<const BuiltInSchema> documents);

// The schema messages of a front matter, sorted and without repeats; empty
// when it is valid. Never fails.
std::vector<std::string> check_front_matter(const SchemaSet& schemas, const FrontMatter& meta);

// The type's fields that the common document does not name, in the type
// document's order; empty for a text that is not a type key.
std::vector<std::string> type_only_fields(const SchemaSet& schemas, std::string_view type);

// True when `key` is neither a common field nor one of the type's fields.
bool is_unknown_field(const FieldNameSet& common_fields, const std::vector<std::string>& type_fields,
                      std::string_view key);

}  // namespace quen::records
