#pragma once
// The JSON text of the query results, written straight into one buffer (a
// SecureBytes, since the text holds decrypted record content): no white space, members in the order the caller writes them, texts escaped
// as the JSON library's dump() escapes them (a backslash before '"' and '\',
// \b \t \n \f \r, \u00xx in lower-case hex for the other bytes below 0x20,
// every other byte as it is, so UTF-8 stays UTF-8). Texts reaching a result
// were checked as UTF-8 when they were read, and are written unchecked.
//
// Commas come by themselves: a member name, a value and an opening bracket
// each write one first unless they open their object or list, or follow a
// member name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/secure_bytes.h"
#include "core/records/front_matter.h"
#include "core/records/time_rules.h"

namespace quen::query {

class JsonOut {
 public:
  JsonOut() = default;
  explicit JsonOut(std::size_t expected_size) { buffer_.resize(expected_size); }

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_list() { open('['); }
  void end_list() { close(']'); }

  // A member name: a literal of this program that needs no escapes.
  void key(std::string_view name) {
    char* out = room(name.size() + 4);
    if (comma_) *out++ = ',';
    *out++ = '"';
    std::memcpy(out, name.data(), name.size());
    out += name.size();
    *out++ = '"';
    *out++ = ':';
    done(out, false);
  }

  void text(std::string_view value) {
    separate();
    append_text(value);
    comma_ = true;
  }
  void null() { literal("null"); }
  void boolean(bool value) { literal(value ? "true" : "false"); }
  void integer(long long value);
  void count(unsigned long long value);
  // YYYY-MM-DD as records::day_text writes it.
  void day(records::Day value);
  // Any front-matter value (maps with their keys in stored order), numbers
  // as the JSON library writes them.
  void value(const records::FieldValue& value);

  // A value that is already JSON text (written by a JsonOut).
  void raw_value(std::string_view json) { literal(json); }

  void text_or_null(const std::optional<std::string>& value) {
    if (value) {
      text(*value);
    } else {
      null();
    }
  }
  void day_or_null(const std::optional<records::Day>& value) {
    if (value) {
      day(*value);
    } else {
      null();
    }
  }

  // {"state": <name>, "stale": <bool>, "staleSince": day text or null}.
  void status(const records::RecordStatus& status);

  // Makes room for n more bytes at once (a list that knows its size).
  void reserve(std::size_t n) {
    if (buffer_.size() - size_ < n) buffer_.resize(size_ + n);
  }

  std::string_view view() const { return std::string_view(chars(), size_); }
  // Starts over, keeping the space already there.
  void clear() {
    size_ = 0;
    comma_ = false;
  }
  // The text as a string (a copy; for short texts).
  std::string take() {
    std::string text(view());
    clear();
    return text;
  }
  // The text itself, handed over without a copy.
  base::SecureBytes take_bytes() {
    buffer_.resize(size_);
    clear();
    return std::move(buffer_);
  }

 private:
  // Space for n more bytes: where they go. done() then sets the new end.
  char* room(std::size_t n) {
    if (buffer_.size() - size_ < n) grow(n);
    return chars() + size_;
  }
  void done(char* end, bool comma) {
    size_ = static_cast<std::size_t>(end - chars());
    comma_ = comma;
  }
  void grow(std::size_t n);
  char* chars() { return reinterpret_cast<char*>(buffer_.data()); }
  const char* chars() const { return reinterpret_cast<const char*>(buffer_.data()); }

  void separate() {
    if (comma_) {
      char* out = room(1);
      *out++ = ',';
      done(out, false);
    }
  }
  void open(char bracket) {
    char* out = room(2);
    if (comma_) *out++ = ',';
    *out++ = bracket;
    done(out, false);
  }
  void close(char bracket) {
    char* out = room(1);
    *out++ = bracket;
    done(out, true);
  }
  void literal(std::string_view word) {
    char* out = room(word.size() + 1);
    if (comma_) *out++ = ',';
    std::memcpy(out, word.data(), word.size());
    done(out + word.size(), true);
  }
  void append_text(std::string_view value);
  template <class Int>
  void number(Int value);
  void scalar(const records::FieldValue& value);

  // The text is buffer_[0, size_); the buffer is kept at its full size, so
  // that writes go straight into it.
  base::SecureBytes buffer_;
  std::size_t size_ = 0;
  bool comma_ = false;  // whether the next member or item needs a comma first
};

// The compact JSON text of a front matter (or any value), as JsonOut::value
// writes it. The second form writes it in `scratch` (cleared first) and
// copies it out at its size, so that many texts made in a row are each
// allocated once.
std::string front_matter_json(const records::FieldValue& meta);
std::string front_matter_json(const records::FieldValue& meta, JsonOut& scratch);

// A JSON list of the items, each written by its own write_json (found by
// argument-dependent lookup).
template <class T>
void write_json(JsonOut& out, const std::vector<T>& items) {
  out.begin_list();
  for (const T& item : items) write_json(out, item);
  out.end_list();
}

// The JSON text of a result (one value or a list of them).
template <class T>
base::SecureBytes to_json_bytes(const T& value) {
  JsonOut out;
  write_json(out, value);
  return out.take_bytes();
}
template <class T>
std::string to_json_text(const T& value) {
  JsonOut out;
  write_json(out, value);
  return out.take();
}

}  // namespace quen::query
