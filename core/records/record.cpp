/*
 * Turns the path and bytes of a vault file into a Record. Both parse_record overloads end in
 * read_record, which takes the path apart, hashes the raw bytes, checks the UTF-8, drops one byte
 * order mark, splits off the front matter, loads it and checks it. A path of another shape gives
 * nothing. A failure in a later step gives an unreadable_record with one problem, while faults
 * found in loaded front matter are collected and the record is still filled. The parts passed
 * between the steps are views into the caller's path and bytes.
 */
#include "core/records/record.h"

#include "core/base/sha256.h"
#include "core/base/text.h"
#include "core/base/utf8.h"
#include "core/records/schema.h"

namespace quen::records {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Every run of Unicode white space becomes one space; both ends are trimmed.
// Bytes of an invalid sequence pass through unchanged.
std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Settled once for the whole text: a single bad sequence anywhere makes the loop go byte by
  // byte, where only ASCII white space collapses.
  bool valid = base::is_valid_utf8(text);
  bool pending_space = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    bool space = false;
    if (valid) {
      space = base::is_white_space(base::next_code_point(text, pos));
    } else {
      space = base::is_ascii_space(text[pos]);
      ++pos;
    }
    if (space) {
      pending_space = true;
      continue;
    }
    // A space is written only once another character follows, which trims the end; the test for
    // empty output trims the start. "  a \n b " gives "a b".
    if (pending_space && !out.empty()) out.push_back(' ');
    pending_space = false;
    out.append(text.substr(start, pos - start));
  }
  return out;
}

}  // namespace

std::optional<RecordPath> record_path_parts(std::string_view path) {
  // The shape ^(?:records|history)/([^/]+)/([^/]+)\.md$ checked by hand: a
  // path is plain text here and needs no regular-expression engine.
  RecordPath out;
  out.source = path;
  std::string_view rest;
  if (path.starts_with("records/")) {
    rest = path.substr(8);
  } else if (path.starts_with("history/")) {
    rest = path.substr(8);
    out.is_history = true;
  } else {
    return std::nullopt;
  }
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  out.folder = rest.substr(0, slash);
  std::string_view file = rest.substr(slash + 1);
  // A file name needs more than the three characters of ".md", or no name would be left; ".md.md"
  // passes with the name ".md".
  if (file.find('/') != std::string_view::npos || file.size() <= 3 || !file.ends_with(".md")) return std::nullopt;
  out.name = file.substr(0, file.size() - 3);
  return out;
}

std::optional<FrontMatterSplit> split_front_matter(std::string_view text) {
  // Hand-coded so that no engine limit can ever turn a large front matter
  // into "no front matter". Same semantics as
  // (?s)\A---\r?\n(.*?)\r?\n---\r?\n?(.*)\z.
  std::size_t start = 0;
  if (text.starts_with("---\n")) {
    start = 4;
  } else if (text.starts_with("---\r\n")) {
    start = 5;
  } else {
    return std::nullopt;
  }
  // The search begins after the opening line break, so in "---\n---\n" the line feed at 3 lies
  // before start 4 and no fence is found.
  std::size_t lf = text.find("\n---", start);
  if (lf == std::string_view::npos) return std::nullopt;
  std::size_t end = (lf > start && text[lf - 1] == '\r') ? lf - 1 : lf;
  // What follows the hyphens is not checked: "----" closes the front matter too and leaves "-" as
  // the start of the body.
  std::size_t body = lf + 4;
  if (body < text.size() && text[body] == '\r') ++body;
  if (body < text.size() && text[body] == '\n') ++body;
  return FrontMatterSplit{text.substr(start, end - start), text.substr(body)};
}

std::string record_sha256(std::span<const std::uint8_t> bytes) { return base::sha256_hex(bytes); }

Record unreadable_record(const RecordPath& path, RecordBody body, std::string problem, std::string sha256) {
  Record r;
  r.id = std::string(path.name);
  r.area = std::string(path.folder);
  r.source = std::string(path.source);
  r.meta = FrontMatter::object();
  r.body = std::move(body);
  r.problems.push_back(std::move(problem));
  r.sha256 = std::move(sha256);
  return r;
}

namespace {

// The body `part` of the file `bytes`: shared with `file` when the bytes are
// its, else a copy.
RecordBody body_of(const std::shared_ptr<const base::SecureBytes>& file, std::string_view part) {
  // An empty part takes no share in the file, so a body without text does not keep the file's
  // bytes alive.
  if (file == nullptr || part.empty()) return RecordBody(part);
  return RecordBody(file, part);
}

std::optional<Record> read_record(const SchemaSet& schemas, std::string_view path,
                                  std::span<const std::uint8_t> bytes,
                                  const std::shared_ptr<const base::SecureBytes>& file) {
  auto parts = record_path_parts(path);
  if (!parts) return std::nullopt;
  // Hashed before the byte order mark is dropped, so the hash covers the file as stored.
  std::string sha = record_sha256(bytes);
  std::string_view text = as_text(bytes);
  if (!base::is_valid_utf8(text)) return unreadable_record(*parts, RecordBody(), "not valid UTF-8", std::move(sha));
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

  auto split = split_front_matter(text);
  if (!split) {
    return unreadable_record(*parts, body_of(file, text),
                             "no YAML front matter (the file must start with a '---' line and close it with another)",
                             std::move(sha));
  }
  auto loaded = load_front_matter(split->front_matter);
  if (!loaded) {
    // The loader's message may hold line breaks; collapsing them keeps the problem on one line.
    return unreadable_record(*parts, body_of(file, split->body), "YAML error: " + collapse_white_space(loaded.error()),
                             std::move(sha));
  }
  if (!loaded->is_object()) {
    return unreadable_record(*parts, body_of(file, split->body), "front matter is not a set of 'key: value' lines",
                             std::move(sha));
  }

  Record r;
  r.meta = std::move(*loaded);
  r.problems = check_front_matter(schemas, r.meta);
  std::optional<std::string> id_text = field_text(value_of(r.meta, "id"));
  if (!parts->is_history) {
    std::string named = id_text ? *id_text : "null";
    if (named != parts->name) r.problems.push_back("file name must be the record id (" + named + ".md)");
    const FieldValue* area = value_of(r.meta, "area");
    // The area must be a string: the number 5 in records/5/ is a problem although its text equals
    // the folder.
    if (area == nullptr || !area->is_string() || area->get_ref<const std::string&>() != parts->folder) {
      std::string declared = field_text(area).value_or("null");
      r.problems.push_back("declares area " + declared + " but is stored in records/" + std::string(parts->folder) +
                           "/");
    }
  }
  // An empty id still counts as a text; the file name stands in only when there is none. This
  // moves id_text, so it has to follow the comparison above.
  r.id = id_text ? std::move(*id_text) : std::string(parts->name);
  // The folder of a history copy is not taken as its area; the front matter gives it, or "null"
  // stands there.
  if (parts->is_history) {
    r.area = field_text(value_of(r.meta, "area")).value_or("null");
  } else {
    r.area = std::string(parts->folder);
  }
  r.source = std::string(path);
  r.body = body_of(file, split->body);
  r.sha256 = std::move(sha);
  return r;
}

}  // namespace

std::optional<Record> parse_record(const SchemaSet& schemas, std::string_view path,
                                   std::span<const std::uint8_t> bytes) {
  return read_record(schemas, path, bytes, nullptr);
}

std::optional<Record> parse_record(const SchemaSet& schemas, std::string_view path,
                                   std::shared_ptr<const base::SecureBytes> file) {
  // The span covers the very bytes that file owns, so each body cut from it lies inside them, as
  // the sharing RecordBody constructor requires.
  const std::span<const std::uint8_t> bytes(file->data(), file->size());
  return read_record(schemas, path, bytes, file);
}

Record clone_record(const Record& record) { return record; }

}  // namespace quen::records
