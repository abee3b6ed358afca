#pragma once
// A record as read from one vault file, and the reading of record files.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/front_matter.h"

namespace quen::records {

class SchemaSet;

struct Record {
  std::string id;
  std::string area;
  std::string source;
  FrontMatter meta = FrontMatter::object();
  std::string body;
  std::vector<std::string> problems;
  std::string sha256;
};

// Nothing exactly when `path` is not a record path; otherwise always a Record,
// with whatever is wrong with the file in its problems.
std::optional<Record> parse_record(const SchemaSet& schemas, std::string_view path,
                                   std::span<const std::uint8_t> bytes);
std::string record_sha256(std::span<const std::uint8_t> bytes);
Record clone_record(const Record& record);

}  // namespace quen::records
