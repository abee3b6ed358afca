/*
 * Converts the list of backup places between its JSON text and the List structures. Reading goes
 * down from the whole text to each place and each set; the first value that does not fit stops it,
 * and its reason travels back up through `why` into one `damaged` error. Writing builds the same
 * tree in the field order that reading expects. The vault is only read here: storing the text is
 * left to the caller.
 */
#include "core/backup/backup_list.h"

#include "core/backup/strict_fields.h"
#include "core/base/json_strict.h"
#include "core/base/secure_bytes.h"

namespace quen::backup {
namespace {

using detail::Json;

// The values come in the order of the names asked for, so f[0] is "name" and f[4] is "problems";
// the name list and the indexes must change together. On failure `set` may be partly filled, and
// the caller drops it.
bool read_set(const Json& value, SetRecord& set, std::string& why) {
  auto fields = detail::field_values(value, {"name", "made", "tested", "passed", "problems"}, why);
  if (!fields) return false;
  const auto& f = *fields;
  if (!detail::text_field(*f[0], "name", set.name, why) || !detail::text_field(*f[1], "made", set.made, why) ||
      !detail::text_field(*f[2], "tested", set.tested, why)) {
    return false;
  }
  // Checked by type, so a number such as 1 is refused and not taken as true.
  if (!f[3]->is_boolean()) {
    why = "\"passed\" is not true or false";
    return false;
  }
  set.passed = f[3]->get<bool>();
  if (!detail::array_field(*f[4], "problems", why)) return false;
  for (const Json& problem : *f[4]) {
    std::string text;
    if (!detail::text_field(problem, "problems", text, why)) return false;
    set.problems.push_back(std::move(text));
  }
  return true;
}

bool read_place(const Json& value, Place& place, std::string& why) {
  auto fields = detail::field_values(value, {"folder", "sets"}, why);
  if (!fields) return false;
  if (!detail::text_field(*(*fields)[0], "folder", place.folder, why)) return false;
  if (!detail::array_field(*(*fields)[1], "sets", why)) return false;
  // One bad set refuses the whole place; sets are not skipped, as a shortened list would be
  // written back at the next save.
  for (const Json& set_value : *(*fields)[1]) {
    SetRecord set;
    if (!read_set(set_value, set, why)) return false;
    place.sets.push_back(std::move(set));
  }
  return true;
}

}  // namespace

base::Result<List> parse_backup_list(std::string_view text) {
  auto json = base::read_json_strict(text);
  if (!json) return base::fail(base::damaged_error(kBackupListPath, json.error().text));
  std::string why;
  List list;
  auto fields = detail::field_values(*json, {"places"}, why);
  // `fields` is looked into only when it is there, and `why` keeps the reason of whichever check
  // failed first.
  bool ok = fields && detail::array_field(*(*fields)[0], "places", why);
  if (ok) {
    for (const Json& place_value : *(*fields)[0]) {
      Place place;
      if (!read_place(place_value, place, why)) {
        ok = false;
        // Stopping here keeps the reason of the first bad place in `why`.
        break;
      }
      list.places.push_back(std::move(place));
    }
  }
  if (!ok) return base::fail(base::damaged_error(kBackupListPath, why));
  return list;
}

base::Result<List> read_backup_list(const vault::Vault& vault) {
  // Both cases give the same empty list, so a caller that must tell an unreadable vault from a new
  // one has to ask is_loaded() itself.
  if (!vault.is_loaded()) return List{};
  const base::SecureBytes* bytes = vault.loaded->files.find(kBackupListPath);
  if (bytes == nullptr) return List{};
  return parse_backup_list(base::as_text(*bytes));
}

// Keys come out in the order they are assigned. Keep it equal to the order in the readers above,
// since the array form relies on position.
std::string backup_list_text(const List& list) {
  Json places = Json::array();
  for (const Place& place : list.places) {
    Json sets = Json::array();
    for (const SetRecord& set : place.sets) {
      // Started as an array so that a set without problems is written with [] and not with null,
      // which the reader would refuse.
      Json problems = Json::array();
      for (const std::string& problem : set.problems) problems.push_back(problem);
      Json s = Json::object();
      s["name"] = set.name;
      s["made"] = set.made;
      s["tested"] = set.tested;
      s["passed"] = set.passed;
      s["problems"] = std::move(problems);
      sets.push_back(std::move(s));
    }
    Json p = Json::object();
    p["folder"] = place.folder;
    p["sets"] = std::move(sets);
    places.push_back(std::move(p));
  }
  Json root = Json::object();
  root["places"] = std::move(places);
  return detail::pretty_text(root);
}

}  // namespace quen::backup
