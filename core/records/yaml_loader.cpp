#include "core/records/yaml_loader.h"

#include <libfyaml.h>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/base/utf8.h"
#include "core/records/yaml_scalars.h"

namespace quen::records {

namespace {

constexpr std::string_view kStandardTagPrefix = "tag:yaml.org,2002:";

// Diagnostics are collected on the diag object, never printed.
void discard_output(fy_diag*, void*, const char*, size_t) {}

std::string token_text(fy_token* token) {
  if (token == nullptr) return {};
  size_t length = 0;
  const char* text = fy_token_get_text(token, &length);
  if (text == nullptr) return {};
  return std::string(text, length);
}

void copy_tag(fy_token* tag, YamlEvent& out) {
  if (tag == nullptr) return;
  // The token's text is the tag with its handle expanded; the handle as
  // written tells a verbatim tag (empty handle) from a shorthand one.
  std::string text = token_text(tag);
  size_t handle_length = 0;
  const char* handle = fy_tag_token_handle(tag, &handle_length);
  const std::string_view written_handle = handle != nullptr ? std::string_view(handle, handle_length) : std::string_view();
  const bool verbatim = written_handle.empty();
  if (!verbatim && written_handle == "!" && text == "!") {
    out.tag_kind = YamlTagKind::kNonSpecific;
    out.tag = "!";
  } else if (!verbatim && std::string_view(text).substr(0, kStandardTagPrefix.size()) == kStandardTagPrefix) {
    out.tag_kind = YamlTagKind::kStandard;
    out.tag = text.substr(kStandardTagPrefix.size());
  } else {
    out.tag_kind = YamlTagKind::kOther;
    out.tag = std::move(text);
  }
}

bool is_white(char c) { return c == ' ' || c == '\t'; }

// The text of a single-quoted scalar from its source between the quotes:
// "''" is one quote, and line breaks fold as in every flow scalar (white
// space around a break dropped; a single break is one space, each further
// empty line one line feed). Done here rather than by libfyaml 0.7, whose
// text formatting leaks memory on scalars with many quote escapes.
std::string single_quoted_text(std::string_view raw) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\n' || raw[i] == '\r') {
      lines.push_back(raw.substr(start, i - start));
      if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  lines.push_back(raw.substr(start));

  std::string folded;
  std::size_t empty_lines = 0;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::string_view line = lines[n];
    if (n > 0) {
      while (!line.empty() && is_white(line.front())) line.remove_prefix(1);
    }
    if (n + 1 < lines.size()) {
      while (!line.empty() && is_white(line.back())) line.remove_suffix(1);
    }
    if (n > 0 && n + 1 < lines.size() && line.empty()) {
      ++empty_lines;
      continue;
    }
    if (n > 0) {
      if (empty_lines == 0) {
        folded.push_back(' ');
      } else {
        folded.append(empty_lines, '\n');
      }
      empty_lines = 0;
    }
    folded.append(line);
  }

  std::string text;
  text.reserve(folded.size());
  for (std::size_t i = 0; i < folded.size(); ++i) {
    text.push_back(folded[i]);
    if (folded[i] == '\'' && i + 1 < folded.size() && folded[i + 1] == '\'') ++i;
  }
  return text;
}

YamlScalarStyle style_of(fy_token* value) {
  if (value == nullptr) return YamlScalarStyle::kPlain;
  switch (fy_token_scalar_style(value)) {
    case FYSS_SINGLE_QUOTED:
      return YamlScalarStyle::kSingleQuoted;
    case FYSS_DOUBLE_QUOTED:
      return YamlScalarStyle::kDoubleQuoted;
    case FYSS_LITERAL:
      return YamlScalarStyle::kLiteral;
    case FYSS_FOLDED:
      return YamlScalarStyle::kFolded;
    default:
      return YamlScalarStyle::kPlain;
  }
}

void measure(const FieldValue& value, std::size_t& nodes, std::size_t& text_bytes) {
  ++nodes;
  if (value.is_string()) {
    text_bytes += value.get_ref<const std::string&>().size();
  } else if (value.is_array()) {
    for (const FieldValue& item : value) measure(item, nodes, text_bytes);
  } else if (value.is_object()) {
    for (const auto& entry : value.get_ref<const FieldValue::object_t&>()) {
      text_bytes += entry.first.size();
      measure(entry.second, nodes, text_bytes);
    }
  }
}

FieldValue resolve_by_style(YamlEvent& event) {
  if (event.style == YamlScalarStyle::kPlain) return resolve_plain_scalar(event.text);
  return FieldValue(std::move(event.text));
}

base::Expected<FieldValue, std::string> build_scalar(YamlLoader& loader, YamlEvent& event) {
  FieldValue value;
  switch (event.tag_kind) {
    case YamlTagKind::kNone:
      value = resolve_by_style(event);
      break;
    case YamlTagKind::kNonSpecific:
      value = FieldValue(std::move(event.text));
      break;
    case YamlTagKind::kStandard:
      value = event.tag == "str" ? FieldValue(std::move(event.text)) : resolve_by_style(event);
      break;
    case YamlTagKind::kOther:
      return base::fail("unsupported tag " + event.tag);
  }
  remember_anchor(loader, event.anchor, value);
  return value;
}

std::optional<std::string> collection_tag_error(const YamlEvent& event) {
  if (event.tag_kind == YamlTagKind::kNonSpecific || event.tag_kind == YamlTagKind::kOther) {
    return "unsupported tag " + event.tag;
  }
  return std::nullopt;
}

base::Expected<FieldValue, std::string> build_sequence(YamlLoader& loader, const YamlEvent& start, int depth) {
  if (auto error = collection_tag_error(start)) return base::fail(std::move(*error));
  FieldValue list = FieldValue::array();
  for (;;) {
    auto event = next_yaml_event(loader);
    if (!event) return base::fail(std::move(event).error());
    if (event->kind == YamlEventKind::kSequenceEnd) break;
    auto item = build_yaml_value(loader, *event, depth + 1);
    if (!item) return base::fail(std::move(item).error());
    list.push_back(std::move(*item));
  }
  remember_anchor(loader, start.anchor, list);
  return list;
}

base::Expected<FieldValue, std::string> copy_alias(YamlLoader& loader, const YamlEvent& event) {
  const auto found = event.anchor == 0 ? loader.anchors.end() : loader.anchors.find(event.anchor);
  if (found == loader.anchors.end()) return base::fail(std::string("an alias refers to nothing, or to itself"));
  const YamlAnchored& anchored = found->second;
  if (anchored.value.is_structured() && ++loader.alias_count > YAML_ALIAS_LIMIT) {
    return base::fail(std::string("too many aliases"));
  }
  // Scalar aliases are not counted, but every alias adds what it copies to
  // the budget, so that no front matter can expand beyond a bounded size.
  loader.alias_nodes += anchored.nodes;
  loader.alias_text_bytes += anchored.text_bytes;
  if (loader.alias_nodes > YAML_ALIAS_NODE_BUDGET || loader.alias_text_bytes > YAML_ALIAS_TEXT_BUDGET) {
    return base::fail(std::string("too many aliases"));
  }
  return FieldValue(anchored.value);
}

// The key text of a finished key value, none for a list or a map.
std::optional<std::string> key_text(FieldValue&& key) {
  switch (key.type()) {
    case FieldValue::value_t::string:
      return std::move(key.get_ref<std::string&>());
    case FieldValue::value_t::null:
      return std::string("null");
    case FieldValue::value_t::boolean:
      return std::string(key.get<bool>() ? "true" : "false");
    case FieldValue::value_t::number_integer:
    case FieldValue::value_t::number_unsigned:
    case FieldValue::value_t::number_float:
      return json_text(key);
    default:
      return std::nullopt;
  }
}

}  // namespace

struct YamlLoader::Parser {
  fy_diag* diag = nullptr;
  fy_parser* parser = nullptr;
  bool ended = false;

  ~Parser() {
    if (parser != nullptr) fy_parser_destroy(parser);
    if (diag != nullptr) fy_diag_destroy(diag);
  }

  // The first collected error as "<message> at line L, column C".
  std::string error_text() {
    void* iter = nullptr;
    if (diag != nullptr) {
      if (fy_diag_error* error = fy_diag_errors_iterate(diag, &iter)) {
        std::string text = error->msg != nullptr ? error->msg : "invalid YAML";
        if (error->line > 0) {
          text += " at line " + std::to_string(error->line) + ", column " + std::to_string(error->column);
        }
        return text;
      }
    }
    return "invalid YAML";
  }
};

YamlLoader::YamlLoader(std::string_view source) : text(source), parser(std::make_unique<Parser>()) {
  fy_diag_cfg diag_cfg;
  fy_diag_cfg_default(&diag_cfg);
  diag_cfg.fp = nullptr;
  diag_cfg.output_fn = discard_output;
  diag_cfg.level = FYET_ERROR;
  diag_cfg.colorize = false;
  parser->diag = fy_diag_create(&diag_cfg);
  if (parser->diag == nullptr) return;
  fy_diag_set_collect_errors(parser->diag, true);

  fy_parse_cfg cfg{};
  // JSON input mode stays automatic: it applies only to files named *.json,
  // never to a text. (Forcing it off makes this libfyaml leak the text of
  // quoted scalars in flow collections that fail to parse.)
  cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2);
  cfg.diag = parser->diag;
  parser->parser = fy_parser_create(&cfg);
  if (parser->parser == nullptr) return;
  if (fy_parser_set_string(parser->parser, text.data(), text.size()) != 0) {
    fy_parser_destroy(parser->parser);
    parser->parser = nullptr;
  }
}

YamlLoader::~YamlLoader() = default;

base::Expected<YamlEvent, std::string> next_yaml_event(YamlLoader& loader) {
  YamlLoader::Parser& p = *loader.parser;
  if (p.parser == nullptr) return base::fail(std::string("the YAML parser could not start"));
  YamlEvent out;
  if (p.ended) {
    out.kind = YamlEventKind::kStreamEnd;
    return out;
  }
  fy_event* event = fy_parser_parse(p.parser);
  if (event == nullptr) {
    if (fy_parser_get_stream_error(p.parser)) return base::fail(p.error_text());
    p.ended = true;
    out.kind = YamlEventKind::kStreamEnd;
    return out;
  }

  fy_token* anchor = nullptr;
  switch (event->type) {
    case FYET_STREAM_START:
      out.kind = YamlEventKind::kStreamStart;
      break;
    case FYET_STREAM_END:
      out.kind = YamlEventKind::kStreamEnd;
      p.ended = true;
      break;
    case FYET_DOCUMENT_START:
      out.kind = YamlEventKind::kDocumentStart;
      break;
    case FYET_DOCUMENT_END:
      out.kind = YamlEventKind::kDocumentEnd;
      break;
    case FYET_SEQUENCE_END:
      out.kind = YamlEventKind::kSequenceEnd;
      break;
    case FYET_MAPPING_END:
      out.kind = YamlEventKind::kMappingEnd;
      break;
    case FYET_ALIAS: {
      out.kind = YamlEventKind::kAlias;
      const auto named = loader.anchor_names.find(token_text(event->alias.anchor));
      out.anchor = named == loader.anchor_names.end() ? 0 : named->second;
      break;
    }
    case FYET_SCALAR:
      out.kind = YamlEventKind::kScalar;
      anchor = event->scalar.anchor;
      copy_tag(event->scalar.tag, out);
      out.style = style_of(event->scalar.value);
      if (out.style == YamlScalarStyle::kSingleQuoted) {
        const fy_mark* begin = fy_token_start_mark(event->scalar.value);
        const fy_mark* end = fy_token_end_mark(event->scalar.value);
        if (begin != nullptr && end != nullptr && begin->input_pos <= end->input_pos && end->input_pos <= loader.text.size()) {
          out.text = single_quoted_text(loader.text.substr(begin->input_pos, end->input_pos - begin->input_pos));
        } else {
          out.text = token_text(event->scalar.value);
        }
      } else {
        out.text = token_text(event->scalar.value);  // an empty node has no value token
      }
      break;
    case FYET_SEQUENCE_START:
      out.kind = YamlEventKind::kSequenceStart;
      anchor = event->sequence_start.anchor;
      copy_tag(event->sequence_start.tag, out);
      break;
    case FYET_MAPPING_START:
      out.kind = YamlEventKind::kMappingStart;
      anchor = event->mapping_start.anchor;
      copy_tag(event->mapping_start.tag, out);
      break;
    default:
      out.kind = YamlEventKind::kNone;
      break;
  }
  if (anchor != nullptr) {
    // A definition takes its name from its node's start on, shadowing any
    // earlier definition of the same name; until the node is complete the
    // new id has no stored value, so an alias inside it refers to nothing.
    out.anchor = ++loader.last_anchor_id;
    loader.anchor_names[token_text(anchor)] = out.anchor;
  }
  fy_parser_event_free(p.parser, event);
  return out;
}

base::Expected<FieldValue, std::string> build_yaml_value(YamlLoader& loader, YamlEvent& event, int depth) {
  if (depth > YAML_DEPTH_LIMIT) return base::fail(std::string("nested too deeply"));
  switch (event.kind) {
    case YamlEventKind::kAlias:
      return copy_alias(loader, event);
    case YamlEventKind::kScalar:
      return build_scalar(loader, event);
    case YamlEventKind::kSequenceStart:
      return build_sequence(loader, event, depth);
    case YamlEventKind::kMappingStart: {
      if (auto error = collection_tag_error(event)) return base::fail(std::move(*error));
      auto map = build_yaml_mapping(loader, depth);
      if (!map) return map;
      remember_anchor(loader, event.anchor, *map);
      return map;
    }
    default:
      return base::fail(std::string("unexpected end of content"));
  }
}

base::Expected<FieldValue, std::string> build_yaml_mapping(YamlLoader& loader, int depth) {
  constexpr std::size_t kLinearLookupLimit = 16;
  FieldValue map = FieldValue::object();
  auto& entries = map.get_ref<FieldValue::object_t&>();
  using Entries = std::vector<FieldValue::object_t::value_type, FieldValue::object_t::allocator_type>;
  Entries& list = entries;
  std::unordered_set<std::string> seen;  // filled once the map outgrows a linear lookup

  for (;;) {
    auto key_event = next_yaml_event(loader);
    if (!key_event) return base::fail(std::move(key_event).error());
    if (key_event->kind == YamlEventKind::kMappingEnd) break;
    auto key = build_yaml_value(loader, *key_event, depth + 1);
    if (!key) return key;
    std::optional<std::string> text = key_text(std::move(*key));
    if (!text) return base::fail(std::string("a key must be plain text"));

    auto value_event = next_yaml_event(loader);
    if (!value_event) return base::fail(std::move(value_event).error());
    auto value = build_yaml_value(loader, *value_event, depth + 1);
    if (!value) return value;

    bool duplicate = false;
    if (list.size() < kLinearLookupLimit) {
      for (const auto& entry : list) {
        if (entry.first == *text) {
          duplicate = true;
          break;
        }
      }
    } else {
      if (seen.empty()) {
        for (const auto& entry : list) seen.insert(entry.first);
      }
      duplicate = !seen.insert(*text).second;
    }
    if (duplicate) return base::fail("duplicate key \"" + *text + "\"");
    list.emplace_back(std::move(*text), std::move(*value));
  }
  return map;
}

void remember_anchor(YamlLoader& loader, std::uint64_t anchor, const FieldValue& value) {
  if (anchor == 0) return;
  YamlAnchored stored{value, 0, 0};
  measure(stored.value, stored.nodes, stored.text_bytes);
  loader.anchors.insert_or_assign(anchor, std::move(stored));
}

namespace {

// The reader of the plain shape. Every check is strict: anything the shape
// does not name makes the whole text go to the event parser, so this never
// decides anything the parser would decide differently.
class PlainLines {
 public:
  explicit PlainLines(std::string_view text) : s_(text) {}

  std::optional<FieldValue> read() {
    if (s_.empty() || !plain_bytes()) return std::nullopt;
    FieldValue map = FieldValue::object();
    auto& entries = map.get_ref<FieldValue::object_t&>();
    using Entries = std::vector<FieldValue::object_t::value_type, FieldValue::object_t::allocator_type>;
    Entries& list = entries;
    // One key per line: room for exactly that many (a map is kept with the
    // record for as long as the vault is open).
    list.reserve(static_cast<std::size_t>(std::count(s_.begin(), s_.end(), '\n')) + 1);
    std::unordered_set<std::string> seen;  // filled once the map outgrows a linear lookup
    // Keys here are short words, so a linear lookup stays cheaper than
    // hashing for every map of the usual size.
    constexpr std::size_t kLinearLookupLimit = 64;
    for (;;) {
      std::size_t key_end = i_;
      while (key_end < s_.size() && is_key_char(s_[key_end])) ++key_end;
      // A key starts with a letter, a digit or '_' and is short; then ": ".
      if (key_end == i_ || key_end - i_ > 128 || s_[i_] == '-' || s_[i_] == '.') return std::nullopt;
      if (key_end + 2 >= s_.size() || s_[key_end] != ':' || s_[key_end + 1] != ' ') return std::nullopt;
      std::optional<std::string> key = plain_key(s_.substr(i_, key_end - i_));
      if (!key) return std::nullopt;
      i_ = key_end + 2;

      FieldValue value;
      if (s_[i_] == '[') {
        if (!flow_list(value)) return std::nullopt;
      } else if (!scalar(false, value)) {
        return std::nullopt;
      }
      // The value ends its line, and the last line ends the text.
      const bool last = i_ == s_.size();
      if (!last && s_[i_] != '\n') return std::nullopt;

      if (list.size() < kLinearLookupLimit) {
        for (const auto& entry : list) {
          if (entry.first == *key) return std::nullopt;
        }
      } else {
        if (seen.empty()) {
          for (const auto& entry : list) seen.insert(entry.first);
        }
        if (!seen.insert(*key).second) return std::nullopt;
      }
      list.emplace_back(std::move(*key), std::move(value));
      if (last) return map;
      ++i_;
    }
  }

 private:
  // The text of a plain key. A key that can only be a string (it does not
  // begin like a null, a boolean or a number) is taken as it stands, without
  // making a value first.
  static std::optional<std::string> plain_key(std::string_view text) {
    if (std::string_view("~nNtTyYoOfF+-.0123456789").find(text.front()) == std::string_view::npos) {
      return std::string(text);
    }
    return key_text(resolve_plain_scalar(text));
  }

  static bool is_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  }

  // Printable ASCII, line feeds and valid UTF-8 of characters that every
  // YAML version reads as ordinary text (no C1 controls, no next-line, line
  // or paragraph separators, no byte-order marks, no non-characters).
  bool plain_bytes() const {
    // One pass without early exits, which the compiler turns into wide
    // vector operations.
    unsigned wide = 0;
    unsigned bad = 0;
    for (char ch : s_) {
      const auto c = static_cast<unsigned char>(ch);
      wide |= c & 0x80u;
      bad |= static_cast<unsigned>((c < 0x20 && c != '\n') || c == 0x7F);
    }
    if (bad != 0) return false;
    if (wide == 0) return true;
    if (!base::is_valid_utf8(s_)) return false;
    std::size_t pos = 0;
    while (pos < s_.size()) {
      if (static_cast<unsigned char>(s_[pos]) < 0x80) {
        ++pos;
        continue;
      }
      const char32_t cp = base::next_code_point(s_, pos);
      if (cp < 0xA0 || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) return false;
    }
    return true;
  }

  // A byte that may sit inside a plain scalar: printable ASCII other than
  // '#' and the flow brackets ('[', ']', '{', '}'), or part of a wider
  // character; in a flow list ',' and ':' end it or are refused.
  static bool plain_inner(char ch, bool in_flow) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) return true;
    if (c < 0x20 || c == 0x7F) return false;
    switch (c) {
      case '#':
      case '[':
      case ']':
      case '{':
      case '}':
        return false;
      case ',':
      case ':':
        return !in_flow;
      default:
        return true;
    }
  }

  // A plain scalar may not begin with an indicator character or white space;
  // a '-' is taken only before a letter, a digit or '.'.
  bool plain_first(std::size_t at) const {
    const auto c = static_cast<unsigned char>(s_[at]);
    if (c >= 0x80) return true;
    switch (c) {
      case '-': {
        if (at + 1 >= s_.size()) return false;
        const char next = s_[at + 1];
        return (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9') ||
               next == '.';
      }
      case ' ':
      case '?':
      case ':':
      case ',':
      case '[':
      case ']':
      case '{':
      case '}':
      case '#':
      case '&':
      case '*':
      case '!':
      case '|':
      case '>':
      case '\'':
      case '"':
      case '%':
      case '@':
      case '`':
        return false;
      default:
        return c > 0x20 && c < 0x7F;
    }
  }

  // One scalar from i_; on success i_ is just past it.
  bool scalar(bool in_flow, FieldValue& out) {
    if (i_ >= s_.size()) return false;
    if (s_[i_] == '\'') return single_quoted(out);
    if (s_[i_] == '"') return double_quoted(out);
    if (!plain_first(i_)) return false;
    const std::size_t start = i_;
    for (; i_ < s_.size() && s_[i_] != '\n'; ++i_) {
      const char c = s_[i_];
      if (in_flow && (c == ',' || c == ']')) break;
      if (!plain_inner(c, in_flow)) return false;
      // ": " (or ':' at the end) would make a map; refused.
      if (c == ':' && (i_ + 1 >= s_.size() || s_[i_ + 1] == ' ' || s_[i_ + 1] == '\n')) return false;
    }
    if (s_[i_ - 1] == ' ') return false;  // trailing spaces are left to the parser
    out = resolve_plain_scalar(s_.substr(start, i_ - start));
    return true;
  }

  bool single_quoted(FieldValue& out) {
    std::string text;
    for (++i_; i_ < s_.size(); ++i_) {
      const char c = s_[i_];
      if (c == '\n') return false;
      if (c == '\'') {
        if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
          text.push_back('\'');
          ++i_;
          continue;
        }
        ++i_;
        out = FieldValue(std::move(text));
        return true;
      }
      text.push_back(c);
    }
    return false;
  }

  // A double-quoted scalar on one line whose escapes are only those this
  // system writes for line feeds, tabs, quotes and backslashes; any other
  // escape, and a line break inside the quotes, go to the parser.
  bool double_quoted(FieldValue& out) {
    std::string text;
    for (++i_; i_ < s_.size(); ++i_) {
      const char c = s_[i_];
      if (c == '\n') return false;
      if (c == '"') {
        ++i_;
        out = FieldValue(std::move(text));
        return true;
      }
      if (c != '\\') {
        text.push_back(c);
        continue;
      }
      if (++i_ >= s_.size()) return false;
      switch (s_[i_]) {
        case 'n':
          text.push_back('\n');
          break;
        case 't':
          text.push_back('\t');
          break;
        case '"':
          text.push_back('"');
          break;
        case '\\':
          text.push_back('\\');
          break;
        default:
          return false;
      }
    }
    return false;
  }

  // "[]" or "[" scalar (", " scalar)* "]".
  bool flow_list(FieldValue& out) {
    out = FieldValue::array();
    ++i_;
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
      return true;
    }
    for (;;) {
      FieldValue item;
      if (!scalar(true, item)) return false;
      out.push_back(std::move(item));
      if (i_ >= s_.size()) return false;
      if (s_[i_] == ']') {
        ++i_;
        return true;
      }
      if (s_[i_] != ',' || i_ + 1 >= s_.size() || s_[i_ + 1] != ' ') return false;
      i_ += 2;
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

std::optional<FieldValue> load_plain_yaml_lines(std::string_view text) { return PlainLines(text).read(); }

base::Expected<FieldValue, std::string> load_yaml_document(std::string_view text) {
  if (auto plain = load_plain_yaml_lines(text)) return std::move(*plain);
  return load_yaml_events(text);
}

base::Expected<FieldValue, std::string> load_yaml_events(std::string_view text) {
  YamlLoader loader(text);
  std::optional<FieldValue> held;
  for (;;) {
    auto event = next_yaml_event(loader);
    if (!event) return base::fail(std::move(event).error());
    switch (event->kind) {
      case YamlEventKind::kNone:
      case YamlEventKind::kStreamStart:
      case YamlEventKind::kDocumentEnd:
        continue;
      case YamlEventKind::kDocumentStart: {
        if (held) return base::fail(std::string("expected a single document"));
        auto first = next_yaml_event(loader);
        if (!first) return base::fail(std::move(first).error());
        auto value = build_yaml_value(loader, *first, 0);
        if (!value) return value;
        held = std::move(*value);
        continue;
      }
      case YamlEventKind::kStreamEnd:
        return held ? std::move(*held) : FieldValue(nullptr);
      default:
        return base::fail(std::string("unexpected content outside the document"));
    }
  }
}

}  // namespace quen::records
