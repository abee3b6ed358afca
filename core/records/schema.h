#pragma once
// The built-in record schemas, compiled once per opened vault, and the checks
// of a front matter against them.
#include <memory>
#include <string>
#include <vector>

#include "core/records/errors.h"
#include "core/records/front_matter.h"

namespace quen::records {

class SchemaSet {
 public:
  SchemaSet();
  ~SchemaSet();
  SchemaSet(SchemaSet&&) noexcept;
  SchemaSet& operator=(SchemaSet&&) noexcept;

  struct Impl;
  const Impl& impl() const { return *impl_; }
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

SchemaSet build_schema_set();

// The schema messages of a front matter, sorted and without repeats.
std::vector<std::string> check_front_matter(const SchemaSet& schemas, const FrontMatter& meta);

}  // namespace quen::records
