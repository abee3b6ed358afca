#pragma once
// Front-matter look-ups shared by the queries: several keys found in one
// walk over the members, and tests on values that make no text for a string.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/records/front_matter.h"
#include "core/records/time_rules.h"

namespace quen::query::fields {

using records::Day;
using records::FieldValue;
using records::FrontMatter;

using records::value_of;

// The values of `keys` in one walk, in the order of `keys` (null for a key
// the front matter does not have). Map keys are distinct, so a member
// settles at most one key.
template <std::size_t N>
std::array<const FieldValue*, N> values_of(const FrontMatter& meta, const std::array<std::string_view, N>& keys) {
  std::array<const FieldValue*, N> out{};
  if (!meta.is_object()) return out;
  for (const auto& [name, value] : meta.get_ref<const FrontMatter::object_t&>()) {
    for (std::size_t i = 0; i < N; ++i) {
      if (name.size() == keys[i].size() && name == keys[i]) {
        out[i] = &value;
        break;
      }
    }
  }
  return out;
}

inline std::optional<std::string> text_of(const FrontMatter& meta, std::string_view key) {
  return records::field_text(value_of(meta, key));
}

// Whether a value is exactly the text `text` when read by field_text,
// without making that text for a string.
inline bool text_equals(const FieldValue* value, std::string_view text) {
  if (value == nullptr || value->is_null()) return false;
  if (value->is_string()) return value->get_ref<const std::string&>() == text;
  return records::field_text(value) == text;
}

// The day of a value that names exactly one day (not a year, a month,
// "unknown", a number or nothing).
inline std::optional<Day> exact_day(const FieldValue* value) {
  auto range = records::day_range(value);
  if (!range || !range->is_exact()) return std::nullopt;
  return range->first;
}

// Whether a value is the boolean true (the text "true" is not).
inline bool is_true(const FieldValue* value) { return value != nullptr && value->is_boolean() && value->get<bool>(); }

// A scan over many records reads records that lie apart on the heap, each
// behind a chain of pointers (the entry, its front-matter map, the map's
// member array, the texts of the values; the record's own texts), and would
// wait on memory at every step of every chain. The scan starts the loads of
// later entries ahead, one step of the chains per distance, so that each
// load has arrived by the time the next step reads it.
template <class Entry, class Fn>
void for_each_prefetched(std::span<const Entry> entries, Fn&& fn) {
  constexpr std::size_t kEntry = 16, kMap = 12, kMembers = 8, kTexts = 4;
  auto map_of = [&](std::size_t i) { return entries[i].record.meta.template get_ptr<const FrontMatter::object_t*>(); };
  auto lines = [](const void* begin, std::size_t size) {
    const char* p = static_cast<const char*>(begin);
    for (const char* end = p + size; p < end; p += 64) __builtin_prefetch(p);
  };
  const std::size_t n = entries.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kEntry < n) {
      lines(&entries[i + kEntry].record, sizeof(entries[i].record));
      __builtin_prefetch(&entries[i + kEntry].title_or_id());
    }
    if (i + kMap < n) {
      const auto& record = entries[i + kMap].record;
      if (const auto* map = map_of(i + kMap)) __builtin_prefetch(map);
      __builtin_prefetch(record.id.data());
      __builtin_prefetch(record.source.data());
    }
    if (i + kMembers < n) {
      if (const auto* map = map_of(i + kMembers)) lines(map->data(), map->size() * sizeof(*map->data()));
    }
    if (i + kTexts < n) {
      if (const auto* map = map_of(i + kTexts)) {
        for (const auto& member : *map)
          if (const auto* text = member.second.template get_ptr<const std::string*>()) __builtin_prefetch(text);
      }
    }
    fn(entries[i]);
  }
}

}  // namespace quen::query::fields
