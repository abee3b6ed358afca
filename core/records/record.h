#pragma once
// A record as read from one vault file, and the reading of record files.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/secure_bytes.h"
#include "core/records/front_matter.h"
#include "core/records/record_body.h"

namespace quen::records {

class SchemaSet;

struct Record {
  std::string id;
  std::string area;
  std::string source;
  FrontMatter meta = FrontMatter::object();
  RecordBody body;
  std::vector<std::string> problems;
  std::string sha256;
};

// The parts of a record path "records/<folder>/<name>.md" or
// "history/<folder>/<name>.md"; views into the path text given.
struct RecordPath {
  std::string_view source;
  std::string_view folder;
  std::string_view name;  // the file name without ".md"
  bool is_history = false;
};

// The parts of `path` when it is a record path: forward slashes, lower-case
// "records" or "history" and ".md", exactly three non-empty parts.
std::optional<RecordPath> record_path_parts(std::string_view path);

// A text split at its front-matter fences: a first line "---", then the
// front matter up to the first line feed (with a carriage return before it,
// if any) directly followed by "---"; after those hyphens one line break
// (LF, CR LF or a lone CR) is skipped when present, and the rest is the body.
// Both are views into the text given.
struct FrontMatterSplit {
  std::string_view front_matter;
  std::string_view body;
};
std::optional<FrontMatterSplit> split_front_matter(std::string_view text);

// Nothing exactly when `path` is not a record path; otherwise always a Record,
// with whatever is wrong with the file in its problems. Its body is a copy.
std::optional<Record> parse_record(const SchemaSet& schemas, std::string_view path,
                                   std::span<const std::uint8_t> bytes);
// The same for a file whose bytes are shared (a loaded vault's file map):
// the body is a view into them and keeps them alive. `file` is not null.
std::optional<Record> parse_record(const SchemaSet& schemas, std::string_view path,
                                   std::shared_ptr<const base::SecureBytes> file);
std::string record_sha256(std::span<const std::uint8_t> bytes);

// The record of a file whose front matter cannot be read: id and area from
// the path, empty meta, the given body, the one problem, the given sha256.
Record unreadable_record(const RecordPath& path, RecordBody body, std::string problem, std::string sha256);

Record clone_record(const Record& record);

}  // namespace quen::records
