// The JSON text writer of the query results.
#include "core/query/json_out.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace quen::query {
namespace {

using records::FieldValue;

// For each byte: 0 when it is written as it is, else the letter of its short
// escape, or 'u' for \u00xx.
constexpr std::array<char, 256> make_escapes() {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}
constexpr std::array<char, 256> kEscapes = make_escapes();

// Whether any of the eight bytes of `word` needs an escape: below 0x20, a
// quotation mark or a backslash (the usual tests for a zero byte and for a
// byte below n, on all eight at once; a borrow can only flag a byte above
// one that is flagged rightly, so the answer for the word is exact).
bool word_needs_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word;
  const std::uint64_t is_quote = (quote - kOnes) & ~quote;
  const std::uint64_t is_backslash = (backslash - kOnes) & ~backslash;
  return ((below_space | is_quote | is_backslash) & kHigh) != 0;
}

// The first byte at or after p that needs an escape, or end.
const char* next_escape(const char* p, const char* end) {
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (word_needs_escape(word)) break;
    p += 8;
  }
  while (p != end && kEscapes[static_cast<unsigned char>(*p)] == 0) ++p;
  return p;
}

}  // namespace

void JsonOut::grow(std::size_t n) {
  // At least double, so that a long text is copied a bounded number of times.
  buffer_.resize(std::max(size_ + n, 2 * buffer_.size() + 256));
}

void JsonOut::append_text(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char* p = value.data();
  const char* const end = p + value.size();
  // Room for the text without escapes and its quotation marks; each escape
  // asks for its own.
  char* out = room(value.size() + 2);
  *out++ = '"';
  for (;;) {
    const char* run = p;
    p = next_escape(p, end);
    if (p != run) std::memcpy(out, run, static_cast<std::size_t>(p - run));  // a view may be empty and null
    out += p - run;
    if (p == end) break;
    done(out, comma_);
    out = room(6 + static_cast<std::size_t>(end - p));  // the escape, the rest and the closing mark
    const auto c = static_cast<unsigned char>(*p++);
    const char letter = kEscapes[c];
    *out++ = '\\';
    if (letter == 'u') {
      const char escape[] = {'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      std::memcpy(out, escape, sizeof escape);
      out += sizeof escape;
    } else {
      *out++ = letter;
    }
  }
  *out++ = '"';
  done(out, comma_);
}

template <class Int>
void JsonOut::number(Int value) {
  char* out = room(24);
  if (comma_) *out++ = ',';
  done(std::to_chars(out, out + 23, value).ptr, true);
}

void JsonOut::integer(long long value) { number(value); }

void JsonOut::count(unsigned long long value) { number(value); }

void JsonOut::day(records::Day value) {
  // Through a small text: append_day_text writes into a string.
  std::string text;
  text.reserve(16);
  text.push_back('"');
  records::append_day_text(text, value);
  text.push_back('"');
  literal(text);
}

void JsonOut::status(const records::RecordStatus& status) {
  begin_object();
  key("state");
  text(records::record_state_name(status.state));
  key("stale");
  boolean(status.stale);
  key("staleSince");
  day_or_null(status.stale_since);
  end_object();
}

void JsonOut::scalar(const FieldValue& value) {
  switch (value.type()) {
    case FieldValue::value_t::null:
      null();
      break;
    case FieldValue::value_t::boolean:
      boolean(value.get<bool>());
      break;
    case FieldValue::value_t::number_integer:
      integer(value.get<std::int64_t>());
      break;
    case FieldValue::value_t::number_unsigned:
      count(value.get<std::uint64_t>());
      break;
    case FieldValue::value_t::string:
      text(value.get_ref<const std::string&>());
      break;
    default:
      // Floats (rare in a front matter) and the library's other kinds: its
      // own text, so that numbers read exactly as it writes them.
      literal(value.dump());
      break;
  }
}

void JsonOut::value(const FieldValue& root) {
  if (!root.is_structured()) {
    scalar(root);
    return;
  }
  // Without recursion, so that any nesting depth is safe.
  struct Frame {
    const FieldValue* container;
    std::size_t next;
  };
  std::vector<Frame> stack;
  auto enter = [&](const FieldValue& v) {
    if (v.is_array()) {
      begin_list();
    } else {
      begin_object();
    }
    stack.push_back({&v, 0});
  };
  enter(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const FieldValue* child = nullptr;
    if (top.container->is_array()) {
      const auto& items = top.container->get_ref<const FieldValue::array_t&>();
      if (top.next == items.size()) {
        end_list();
        stack.pop_back();
        continue;
      }
      child = &items[top.next++];
    } else {
      const auto& members = top.container->get_ref<const FieldValue::object_t&>();
      if (top.next == members.size()) {
        end_object();
        stack.pop_back();
        continue;
      }
      const auto& member = *(members.begin() + static_cast<std::ptrdiff_t>(top.next++));
      // Stored keys may hold any character: escaped like texts.
      separate();
      append_text(member.first);
      char* out = room(1);
      *out++ = ':';
      done(out, false);
      child = &member.second;
    }
    if (child->is_structured()) {
      enter(*child);  // may move the stack; `top` is not used after this
    } else {
      scalar(*child);
    }
  }
}

std::string front_matter_json(const FieldValue& meta) {
  JsonOut out;
  out.value(meta);
  return out.take();
}

std::string front_matter_json(const FieldValue& meta, JsonOut& scratch) {
  scratch.clear();
  scratch.value(meta);
  return std::string(scratch.view());
}

}  // namespace quen::query
