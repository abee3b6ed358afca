#include "core/records/field_value.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/base/utf8.h"

namespace quen::records {
namespace {

// The entries of a map as the vector they are kept in (indexable by position).
using Entries = std::vector<FieldValue::object_t::value_type, FieldValue::object_t::allocator_type>;

void append_string(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the run of bytes copied unchanged
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out.append(text, run, std::string::npos);
  out.push_back('"');
}

template <class Int>
void append_int(std::string& out, Int value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Shortest round-trip digits, written in plain decimal with a point for
// magnitudes in [1e-5, 1e16) and in exponent form otherwise.
void append_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";  // never held by a front matter; the JSON form of a non-number
    return;
  }
  if (value == 0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  // buffer holds [-]D[.DDD]e(+|-)XX
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  char digits[24];
  std::size_t count = 0;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits[count++] = c;
  }
  int exponent = 0;
  std::string_view exponent_text = text.substr(e + 1);
  const bool negative_exponent = exponent_text.front() == '-';
  exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  if (negative_exponent) exponent = -exponent;

  if (exponent >= -5 && exponent < 16) {
    if (exponent >= 0) {
      const auto integer_digits = static_cast<std::size_t>(exponent) + 1;
      if (count <= integer_digits) {
        out.append(digits, count);
        out.append(integer_digits - count, '0');
        out += ".0";
      } else {
        out.append(digits, integer_digits);
        out.push_back('.');
        out.append(digits + integer_digits, count - integer_digits);
      }
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits, count);
    }
    return;
  }
  out.push_back(digits[0]);
  if (count > 1) {
    out.push_back('.');
    out.append(digits + 1, count - 1);
  }
  out.push_back('e');
  out.push_back(negative_exponent ? '-' : '+');
  append_int(out, std::abs(exponent));
}

void append_scalar(std::string& out, const FieldValue& value) {
  switch (value.type()) {
    case FieldValue::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case FieldValue::value_t::number_integer:
      append_int(out, value.get<std::int64_t>());
      break;
    case FieldValue::value_t::number_unsigned:
      append_int(out, value.get<std::uint64_t>());
      break;
    case FieldValue::value_t::number_float:
      append_float(out, value.get<double>());
      break;
    case FieldValue::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      break;
    default:
      out += "null";  // null, and the JSON library's binary and discarded kinds
      break;
  }
}

// Writes a value without recursion, so that any nesting depth is safe.
void append_json(std::string& out, const FieldValue& root) {
  struct Frame {
    const FieldValue* container;
    std::size_t next;
  };
  if (!root.is_structured()) {
    append_scalar(out, root);
    return;
  }
  std::vector<Frame> stack;
  stack.reserve(16);
  auto open = [&](const FieldValue& v) {
    out.push_back(v.is_array() ? '[' : '{');
    stack.push_back({&v, 0});
  };
  open(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const FieldValue& container = *top.container;
    const FieldValue* child = nullptr;
    if (container.is_array()) {
      const auto& items = container.get_ref<const FieldValue::array_t&>();
      if (top.next == items.size()) {
        out.push_back(']');
        stack.pop_back();
        continue;
      }
      if (top.next > 0) out.push_back(',');
      child = &items[top.next++];
    } else {
      const Entries& entries = container.get_ref<const FieldValue::object_t&>();
      if (top.next == entries.size()) {
        out.push_back('}');
        stack.pop_back();
        continue;
      }
      if (top.next > 0) out.push_back(',');
      const auto& entry = entries[top.next++];
      append_string(out, entry.first);
      out.push_back(':');
      child = &entry.second;
    }
    if (child->is_structured()) {
      open(*child);  // may reallocate the stack; `top` is not used after this
    } else {
      append_scalar(out, *child);
    }
  }
}

}  // namespace

std::string json_text(const FieldValue& value) {
  std::string out;
  out.reserve(value.is_structured() ? 256 : 32);
  append_json(out, value);
  return out;
}

std::optional<std::string> field_text(const FieldValue* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_string()) return value->get<std::string>();
  if (!value->is_array()) return json_text(*value);

  // A list: the texts of its items joined by one space, items without a text
  // left out; a nested list is one item whose text is its own joined text.
  struct Frame {
    const FieldValue::array_t* items;
    std::size_t next;
    bool any;  // whether an item has been written at this level
  };
  std::string out;
  std::vector<Frame> stack{{&value->get_ref<const FieldValue::array_t&>(), 0, false}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.items->size()) {
      stack.pop_back();
      continue;
    }
    const FieldValue& item = (*top.items)[top.next++];
    if (item.is_null()) continue;
    if (top.any) out.push_back(' ');
    top.any = true;
    if (item.is_array()) {
      stack.push_back({&item.get_ref<const FieldValue::array_t&>(), 0, false});
    } else if (item.is_string()) {
      out += item.get_ref<const std::string&>();
    } else {
      append_json(out, item);
    }
  }
  return out;
}

}  // namespace quen::records
