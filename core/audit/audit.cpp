#include "core/audit/audit.h"

#include <array>
#include <set>

#include <nlohmann/json.hpp>

#include "core/base/sha256.h"
#include "core/base/text.h"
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

std::string_view strip_compartment(std::string_view path) {
  if (path.size() >= 3 && path[0] == 'c' && path[1] >= '1' && path[1] <= '5' && path[2] == '/') return path.substr(3);
  return path;
}

}  // namespace

base::Expected<Entry, std::string> parse_entry_line(std::string_view line) {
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

Result<std::vector<Entry>> read_audit_entries(const vault::LoadedVault* vault) {
  std::vector<Entry> entries;
  for (const vault::VaultPath& path : audit_log_paths(vault)) {
    const base::SecureBytes* bytes = vault->files.find(path.view());
    if (bytes == nullptr) continue;
    std::string text = base::utf8_lossy(base::as_text(*bytes));
    std::string_view rest = text;
    while (!rest.empty()) {
      auto feed = rest.find('\n');
      std::string_view line = rest.substr(0, feed);
      rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
      if (base::trim_white_space(line).empty()) continue;
      auto entry = parse_entry_line(line);
      if (!entry) {
        base::wipe_string(text);
        return base::fail(records::damaged_by_json_error_at(path.view(), entry.error()));
      }
      if (entry->source) *entry->source = std::string(strip_compartment(*entry->source));
      if (entry->history) *entry->history = std::string(strip_compartment(*entry->history));
      entries.push_back(std::move(*entry));
    }
    base::wipe_string(text);
  }
  return entries;
}

}  // namespace quen::audit
