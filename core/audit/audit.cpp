#include "core/audit/audit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

Status append_audit_entry(vault::Transaction& tx, const base::Clock& clock, std::string_view action,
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

// Moves `pos` past `text` when the line holds it there. The text is a
// literal, so its length is known where this is inlined.
template <std::size_t N>
bool literal_at(std::string_view line, std::size_t& pos, const char (&text)[N]) {
  constexpr std::size_t n = N - 1;
  if (line.size() - pos < n || std::memcmp(line.data() + pos, text, n) != 0) return false;
  pos += n;
  return true;
}

// The first byte from `p` on that cannot stand inside a written text (below
// 0x20, above 0x7E, a quotation mark or a backslash), or `end`. Sixteen
// bytes at a time where SSE2 is there; else eight at a time by the usual
// zero-byte and byte-range tests on a word (a borrow or carry can only flag
// a byte above one flagged rightly, so the lowest flag is exact).
const char* first_special(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed bytes: below 0x20 also takes every byte from 0x80 on.
    const __m128i flags = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    if (const int mask = _mm_movemask_epi8(flags); mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, sizeof w);
      const std::uint64_t is_quote = w ^ (kOnes * '"');
      const std::uint64_t is_backslash = w ^ (kOnes * '\\');
      const std::uint64_t flags = (((w - kOnes * 0x20) & ~w) | ((w + kOnes) | w) | ((is_quote - kOnes) & ~is_quote) |
                                   ((is_backslash - kOnes) & ~is_backslash)) &
                                  kHigh;
      if (flags != 0) return p + std::countr_zero(flags) / 8;
      p += 8;
    }
  }
  for (; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return p;
  }
  return end;
}

// A text value at `pos` (its opening quotation mark), printable ASCII without
// escapes; `pos` moves past its closing mark.
std::optional<std::string_view> written_text(std::string_view line, std::size_t& pos) {
  if (pos >= line.size() || line[pos] != '"') return std::nullopt;
  const char* const begin = line.data() + pos + 1;
  const char* const close = first_special(begin, line.data() + line.size());
  if (close == line.data() + line.size() || *close != '"') return std::nullopt;
  pos = static_cast<std::size_t>(close - line.data()) + 1;
  return std::string_view(begin, static_cast<std::size_t>(close - begin));
}

std::optional<WrittenLine> read_written_form(std::string_view line) {
  std::size_t pos = 0;
  WrittenLine values;
  // Each key with what precedes it; "ts" (0) and "action" (2) are never null.
  auto member = [&](std::size_t i, bool nullable, bool key_found) {
    if (!key_found) return false;
    if (nullable && literal_at(line, pos, "null")) return true;
    values[i] = written_text(line, pos);
    return values[i].has_value();
  };
  if (!member(0, false, literal_at(line, pos, "{\"ts\":")) ||
      !member(1, true, literal_at(line, pos, ",\"actor\":")) ||
      !member(2, false, literal_at(line, pos, ",\"action\":")) ||
      !member(3, true, literal_at(line, pos, ",\"id\":")) ||
      !member(4, true, literal_at(line, pos, ",\"source\":")) ||
      !member(5, true, literal_at(line, pos, ",\"before\":")) ||
      !member(6, true, literal_at(line, pos, ",\"after\":")) ||
      !member(7, true, literal_at(line, pos, ",\"history\":")) ||
      !member(8, true, literal_at(line, pos, ",\"prev\":")))
    return std::nullopt;
  if (!literal_at(line, pos, "}") || pos != line.size()) return std::nullopt;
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

// Whether a line holds only ASCII blanks (the white space a line of ASCII
// can hold); none when it holds other bytes than ASCII.
std::optional<bool> ascii_blank(std::string_view line) {
  bool blank = true;
  for (char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) return std::nullopt;
    blank = blank && ((c >= 0x09 && c <= 0x0D) || c == ' ');
  }
  return blank;
}

enum class LineRun { done, damaged, invalid_utf8 };

// Reads the lines of one log's text into `entries`, keeping those `wanted`
// accepts (on their "ts" and "id"). `checked` tells whether the text is
// known to be valid UTF-8; when it is not, lines in the written form are
// read as they are (they are ASCII), and the first other line has the text
// checked: invalid UTF-8 stops the run, for the caller to read a repaired
// copy instead.
template <class Wanted>
LineRun read_lines(std::string_view rest, bool checked, bool keep_all, const Wanted& wanted,
                   std::vector<Entry>& entries, std::string& fault) {
  const std::string_view whole = rest;
  while (!rest.empty()) {
    const void* found = std::memchr(rest.data(), '\n', rest.size());
    const std::size_t feed = found == nullptr ? rest.size() : static_cast<std::size_t>(static_cast<const char*>(found) - rest.data());
    std::string_view line = rest.substr(0, feed);
    rest = found == nullptr ? std::string_view() : rest.substr(feed + 1);
    Entry entry;
    if (auto values = read_written_form(line)) {
      if (!keep_all && !wanted((*values)[0].value_or(""), (*values)[3])) continue;
      entry = entry_of(*values);
    } else {
      if (auto blank = ascii_blank(line); blank && *blank) continue;
      if (!checked) {
        if (!base::is_valid_utf8(whole)) return LineRun::invalid_utf8;
        checked = true;
      }
      if (base::trim_white_space(line).empty()) continue;
      auto parsed = parse_entry_line(line);
      if (!parsed) {
        fault = std::move(parsed.error());
        return LineRun::damaged;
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
  return LineRun::done;
}

// Every line of every log in reading order, checked; the entries that
// `wanted` accepts (on their "ts" and "id") are built and kept.
template <class Wanted>
Result<std::vector<Entry>> read_entries(const vault::LoadedVault* vault, bool keep_all, const Wanted& wanted) {
  std::vector<Entry> entries;
  for (const vault::VaultPath& path : audit_log_paths(vault)) {
    const base::SecureBytes* bytes = vault->files.find(path.view());
    if (bytes == nullptr) continue;
    const std::string_view stored = base::as_text(*bytes);
    if (keep_all)
      entries.reserve(entries.size() + static_cast<std::size_t>(std::count(stored.begin(), stored.end(), '\n')) + 1);
    // A log that is valid UTF-8 (as this program writes it) is read in place;
    // otherwise from a copy with U+FFFD for the invalid sequences. Lines in
    // the written form read the same either way, so the check waits for the
    // first line that is not.
    const std::size_t before = entries.size();
    std::string fault;
    LineRun run = read_lines(stored, /*checked=*/false, keep_all, wanted, entries, fault);
    if (run == LineRun::invalid_utf8) {
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(before), entries.end());
      std::string text = base::utf8_lossy(stored);
      run = read_lines(text, /*checked=*/true, keep_all, wanted, entries, fault);
      base::wipe_string(text);
    }
    if (run == LineRun::damaged) return base::fail(base::damaged_error(path.view(), fault));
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
