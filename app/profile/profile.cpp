/*
 * Keeps the settings as JSON and the daily code as a separate text file, both in the profile
 * folder. Loading parses the text, refuses repeated known members, then reads an object or a
 * positional array into Stored; a shape error anywhere gives the defaults. The data folder setters
 * load the whole Stored, change one field and save everything back. Both files are written through
 * write_atomically, which replaces the old content by a rename.
 */
#include "app/profile/profile.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/base/secure_bytes.h"
#include "core/base/utf8.h"
#include "platform/files.h"

namespace quen::profile {

namespace {

using Json = nlohmann::ordered_json;

// Thrown inside the reader for any shape error; caught in load_profile.
struct NotAProfile {};

// Accepts a bare string or an object with one null member, so "dark" and {"dark": null} both give
// dark. An unknown name is a shape error, not a fallback to system.
Appearance read_appearance(const Json& value) {
  const Json* text = &value;
  if (value.is_object()) {
    if (value.size() != 1 || !value.begin().value().is_null()) throw NotAProfile{};
    const std::string& name = value.begin().key();
    if (name == "system") return Appearance::system;
    if (name == "light") return Appearance::light;
    if (name == "dark") return Appearance::dark;
    throw NotAProfile{};
  }
  if (!text->is_string()) throw NotAProfile{};
  const std::string& name = text->get_ref<const std::string&>();
  if (name == "system") return Appearance::system;
  if (name == "light") return Appearance::light;
  if (name == "dark") return Appearance::dark;
  throw NotAProfile{};
}

std::vector<std::string> read_names(const Json& value) {
  if (!value.is_array()) throw NotAProfile{};
  std::vector<std::string> names;
  for (const Json& name : value) {
    if (!name.is_string()) throw NotAProfile{};
    names.push_back(name.get<std::string>());
  }
  return names;
}

// Null means no stored layout, while {} and [] give a layout with two empty lists. In the array
// form position decides: [["a"], ["b"]] sets order to a and hidden to b. Names are not checked
// against the known sections here; normalise_home_layout does that.
std::optional<HomeLayout> read_home_layout(const Json& value) {
  if (value.is_null()) return std::nullopt;
  HomeLayout layout;
  if (value.is_object()) {
    if (auto it = value.find("order"); it != value.end()) layout.order = read_names(*it);
    if (auto it = value.find("hidden"); it != value.end()) layout.hidden = read_names(*it);
    return layout;
  }
  if (value.is_array()) {
    if (value.size() > 2) throw NotAProfile{};
    if (!value.empty()) layout.order = read_names(value[0]);
    if (value.size() > 1) layout.hidden = read_names(value[1]);
    return layout;
  }
  throw NotAProfile{};
}

void read_data_folder(const Json& value, Stored& stored) {
  if (value.is_null()) return;
  if (!value.is_string()) throw NotAProfile{};
  stored.data_folder = Path(value.get<std::string>());
}

void read_language(const Json& value, Stored& stored) {
  if (value.is_null()) return;
  if (!value.is_string()) throw NotAProfile{};
  stored.language = value.get<std::string>();
}

// Absent members keep the defaults of Stored, and unknown members of an object are ignored. An
// explicit null is accepted for the folder, language and layout, but for appearance it is a shape
// error.
Stored read_stored(const Json& value) {
  Stored stored;
  if (value.is_object()) {
    if (auto it = value.find("dataFolder"); it != value.end()) read_data_folder(*it, stored);
    if (auto it = value.find("appearance"); it != value.end()) stored.appearance = read_appearance(*it);
    if (auto it = value.find("language"); it != value.end()) read_language(*it, stored);
    if (auto it = value.find("homeLayout"); it != value.end()) stored.home_layout = read_home_layout(*it);
    return stored;
  }
  // The array form: the members in their written order, the first required.
  if (!value.is_array() || value.empty() || value.size() > 4) throw NotAProfile{};
  // The first element must be present but may be null: [null, "dark"] gives no data folder and the
  // dark appearance.
  read_data_folder(value[0], stored);
  if (value.size() > 1) stored.appearance = read_appearance(value[1]);
  if (value.size() > 2) read_language(value[2], stored);
  if (value.size() > 3) stored.home_layout = read_home_layout(value[3]);
  return stored;
}

bool is_top_member(std::string_view key) {
  return key == "dataFolder" || key == "appearance" || key == "language" || key == "homeLayout";
}

// Parses the text, refusing a known member given twice (the JSON reader
// itself would keep the last one).
std::optional<Json> parse_profile_json(std::string_view text) {
  // One entry per open object; arrays add none. The set holds only the known keys already seen in
  // that object.
  struct Level {
    std::string key_in_parent;
    std::set<std::string> keys;
  };
  std::vector<Level> levels;
  std::string last_key;
  bool repeated = false;
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        // With one object open, last_key is the member whose value starts here, so the object
        // after "homeLayout" is recorded under that name. Objects opened at other depths get an
        // empty name, which keeps an "order" key inside them from being tracked.
        levels.push_back({levels.size() == 1 ? last_key : std::string(), {}});
        break;
      case Json::parse_event_t::object_end:
        if (!levels.empty()) levels.pop_back();
        break;
      case Json::parse_event_t::key: {
        last_key = parsed.get<std::string>();
        if (levels.empty()) break;
        const bool known = (levels.size() == 1 && is_top_member(last_key)) ||
                           (levels.size() == 2 && levels.back().key_in_parent == "homeLayout" &&
                            (last_key == "order" || last_key == "hidden"));
        // The insert fails on the second sighting, so {"language": "en", "language": "fr"} is
        // refused. Repeated unknown keys are let through.
        if (known && !levels.back().keys.insert(last_key).second) repeated = true;
        break;
      }
      default:
        break;
    }
    // Returning false would make the parser drop the value; the callback only observes.
    return true;
  };
  // With exceptions off, a syntax error comes back as a discarded value, tested below.
  Json value = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  if (value.is_discarded() || repeated) return std::nullopt;
  return value;
}

std::error_code invalid_text_error() { return std::make_error_code(std::errc::illegal_byte_sequence); }

}  // namespace

std::string_view appearance_text(Appearance appearance) {
  switch (appearance) {
    case Appearance::light:
      return "light";
    case Appearance::dark:
      return "dark";
    case Appearance::system:
      break;
  }
  return "system";
}

// A file that is missing, unreadable, malformed or of the wrong shape gives a default Stored, and
// the caller cannot tell which it was. One bad member therefore discards the good ones too.
Stored load_profile(const Path& profile_folder) {
  auto bytes = platform::read_file(profile_folder / kSettingsFile);
  if (!bytes) return {};
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  std::optional<Json> value = parse_profile_json(text);
  if (!value) return {};
  try {
    return read_stored(*value);
  } catch (const NotAProfile&) {
    return {};
  }
}

// The folder and appearance are written every time, the folder as null when unset; language and
// layout are left out when unset. The ordered JSON type keeps the members in the order assigned
// here.
base::Expected<std::string, std::error_code> profile_text(const Stored& stored) {
  Json out = Json::object();
  out["dataFolder"] = stored.data_folder ? Json(stored.data_folder->string()) : Json(nullptr);
  out["appearance"] = std::string(appearance_text(stored.appearance));
  if (stored.language) out["language"] = *stored.language;
  if (stored.home_layout) {
    out["homeLayout"] = Json::object();
    out["homeLayout"]["order"] = stored.home_layout->order;
    out["homeLayout"]["hidden"] = stored.home_layout->hidden;
  }
  try {
    return out.dump(2);
  } catch (const Json::type_error&) {
    return base::fail(invalid_text_error());
  }
}

IoStatus save_profile(const Path& profile_folder, const Stored& stored) {
  if (auto made = platform::create_private_folders(profile_folder); !made) return made;
  // The text is built before the file is touched, so a failed conversion leaves the old settings
  // in place.
  auto text = profile_text(stored);
  if (!text) return base::fail(text.error());
  return write_atomically(profile_folder / kSettingsFile, base::as_bytes(*text));
}

// Writes a sibling file and renames it over the target, so a failure before the rename leaves the
// old content intact. The temporary swaps the extension, so "a.json" and "a.txt" in one folder
// would share "a.new" and must not be written at the same time.
IoStatus write_atomically(const Path& path, std::span<const std::uint8_t> bytes) {
  Path temporary = path;
  temporary.replace_extension("new");
  // A stale temporary may carry a wider mode or be a link: it goes first,
  // and the new one is created afresh.
  if (auto removed = platform::remove_file(temporary); !removed && !platform::is_not_found(removed.error())) {
    return removed;
  }
  if (auto written = platform::write_new_file_durably(temporary, bytes); !written) return written;
  if (auto renamed = platform::rename_file(temporary, path); !renamed) return renamed;
  Path folder = path.parent_path();
  // A bare file name has an empty parent path, so the current folder is synced instead. The sync
  // comes last because it is the rename that has to reach the disk.
  if (folder.empty()) folder = ".";
  return platform::sync_folder(folder);
}

// Checks form only, not whether the language exists. In "en-GB" the first part needs two or three
// lowercase letters, and later parts two to eight letters or digits. "en-" fails because its last
// part is empty.
bool check_language_tag(std::string_view text) {
  std::size_t start = 0;
  bool first = true;
  for (;;) {
    std::size_t end = text.find('-', start);
    std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (first) {
      if (part.size() < 2 || part.size() > 3) return false;
      for (char c : part) {
        if (c < 'a' || c > 'z') return false;
      }
    } else {
      if (part.size() < 2 || part.size() > 8) return false;
      for (char c : part) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) return false;
      }
    }
    if (end == std::string_view::npos) return true;
    first = false;
    start = end + 1;
  }
}

// Unknown names are dropped, the first of any duplicates wins, and missing sections are appended
// in built-in order. With sections a, b, c, the order c, x, c becomes c, a, b. The hidden list is
// rebuilt in built-in order, so c, a becomes a, c.
HomeLayout normalise_home_layout(const HomeLayout& layout) {
  auto known = [](const std::string& name) {
    return std::find(std::begin(kHomeSections), std::end(kHomeSections), name) != std::end(kHomeSections);
  };
  HomeLayout out;
  for (const std::string& name : layout.order) {
    if (known(name) && std::find(out.order.begin(), out.order.end(), name) == out.order.end()) {
      out.order.push_back(name);
    }
  }
  for (std::string_view name : kHomeSections) {
    if (std::find(out.order.begin(), out.order.end(), name) == out.order.end()) out.order.emplace_back(name);
  }
  for (std::string_view name : kHomeSections) {
    if (std::find(layout.hidden.begin(), layout.hidden.end(), name) != layout.hidden.end()) {
      out.hidden.emplace_back(name);
    }
  }
  return out;
}

bool is_default_home_layout(const HomeLayout& layout) {
  // Passing both end iterators makes a differing length count as unequal, so an empty order is not
  // the default until normalised.
  return layout.hidden.empty() && std::equal(layout.order.begin(), layout.order.end(), std::begin(kHomeSections),
                                             std::end(kHomeSections));
}

// A stored layout that normalises to the default is reported as none, just like an absent one.
std::optional<HomeLayout> stored_home_layout(const Path& profile_folder) {
  Stored stored = load_profile(profile_folder);
  if (!stored.home_layout) return std::nullopt;
  HomeLayout layout = normalise_home_layout(*stored.home_layout);
  if (is_default_home_layout(layout)) return std::nullopt;
  return layout;
}

IoStatus set_data_folder(const Path& profile_folder, const Path& data_folder) {
  Stored stored = load_profile(profile_folder);
  stored.data_folder = data_folder;
  return save_profile(profile_folder, stored);
}

IoStatus forget_data_folder(const Path& profile_folder) {
  auto kind = platform::entry_kind(profile_folder / kSettingsFile);
  // With no settings file there is nothing to forget, so this succeeds without creating one. If
  // the lookup itself fails, the load and save still go ahead.
  if (kind && (*kind == platform::EntryKind::missing || *kind == platform::EntryKind::folder)) return {};
  Stored stored = load_profile(profile_folder);
  stored.data_folder.reset();
  return save_profile(profile_folder, stored);
}

// A failed read and invalid UTF-8 both give DailyCodeUnreadable; text that reads well but does not
// parse carries the parser's own error.
base::Expected<codes::CodeKey, DailyCodeError> read_daily_code(const Path& profile_folder) {
  auto text = platform::read_secret_file(profile_folder / kDailyCodeFile);
  if (!text) return base::fail(DailyCodeError{DailyCodeUnreadable{}});
  if (!base::is_valid_utf8(base::as_text(*text))) return base::fail(DailyCodeError{DailyCodeUnreadable{}});
  auto key = codes::parse_code(base::as_text(*text));
  if (!key) return base::fail(DailyCodeError{std::move(key.error())});
  return std::move(*key);
}

IoStatus write_daily_code(const Path& profile_folder, const codes::CodeKey& key) {
  if (auto made = platform::create_private_folders(profile_folder); !made) return made;
  base::SecureBytes text = codes::code_text(key);
  // read_daily_code passes the text to parse_code without trimming this newline.
  text.push_back('\n');
  return write_atomically(profile_folder / kDailyCodeFile, text);
}

IoStatus remove_daily_code(const Path& profile_folder) {
  auto removed = platform::remove_file(profile_folder / kDailyCodeFile);
  // An absent file counts as removed, so a repeated call succeeds.
  if (!removed && platform::is_not_found(removed.error())) return {};
  return removed;
}

}  // namespace quen::profile
