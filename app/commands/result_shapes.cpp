/*
 * Builds the JSON text that commands answer with and wraps it as a resolved or rejected answer.
 * Plain results go through query::JsonOut or a core writer into a std::string, while the PAPER kit
 * and a single secret text are escaped straight into SecureBytes whose size is reserved first. The
 * session view and the PAPER kit pass their folder through path_text, and its error travels in the
 * Expected to answer_written, which makes a rejection of it.
 */
#include "app/commands/result_shapes.h"

#include "core/base/utf8.h"
#include "core/query/json_out.h"

namespace quen::commands {

namespace {

template <class Out>
void append_escaped(Out& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char ch : text) {
    // Taken as unsigned, because where char is signed a byte of 0x80 or more would be negative and
    // fall into the branch for control bytes.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out.push_back('\\'), out.push_back('"');
        break;
      case '\\':
        out.push_back('\\'), out.push_back('\\');
        break;
      case '\b':
        out.push_back('\\'), out.push_back('b');
        break;
      case '\t':
        out.push_back('\\'), out.push_back('t');
        break;
      case '\n':
        out.push_back('\\'), out.push_back('n');
        break;
      case '\f':
        out.push_back('\\'), out.push_back('f');
        break;
      case '\r':
        out.push_back('\\'), out.push_back('r');
        break;
      default:
        if (c < 0x20) {
          for (char e : {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]}) out.push_back(e);
        } else {
          // Bytes of 0x80 and above are copied as they are, so the output is valid UTF-8 only when
          // the input is.
          out.push_back(static_cast<typename Out::value_type>(c));
        }
    }
  }
  out.push_back('"');
}

// Copies without escaping, so it is meant for fixed pieces of JSON and not for values.
void append(base::SecureBytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void write_text_list(query::JsonOut& out, const std::vector<std::string>& texts) {
  out.begin_list();
  for (const std::string& text : texts) out.text(text);
  out.end_list();
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) { append_escaped(out, text); }
void append_json_string(base::SecureBytes& out, std::string_view text) { append_escaped(out, text); }

Answer reject_failure(const state::Failure& failure) { return reject_failure_json(state::failure_json(failure)); }

Answer answer_written(const Written& written) {
  if (!written) return reject_text("JSON error: " + written.error().reason);
  return resolve_json(*written);
}

// Takes the result by value so that the secure buffer can be handed on as an rvalue instead of
// being copied from a const reference.
Answer answer_written(base::Expected<base::SecureBytes, JsonError> written) {
  if (!written) return reject_text("JSON error: " + written.error().reason);
  return resolve_secret_json(std::move(written).value());
}

base::Expected<std::string, JsonError> path_text(const std::filesystem::path& path) {
  // Binding native() to a std::string relies on a POSIX platform, where a path is a run of bytes
  // with no promised encoding; hence the check.
  const std::string& text = path.native();
  if (!base::is_valid_utf8(text)) return base::fail(JsonError{std::string(kInvalidPathReason)});
  return text;
}

std::string settings_json(const settings::Settings& settings) {
  query::JsonOut out;
  out.begin_object();
  out.key("level");
  out.text(settings::level_text(settings.level));
  out.key("name");
  out.text_or_null(settings.name);
  out.end_object();
  return out.take();
}

std::string picture_ids_json(const std::vector<std::string>& ids) {
  query::JsonOut out;
  write_text_list(out, ids);
  return out.take();
}

std::string home_layout_json(const HomeLayout& layout) {
  query::JsonOut out;
  out.begin_object();
  out.key("order");
  write_text_list(out, layout.order);
  out.key("hidden");
  write_text_list(out, layout.hidden);
  out.end_object();
  return out.take();
}

Written session_view_json(const SessionView& view) {
  // The path is converted before any JSON is written, so a failure returns with no half-built
  // object. A view without a folder is no failure: the optional stays empty and the key is written
  // as null.
  std::optional<std::string> folder;
  if (view.data_folder) {
    auto text = path_text(*view.data_folder);
    if (!text) return base::fail(std::move(text).error());
    folder = std::move(*text);
  }
  query::JsonOut out;
  out.begin_object();
  out.key("unlocked");
  out.boolean(view.unlocked);
  out.key("opening");
  out.text(state::opening_text(view.opening));
  out.key("locks");
  out.boolean(view.locks);
  out.key("timeoutSeconds");
  out.count(view.timeout_seconds);
  out.key("dataFolder");
  out.text_or_null(folder);
  out.key("openedWithCode");
  out.boolean(view.opened_with_code);
  out.key("appearance");
  out.text(appearance_text(view.appearance));
  out.key("language");
  out.text_or_null(view.language);
  out.key("homeLayout");
  if (view.home_layout) {
    // The layout is already finished JSON, so it goes in raw; written as a text it would arrive as
    // a quoted string.
    out.raw_value(home_layout_json(*view.home_layout));
  } else {
    out.null();
  }
  out.end_object();
  return out.take();
}

base::Expected<base::SecureBytes, JsonError> paper_kit_json(const PaperKit& kit) {
  auto folder = path_text(kit.folder);
  if (!folder) return base::fail(std::move(folder).error());
  // Reserved whole at once, so no reallocation leaves a copy of the groups
  // behind (a text escapes to at most six bytes a byte).
  std::size_t size = 64 + 6 * (kit.read_me.size() + folder->size());
  // The 3 covers a group's two quotes and its comma, so a group of 6 bytes adds at most 39. The 64
  // above covers the keys, brackets and the other quotes, 37 bytes together. A new key in the
  // object must be counted here too.
  for (const base::SecureBytes& group : kit.groups) size += 6 * group.size() + 3;
  base::SecureBytes out;
  out.reserve(size);
  append(out, "{\"groups\":[");
  for (std::size_t i = 0; i < kit.groups.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_escaped(out, base::as_text(kit.groups[i]));
  }
  append(out, "],\"readMe\":");
  append_escaped(out, kit.read_me);
  append(out, ",\"folder\":");
  append_escaped(out, *folder);
  out.push_back('}');
  return out;
}

base::SecureBytes secret_text_json(std::string_view text) {
  base::SecureBytes out;
  // The most the escaping can need, plus two quotes: a text of 20 bytes reserves 122, and the
  // buffer does not grow while it is filled.
  out.reserve(6 * text.size() + 2);
  append_escaped(out, text);
  return out;
}

base::SecureBytes record_view_json(const query::RecordView& view) { return query::to_json_bytes(view); }
base::SecureBytes record_views_json(const std::vector<query::RecordView>& views) {
  return query::to_json_bytes(views);
}
std::string history_entries_json(const std::vector<query::HistoryEntry>& entries) {
  return query::to_json_text(entries);
}
std::string version_entries_json(const std::vector<query::VersionEntry>& entries) {
  return query::to_json_text(entries);
}
base::SecureBytes attention_json(const query::Attention& attention) { return query::to_json_bytes(attention); }
base::SecureBytes timeline_json(const query::Timeline& timeline) { return query::to_json_bytes(timeline); }
// dump() without an indent gives compact text. With its default settings it throws on a string
// that is not valid UTF-8.
std::string saved_record_json(const editing::SavedRecord& saved) { return editing::to_json(saved).dump(); }
std::string removal_json(const editing::Removal& removal) { return editing::to_json(removal).dump(); }
std::string added_picture_json(const editing::AddedPicture& added) { return editing::to_json(added).dump(); }
std::string vault_status_json(const open_vault::VaultStatus& status) {
  // ordered_json keeps keys in the order of insertion, where plain json would sort them.
  nlohmann::ordered_json j;
  open_vault::to_json(j, status);
  return j.dump();
}
std::string procedures_json(const std::vector<procedures::ProcedureSummary>& summaries) {
  // Made an array explicitly, so that no summaries give []; a default-made value would be dumped
  // as null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const procedures::ProcedureSummary& summary : summaries) {
    list.push_back(procedures::procedure_summary_json(summary));
  }
  return list.dump();
}
std::string procedure_json(const procedures::ProcedureDetail& detail) {
  return procedures::procedure_detail_json(detail).dump();
}

}  // namespace quen::commands
