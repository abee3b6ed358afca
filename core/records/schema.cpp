// Placeholder until the built-in schemas land: every front matter passes.
#include "core/records/schema.h"

namespace quen::records {

struct SchemaSet::Impl {};
SchemaSet::SchemaSet() : impl_(std::make_unique<Impl>()) {}
SchemaSet::~SchemaSet() = default;
SchemaSet::SchemaSet(SchemaSet&&) noexcept = default;
SchemaSet& SchemaSet::operator=(SchemaSet&&) noexcept = default;

SchemaSet build_schema_set() { return SchemaSet(); }

std::vector<std::string> check_front_matter(const SchemaSet&, const FrontMatter&) { return {}; }

}  // namespace quen::records
