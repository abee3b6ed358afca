#pragma once
// Building the JSON results: objects whose keys are added once each, in
// order, straight into the member list (no key look-ups), and lists whose
// items are moved into their JSON forms.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quen::query {

class ObjectOut {
 public:
  explicit ObjectOut(std::size_t keys) : json_(nlohmann::ordered_json::object()) { members().reserve(keys); }

  // Each key once; the caller keeps the order.
  template <class Value>
  void add(const char* key, Value&& value) {
    members().emplace_back(key, nlohmann::ordered_json(std::forward<Value>(value)));
  }
  template <class Value>
  void add_optional(const char* key, const std::optional<Value>& value) {
    if (value) {
      add(key, *value);
    } else {
      add(key, nullptr);
    }
  }
  template <class Value>
  void add_optional(const char* key, std::optional<Value>&& value) {
    if (value) {
      add(key, std::move(*value));
    } else {
      add(key, nullptr);
    }
  }

  nlohmann::ordered_json take() { return std::move(json_); }

 private:
  nlohmann::ordered_json::object_t& members() { return json_.get_ref<nlohmann::ordered_json::object_t&>(); }
  nlohmann::ordered_json json_;
};

// A JSON list of the items, each turned into JSON by its to_json (an
// overload that takes the item by rvalue moves its texts instead of copying).
template <class T>
nlohmann::ordered_json json_list(std::vector<T>&& items) {
  nlohmann::ordered_json::array_t out;
  out.reserve(items.size());
  for (T& item : items) {
    nlohmann::ordered_json j;
    to_json(j, std::move(item));
    out.push_back(std::move(j));
  }
  items.clear();
  return out;
}

}  // namespace quen::query
