#pragma once
// The front-matter loader's pieces: events from the YAML event parser
// (libfyaml, which only tokenises) and the building of values from them under
// the system's own rules for scalars, tags, anchors, aliases, keys and depth.
// One YamlLoader serves one front matter; it is not shared between threads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/base/expected.h"
#include "core/records/field_value.h"

namespace quen::records {

inline constexpr int YAML_DEPTH_LIMIT = 50;
inline constexpr int YAML_ALIAS_LIMIT = 20;
// Bounds on what aliases may copy into one front matter: values reached
// through aliases (lists and maps as well as scalars) may add at most this
// many nodes and this many bytes of string and key text in total.
inline constexpr std::size_t YAML_ALIAS_NODE_BUDGET = 1'000'000;
inline constexpr std::size_t YAML_ALIAS_TEXT_BUDGET = std::size_t{16} << 20;

enum class YamlEventKind {
  kNone,
  kStreamStart,
  kStreamEnd,
  kDocumentStart,
  kDocumentEnd,
  kAlias,
  kScalar,
  kSequenceStart,
  kSequenceEnd,
  kMappingStart,
  kMappingEnd,
};

enum class YamlScalarStyle { kPlain, kSingleQuoted, kDoubleQuoted, kLiteral, kFolded };

enum class YamlTagKind {
  kNone,         // no tag
  kNonSpecific,  // the bare "!"
  kStandard,     // the YAML standard prefix; `tag` holds the suffix ("str", "int", ...)
  kOther,        // local, named-handle or verbatim tag; `tag` holds its text
};

// One parser event, copied out of the parser. Anchor ids: 0 means no anchor;
// each anchor definition gets its own id; an alias carries the id of the
// definition its name denotes at that point (0 when the name was never
// defined).
struct YamlEvent {
  YamlEventKind kind = YamlEventKind::kNone;
  std::uint64_t anchor = 0;
  YamlTagKind tag_kind = YamlTagKind::kNone;
  std::string tag;
  std::string text;  // scalar text as the parser gives it (escapes applied)
  YamlScalarStyle style = YamlScalarStyle::kPlain;
};

struct YamlAnchored {
  FieldValue value;
  std::size_t nodes = 0;       // values in it, itself included
  std::size_t text_bytes = 0;  // bytes of its strings and keys
};

// The loader state of one front matter: the parser over the text, the anchor
// store and the alias counts. The text must outlive the loader.
class YamlLoader {
 public:
  explicit YamlLoader(std::string_view text);
  ~YamlLoader();
  YamlLoader(const YamlLoader&) = delete;
  YamlLoader& operator=(const YamlLoader&) = delete;

  std::string_view text;
  struct Parser;
  std::unique_ptr<Parser> parser;
  std::unordered_map<std::string, std::uint64_t> anchor_names;  // name -> the definition it now denotes
  std::uint64_t last_anchor_id = 0;
  std::unordered_map<std::uint64_t, YamlAnchored> anchors;
  int alias_count = 0;
  std::size_t alias_nodes = 0;
  std::size_t alias_text_bytes = 0;
};

// The parser's next event, or its error text; stream end when none are left.
base::Expected<YamlEvent, std::string> next_yaml_event(YamlLoader& loader);
// The value that begins with `event`, reading further events as needed.
base::Expected<FieldValue, std::string> build_yaml_value(YamlLoader& loader, YamlEvent& event, int depth);
// The entries of a map whose start event was just read, through its end event.
base::Expected<FieldValue, std::string> build_yaml_mapping(YamlLoader& loader, int depth);
// Stores a copy of a finished value under its anchor id (nothing for id 0).
void remember_anchor(YamlLoader& loader, std::uint64_t anchor, const FieldValue& value);

// The whole front-matter text as one value (null when it holds no document).
// Texts in the plain shape below are read directly; all others go through the
// event parser.
base::Expected<FieldValue, std::string> load_yaml_document(std::string_view text);

// The map of a text in the plain shape this system writes: only "key: value"
// lines joined by line feeds, each key a plain word of ASCII letters, digits,
// '_', '-' and '.', each value one plain, single-quoted or double-quoted
// scalar on its line (double quotes with only the escapes \n, \t, \" and \\),
// or a flow list of such scalars ("[a, 'b c']"), no comments, no blank lines,
// no tabs or carriage returns, no repeated key. Nothing for any other text:
// the caller then reads it through the event parser, which gives the very
// same map for every text this accepts.
std::optional<FieldValue> load_plain_yaml_lines(std::string_view text);

// The whole front-matter text through the event parser.
base::Expected<FieldValue, std::string> load_yaml_events(std::string_view text);

}  // namespace quen::records
