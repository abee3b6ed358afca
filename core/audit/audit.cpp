#include "core/audit/audit.h"

#include <algorithm>
#include <array>
#include <set>

#include <nlohmann/json.hpp>

#include "core/base/sha256.h"
#include "core/base/text.h"
#include "core/base/utf8.h"
#include "core/base/utf8_lossy.h"
#include "core/records/front_matter.h"
#include "core/records/timestamp.h"

namespace quen::audit {

namespace {

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

nlohmann::ordered_json optional_text(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string entry_line(const Entry& entry) {
  nlohmann::ordered_json line = nlohmann::ordered_json::object();
  line["ts"] = entry.ts;
  line["actor"] = optional_text(entry.actor);
  line["action"] = entry.action;
  line["id"] = optional_text(entry.id);
  line["source"] = optional_text(entry.source);
  line["before"] = optional_text(entry.before);
  line["after"] = optional_text(entry.after);
  line["history"] = optional_text(entry.history);
  line["prev"] = optional_text(entry.prev);
  return records::json_text(line);
}

std::string chain_value(std::string_view log) {
  std::string text = base::utf8_lossy(log);
  std::string_view trimmed = base::trim_white_space_end(text);
  auto last_feed = trimmed.rfind('\n');
  std::string_view last = last_feed == std::string_view::npos ? trimmed : trimmed.substr(last_feed + 1);
  std::string value = last.empty() ? std::string(64, '0') : base::sha256_hex(last);
  base::wipe_string(text);
  return value;
}

Status append_audit_entry(vault::Transaction& tx, const vault::Clock& clock, std::string_view action,
                          const EntryFields& fields) {
  std::string_view current;
  if (auto stored = vault::read_staged(tx, kLogPath)) current = as_text(*stored);

  Entry entry;
  entry.ts = records::format_rfc3339_seconds(clock.now());
  entry.actor = "owner";
  entry.action = std::string(action);
  entry.id = fields.id;
  entry.source = fields.source;
  entry.before = fields.before;
  entry.after = fields.after;
  entry.history = fields.history;
  entry.prev = chain_value(current);
  std::string line = entry_line(entry);

  const bool needs_feed = !current.empty() && current.back() != '\n';
  base::SecureBytes log;
  log.reserve(current.size() + (needs_feed ? 1 : 0) + line.size() + 1);
  log.insert(log.end(), current.begin(), current.end());
  if (needs_feed) log.push_back('\n');
  log.insert(log.end(), line.begin(), line.end());
  log.push_back('\n');
  base::wipe_string(line);
  return vault::stage_write(tx, kLogPath, std::move(log));
}

std::vector<vault::VaultPath> audit_log_paths(const vault::LoadedVault* vault) {
  std::vector<vault::VaultPath> paths;
  if (vault == nullptr) return paths;
  for (const std::string& name : vault::list_paths_under(vault->files, "audit")) {
    if (name.size() == 8 && name[0] == 'c' && name[1] >= '1' && name[1] <= '5' && name.substr(2) == ".jsonl") {
      if (auto path = vault::vault_path("audit/" + name)) paths.push_back(std::move(*path));
    }
  }
  if (auto path = vault::vault_path(kLogPath)) paths.push_back(std::move(*path));
  return paths;
}

namespace {

constexpr std::array<std::string_view, 9> kKeys = {"ts",     "actor", "action", "id",     "source",
                                                   "before", "after", "history", "prev"};

// Reads one JSON object whose known members are texts (or null, for the
// optional ones); other members, of any value, are ignored; any key given
// twice is a fault.
class EntryReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::array<std::optional<std::string>, 9> values;
  std::string fault;

  bool null() override {
    if (depth_ == 1 && current_ >= 0) {
      if (current_ == 0 || current_ == 2) return fail_type();
      current_ = -1;
      return true;
    }
    return other();
  }
  bool boolean(bool) override { return other(); }
  bool number_integer(number_integer_t) override { return other(); }
  bool number_unsigned(number_unsigned_t) override { return other(); }
  bool number_float(number_float_t, const string_t&) override { return other(); }
  bool binary(binary_t&) override { return other(); }
  bool string(string_t& value) override {
    if (depth_ == 1 && current_ >= 0) {
      values[static_cast<std::size_t>(current_)] = value;
      current_ = -1;
      return true;
    }
    return other();
  }
  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override {
    if (--depth_ == 0) {
      for (int required : {0, 2}) {
        if (!values[static_cast<std::size_t>(required)]) {
          fault = "the key \"" + std::string(kKeys[static_cast<std::size_t>(required)]) + "\" is missing";
          return false;
        }
      }
    }
    return true;
  }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& value) override {
    if (depth_ != 1) return true;
    if (!seen_.insert(value).second) {
      fault = "the key \"" + value + "\" is given twice";
      return false;
    }
    current_ = -1;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      if (value == kKeys[i]) current_ = static_cast<int>(i);
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    fault = ex.what();
    return false;
  }

 private:
  bool fail_type() {
    fault = "the key \"" + std::string(kKeys[static_cast<std::size_t>(current_)]) + "\" is not a text";
    return false;
  }
  // A value of another kind: a fault for a known key, else ignored.
  bool other() {
    if (depth_ == 0) {
      fault = "the line is not a JSON object";
      return false;
    }
    if (depth_ == 1 && current_ >= 0) return fail_type();
    return true;
  }
  bool open(bool object) {
    if (depth_ == 0 && !object) return other();
    if (depth_ == 1 && current_ >= 0) return fail_type();
    ++depth_;
    return true;
  }

  int depth_ = 0;
  int current_ = -1;
  std::set<std::string, std::less<>> seen_;
};

// The written form of a line, as entry_line makes it: the nine keys in
// order, no white space, every value null or a text of printable ASCII
// without escapes ("ts" and "action" texts). Such a line means exactly one
// Entry, so it is read here without the general JSON reader, as views into
// the line (in key order, none for null); every other line gives none and is
// judged by the general reader (with its fault texts).
using WrittenLine = std::array<std::optional<std::string_view>, 9>;

std::optional<WrittenLine> read_written_form(std::string_view line) {
  std::size_t pos = 0;
  auto literal = [&](std::string_view text) {
    if (line.compare(pos, text.size(), text) != 0) return false;
    pos += text.size();
    return true;
  };
  WrittenLine values;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (!literal(i == 0 ? "{\"" : ",\"") || !literal(kKeys[i]) || !literal("\":")) return std::nullopt;
    if (i != 0 && i != 2 && literal("null")) continue;
    if (pos >= line.size() || line[pos] != '"') return std::nullopt;
    const std::size_t begin = ++pos;
    for (;; ++pos) {
      if (pos >= line.size()) return std::nullopt;
      const char c = line[pos];
      if (c == '"') break;
      if (c < 0x20 || c > 0x7E || c == '\\') return std::nullopt;
    }
    values[i] = line.substr(begin, pos++ - begin);
  }
  if (!literal("}") || pos != line.size()) return std::nullopt;
  return values;
}

Entry entry_of(const WrittenLine& values) {
  auto text = [&](std::size_t i) -> std::optional<std::string> {
    if (!values[i]) return std::nullopt;
    return std::string(*values[i]);
  };
  return Entry{std::string(*values[0]), text(1), std::string(*values[2]), text(3), text(4),
               text(5),                 text(6), text(7),                  text(8)};
}

std::string_view strip_compartment(std::string_view path) {
  if (path.size() >= 3 && path[0] == 'c' && path[1] >= '1' && path[1] <= '5' && path[2] == '/') return path.substr(3);
  return path;
}

}  // namespace

base::Expected<Entry, std::string> parse_entry_line(std::string_view line) {
  if (auto values = read_written_form(line)) return entry_of(*values);
  EntryReader reader;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(line.begin(), line.end(), &reader, nlohmann::json::input_format_t::json,
                                   /*strict=*/true);
  } catch (const std::exception& ex) {
    reader.fault = ex.what();
  }
  if (!ok) {
    if (reader.fault.empty()) reader.fault = "the line is not a JSON object";
    return base::fail(std::move(reader.fault));
  }
  auto& v = reader.values;
  return Entry{std::move(*v[0]), std::move(v[1]), std::move(*v[2]), std::move(v[3]), std::move(v[4]),
               std::move(v[5]), std::move(v[6]), std::move(v[7]), std::move(v[8])};
}

namespace {

// Every line of every log in reading order, checked; the entries that
// `wanted` accepts (on their "ts" and "id") are built and kept.
template <class Wanted>
Result<std::vector<Entry>> read_entries(const vault::LoadedVault* vault, bool keep_all, const Wanted& wanted) {
  std::vector<Entry> entries;
  for (const vault::VaultPath& path : audit_log_paths(vault)) {
    const base::SecureBytes* bytes = vault->files.find(path.view());
    if (bytes == nullptr) continue;
    // A log that is valid UTF-8 (as this program writes it) is read in place;
    // otherwise from a copy with U+FFFD for the invalid sequences.
    std::string text;
    std::string_view rest = base::as_text(*bytes);
    if (!base::is_valid_utf8(rest)) {
      text = base::utf8_lossy(rest);
      rest = text;
    }
    if (keep_all)
      entries.reserve(entries.size() + static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n')) + 1);
    while (!rest.empty()) {
      auto feed = rest.find('\n');
      std::string_view line = rest.substr(0, feed);
      rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
      if (base::trim_white_space(line).empty()) continue;
      Entry entry;
      if (auto values = read_written_form(line)) {
        if (!keep_all && !wanted((*values)[0].value_or(""), (*values)[3])) continue;
        entry = entry_of(*values);
      } else {
        auto parsed = parse_entry_line(line);
        if (!parsed) {
          base::wipe_string(text);
          return base::fail(records::damaged_by_json_error_at(path.view(), parsed.error()));
        }
        if (!keep_all && !wanted(std::string_view(parsed->ts),
                                 parsed->id ? std::optional<std::string_view>(*parsed->id) : std::nullopt))
          continue;
        entry = std::move(*parsed);
      }
      if (entry.source) *entry.source = std::string(strip_compartment(*entry.source));
      if (entry.history) *entry.history = std::string(strip_compartment(*entry.history));
      entries.push_back(std::move(entry));
    }
    base::wipe_string(text);
  }
  return entries;
}

}  // namespace

Result<std::vector<Entry>> read_audit_entries(const vault::LoadedVault* vault) {
  return read_entries(vault, true, [](std::string_view, std::optional<std::string_view>) { return true; });
}

Result<std::vector<Entry>> read_audit_entries_if(const vault::LoadedVault* vault, const EntryWanted& wanted) {
  return read_entries(vault, false, wanted);
}

}  // namespace quen::audit
