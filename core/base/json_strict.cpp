/*
 * Parses JSON text into a value that keeps key order, refusing a key repeated within one object.
 * read_json_strict lets the library's SAX parser drive a StrictBuilder, whose callbacks place each
 * value in the innermost open container and return false to stop. On failure the builder's error
 * is handed back and its partial root dropped; parse_json_strict keeps only the text of that
 * error.
 */
#include "core/base/json_strict.h"

#include <set>
#include <vector>

namespace quen::base {

namespace {
using Json = nlohmann::ordered_json;

// Builds the value on a stack of open containers; a repeated key stops the parse.
class StrictBuilder final : public nlohmann::json_sax<Json> {
 public:
  Json root;
  JsonError error;

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t&) override {
    error.text = "binary values are not JSON";
    return false;
  }
  bool start_object(std::size_t) override {
    stack_.push_back(place(Json::object()));
    keys_.emplace_back();
    return true;
  }
  bool start_array(std::size_t) override {
    stack_.push_back(place(Json::array()));
    // An array gets a key set too, left empty, so close() can pop both stacks alike.
    keys_.emplace_back();
    return true;
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    // Each open object has its own set, so [{"a":1},{"a":1}] passes while {"a":1,"a":2} stops at
    // the second key. insert copies k, which leaves it free to be moved into key_ below.
    if (!keys_.back().insert(k).second) {
      error.text = "duplicate key \"" + k + "\"";
      error.duplicate_key = k;
      return false;
    }
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    std::string_view what = ex.what();
    if (what.starts_with("[")) {  // the library's "[json.exception.parse_error.101] " tag
      auto end = what.find("] ");
      if (end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    error.text = std::string(what);
    return false;
  }

 private:
  // The returned pointer stays valid while its container is open: the parent gains no further
  // element until the child closes, so its storage does not move.
  Json* place(Json v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    // The key is new (key() refused repeats), so it is appended directly:
    // operator[] of an ordered object would search every earlier key, twice.
    auto& members = static_cast<Json::object_t::Container&>(*parent.get_ptr<Json::object_t*>());
    members.emplace_back(std::move(key_), std::move(v));
    return &members.back().second;
  }
  bool put(Json v) {
    place(std::move(v));
    return true;
  }
  bool close() {
    stack_.pop_back();
    keys_.pop_back();
    return true;
  }
  std::vector<Json*> stack_;
  std::vector<std::set<std::string>> keys_;
  std::string key_;
};
}  // namespace

Expected<nlohmann::ordered_json, JsonError> read_json_strict(std::string_view text) {
  // Checked before parsing because the library would skip the mark and accept the text.
  if (text.starts_with("\xEF\xBB\xBF")) return fail(JsonError{"a byte order mark is not JSON", std::nullopt});
  StrictBuilder builder;
  bool ok = false;
  try {
    // The last argument makes anything but white space after the value an error, as in {"a":1} x.
    ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
  } catch (const std::exception& e) {
    return fail(JsonError{e.what(), std::nullopt});
  }
  if (!ok) {
    if (builder.error.text.empty()) builder.error.text = "not JSON";
    return fail(std::move(builder.error));
  }
  return std::move(builder.root);
}

Expected<nlohmann::ordered_json, std::string> parse_json_strict(std::string_view text) {
  auto r = read_json_strict(text);
  if (!r) return fail(std::move(r).error().text);
  return std::move(*r);
}

}  // namespace quen::base
