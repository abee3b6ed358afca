#pragma once
// A JSON Schema (draft 2020-12) validator for the keywords this system's own
// schema documents use, compiled once into an in-memory form and then shared
// read-only.
//
// Supported keywords: $schema (the 2020-12 meta-schema only), $id, $ref
// (relative references resolved by URI merge with dot-segment removal; JSON
// Pointer fragments, percent-decoded), $defs, $comment, title, description,
// type, const, enum, pattern (ECMA-262 syntax), minLength, maxLength,
// minItems, uniqueItems, minimum, items, properties, required,
// additionalProperties, unevaluatedProperties, allOf, oneOf, not,
// if/then/else and format "date" (asserted: an RFC 3339 full-date naming a
// real calendar day). Any other keyword makes compilation fail: a schema is
// never half-understood.
//
// Semantics: JSON equality (1 equals 1.0, object key order does not matter,
// true is not 1), "integer" accepts floats without a fraction, lengths count
// Unicode code points. Validation reports leaf errors only, in the order of
// the schema documents (keywords in their written order, with
// unevaluatedProperties last in its object), so the first error for a given
// instance location is deterministic.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/expected.h"

namespace quen::records {

struct SchemaBuildError {
  enum class Kind {
    kRegister,            // a document cannot be registered (bad or duplicate URI, bad $id)
    kUnresolvedRef,       // a $ref names no known document or location
    kUnsupportedKeyword,  // a keyword outside the supported set
    kBadKeywordValue,     // a supported keyword with a value of the wrong form
    kNoSuchSchema,        // the URI given to compile names no registered document
  };
  Kind kind;
  std::string keyword;   // the offending keyword, when there is one
  std::string location;  // absolute URI with a JSON Pointer fragment of the schema
  std::string detail;
};

// One leaf error of a validation.
struct SchemaValidationError {
  std::string keyword;            // the keyword that failed ("enum", "required", "format", ...)
  std::string instance_location;  // JSON Pointer into the instance, "~0"/"~1" escaped; "" = the whole
  nlohmann::ordered_json params;  // keyword parameters (expected, options, limit, type, property, ...)
  std::string message;            // the validator's own message
};

// The documents a validator may refer to, each registered under an absolute
// URI. Documents are copied in and owned by the registry.
class SchemaRegistry {
 public:
  SchemaRegistry();
  ~SchemaRegistry();
  SchemaRegistry(SchemaRegistry&&) noexcept;
  SchemaRegistry& operator=(SchemaRegistry&&) noexcept;

  // Registers a document under `uri` (absolute, no fragment). When the
  // document has an `$id`, its base URI is that `$id` resolved against `uri`
  // and it is reachable under both. Embedded `$id`s are indexed too.
  base::Expected<void, SchemaBuildError> add(std::string_view uri, nlohmann::ordered_json document);

  struct Impl;
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

class JsonSchemaValidator {
 public:
  JsonSchemaValidator();
  ~JsonSchemaValidator();
  JsonSchemaValidator(JsonSchemaValidator&&) noexcept;
  JsonSchemaValidator& operator=(JsonSchemaValidator&&) noexcept;

  // Compiles the document registered under `uri`, with every schema it can
  // reach. The registry is only read during compilation; the validator keeps
  // copies of what it needs.
  static base::Expected<JsonSchemaValidator, SchemaBuildError> compile(const SchemaRegistry& registry,
                                                                      std::string_view uri);

  // Leaf errors in schema order; empty means valid. Thread-safe (read-only).
  std::vector<SchemaValidationError> validate(const nlohmann::ordered_json& instance) const;
  // The verdict alone (stops at the first failure).
  bool is_valid(const nlohmann::ordered_json& instance) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// RFC 3986 reference resolution (section 5.2) with dot-segment removal. The
// fragment of `reference` is kept; a base's fragment is dropped.
std::string resolve_uri(std::string_view base, std::string_view reference);

// Translates an ECMA-262 regular expression (unicode mode) into PCRE2 syntax
// for base::Pattern: "." and "\s" get their ECMA-262 meanings, long Unicode
// property names become PCRE2's short ones, "\uXXXX" and "\u{X}" become
// "\x{X}". An error text for syntax that ECMA-262 rejects (unicode mode) or
// that has no translation here.
base::Expected<std::string, std::string> ecma_pattern_to_pcre2(std::string_view pattern);

// Whether `text` is an RFC 3339 full-date (YYYY-MM-DD) naming a real day.
bool is_calendar_date(std::string_view text);

}  // namespace quen::records
