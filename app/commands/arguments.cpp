/*
 * Turns one member of a call's JSON payload into a typed ArgumentValue, or into a Refusal that
 * says what came and what was expected. read_argument_value drives this: it fetches the member
 * through read_argument, settles absent and null values, then switches on the kind to pick a check
 * or a reader. The record and enumeration readers are built on the small string, list and variant
 * helpers, and the first failure ends the read. No state is kept between calls. A secret text must
 * be copied out before its place in the payload is wiped, so it can be read from a call only once.
 */
#include "app/commands/arguments.h"

#include <charconv>
#include <cstdio>
#include <limits>

namespace quen::commands {

namespace {

using base::fail;

// Quotes a string for a refusal so that its end is clear and control characters cannot break the
// line. For example, a tab between a and b comes out as the two characters \t inside the quotes.
std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  // Unsigned matters: where char is signed, the bytes of non-ASCII UTF-8 text would be negative,
  // fall below 0x20 and be escaped one by one.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Gives the shortest text that reads back as the same double, marked so that it cannot pass for an
// integer: 2.0 is first written as "2" and leaves as "2.0", while 1e22 stays "1e+22".
std::string float_text(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  // to_chars writes no terminator, so the length comes from `end`; on an error the text is empty.
  std::string text(buf, ec == std::errc() ? end : buf);
  // The n in the set catches "nan" and "inf", which must not get a ".0".
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// For a value of the wrong JSON type. Callers reading a secret must pass the flag on, or the value
// itself lands in the text.
Refusal wrong_type(const Json& value, std::string_view needs, bool secret = false) {
  return {"invalid type: " + what_came(value, secret) + ", expected " + std::string(needs)};
}

// For a value of the right JSON type that is out of range: -1 as a step number gives "invalid
// value: integer `-1`, expected usize". It has no secret form, so it always shows a scalar's
// value.
Refusal wrong_value(const Json& value, std::string_view needs) {
  return {"invalid value: " + what_came(value) + ", expected " + std::string(needs)};
}

// The wording for the checks read_argument_value makes itself. The settings, home layout, meta and
// enumeration readers carry their own wording, so a change here does not reach their refusals.
// With no default case, a new kind falls through to "string or map" until it is given one.
std::string_view needs_of(ArgumentKind kind) {
  switch (kind) {
    case ArgumentKind::text:
    case ArgumentKind::text_or_none:
      return "a string";
    case ArgumentKind::path:
      return "path string";
    case ArgumentKind::flag:
    case ArgumentKind::flag_or_none:
      return "a boolean";
    case ArgumentKind::step_number:
      return "usize";
    case ArgumentKind::day_count_or_none:
      return "i64";
    case ArgumentKind::date_or_none:
      return "a formatted date string";
    case ArgumentKind::meta:
      return "a map";
    case ArgumentKind::settings:
      return "struct Settings";
    case ArgumentKind::home_layout_or_none:
      return "struct HomeLayout";
    case ArgumentKind::appearance:
    case ArgumentKind::paper_copy:
      break;
  }
  return "string or map";
}

base::Expected<std::string, Refusal> read_string(const Json& value, std::string_view needs) {
  if (!value.is_string()) return fail(wrong_type(value, needs));
  return value.get_ref<const std::string&>();
}

// An empty array is a valid, empty list. One element that is not a string refuses the whole list,
// and the refusal describes that element.
base::Expected<std::vector<std::string>, Refusal> read_text_list(const Json& value) {
  if (!value.is_array()) return fail(wrong_type(value, "a sequence"));
  std::vector<std::string> out;
  for (const Json& item : value) {
    if (!item.is_string()) return fail(wrong_type(item, "a string"));
    out.push_back(item.get_ref<const std::string&>());
  }
  return out;
}

// Null is a success holding an empty optional, while "" is a name that is present but empty.
base::Expected<std::optional<std::string>, Refusal> read_name(const Json& value) {
  if (value.is_null()) return std::optional<std::string>();
  if (!value.is_string()) return fail(wrong_type(value, "a string"));
  return std::optional<std::string>(value.get_ref<const std::string&>());
}

// The text and the one-member object form of an enumeration; `index` is the
// text's position in `names`.
base::Expected<std::size_t, Refusal> read_variant(const Json& value, const std::vector<std::string_view>& names,
                                                  std::string_view expected) {
  // The match is exact, so "Dark" is an unknown variant where "dark" is listed.
  auto find = [&](const std::string& text) -> base::Expected<std::size_t, Refusal> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == text) return i;
    }
    return fail(Refusal{"unknown variant `" + text + "`, expected " + std::string(expected)});
  };
  if (value.is_string()) return find(value.get_ref<const std::string&>());
  if (value.is_object()) {
    // Checking the size first keeps begin() from being used on an empty object. With the
    // appearance names, {"dark": null} passes here and gives index 2.
    if (value.size() != 1) return fail(Refusal{"invalid value: map, expected map with a single key"});
    auto member = value.begin();
    auto index = find(member.key());
    // The key is judged before its value, so {"blue": 5} is refused for the unknown name and not
    // for the 5.
    if (!index) return index;
    if (!member.value().is_null()) return fail(wrong_type(member.value(), "unit"));
    return index;
  }
  return fail(wrong_type(value, "string or map"));
}

}  // namespace

// Decides two things in read_argument_value: whether the key may be missing and whether null
// counts as none. A new optional kind has to be listed here, since the default makes it required.
bool kind_is_optional(ArgumentKind kind) {
  switch (kind) {
    case ArgumentKind::text_or_none:
    case ArgumentKind::flag_or_none:
    case ArgumentKind::day_count_or_none:
    case ArgumentKind::date_or_none:
    case ArgumentKind::home_layout_or_none:
      return true;
    default:
      return false;
  }
}

std::string what_came(const Json& value, bool secret) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      if (secret) return "boolean";
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
      if (secret) return "integer";
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // Read as unsigned because values above the int64 maximum would otherwise print as negative
    // numbers.
    case Json::value_t::number_unsigned:
      if (secret) return "integer";
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      if (secret) return "floating point";
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string:
      if (secret) return "string";
      return "string " + quoted_text(value.get_ref<const std::string&>());
    // Arrays and objects are named by form alone, so their contents stay out of refusals even
    // without `secret`.
    case Json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

std::string argument_refusal_text(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

base::Expected<const Json*, Refusal> read_argument(std::string_view command, std::string_view key,
                                                   const CommandCall& call, bool required) {
  // Has to come before std::get, which throws when the payload holds something other than Json.
  if (call.raw_payload()) {
    return fail(Refusal{"command " + std::string(command) + " expected a value for key " + std::string(key) +
                        " but the IPC call used a bytes payload"});
  }
  const Json& payload = std::get<Json>(call.payload);
  if (payload.is_object()) {
    auto found = payload.find(key);
    // Points into the call's own payload, so it is good only while that payload lives and is not
    // restructured. A member that is null is still found; the caller decides what null means.
    if (found != payload.end()) return &*found;
  }
  if (required) {
    return fail(Refusal{"command " + std::string(command) + " missing required key " + std::string(key)});
  }
  return static_cast<const Json*>(nullptr);
}

void wipe_json_strings(Json& value) noexcept {
  if (value.is_string()) {
    base::wipe_string(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    // Iterating an object visits its values, so the recursion reaches nested strings but leaves
    // member names as they are.
    for (Json& item : value) wipe_json_strings(item);
  }
}

// Checks position by position, so the first problem picks the reason: "2026-02" ends too early,
// "2026-2-01" has a dash where a digit belongs, "2026-02-01T" has trailing input and "2026-02-30"
// is out of range.
base::Expected<records::Day, Refusal> parse_day_argument(std::string_view text) {
  static constexpr std::string_view form = "dddd-dd-dd";
  for (std::size_t i = 0; i < form.size(); ++i) {
    // The length test must precede text[i], which would otherwise read past the end of a short
    // text.
    if (i >= text.size()) return fail(Refusal{"premature end of input"});
    bool ok = form[i] == 'd' ? (text[i] >= '0' && text[i] <= '9') : text[i] == '-';
    if (!ok) return fail(Refusal{"input contains invalid characters"});
  }
  if (text.size() > form.size()) return fail(Refusal{"trailing input"});
  // Relies on the loop above having proved these positions to be digits. For "2026-02-01",
  // number(5, 2) gives 2.
  auto number = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  records::Day day{std::chrono::year(number(0, 4)), std::chrono::month(static_cast<unsigned>(number(5, 2))),
                   std::chrono::day(static_cast<unsigned>(number(8, 2)))};
  // The digits alone do not make a date: ok() also rejects month 13 and 29 February outside a leap
  // year.
  if (!day.ok()) return fail(Refusal{"input is out of range"});
  return day;
}

// Accepts an object by member name or an array by position. The object form ignores other members
// and may leave out `name`; the array form needs both elements, so ["x", null] passes and ["x"]
// does not.
base::Expected<settings::ChosenSettings, Refusal> read_settings_argument(const Json& value) {
  settings::ChosenSettings out;
  if (value.is_object()) {
    auto level = value.find("level");
    if (level == value.end()) return fail(Refusal{"missing field `level`"});
    auto level_text = read_string(*level, "a string");
    if (!level_text) return fail(std::move(level_text).error());
    out.level = std::move(*level_text);
    auto name = value.find("name");
    if (name != value.end()) {
      auto read = read_name(*name);
      if (!read) return fail(std::move(read).error());
      out.name = std::move(*read);
    }
    return out;
  }
  if (value.is_array()) {
    if (value.empty()) return fail(Refusal{"invalid length 0, expected struct Settings with 2 elements"});
    // The first element is read before the length is judged, so [5] is refused for the type of 5
    // and not for having one element.
    auto level_text = read_string(value[0], "a string");
    if (!level_text) return fail(std::move(level_text).error());
    out.level = std::move(*level_text);
    if (value.size() < 2) return fail(Refusal{"invalid length 1, expected struct Settings with 2 elements"});
    auto read = read_name(value[1]);
    if (!read) return fail(std::move(read).error());
    out.name = std::move(*read);
    if (value.size() > 2) {
      return fail(Refusal{"invalid length " + std::to_string(value.size()) + ", expected fewer elements in array"});
    }
    return out;
  }
  return fail(wrong_type(value, "struct Settings"));
}

// Takes a pointer because absent and null are both successes with no layout. An empty object is
// different: it gives a layout that is present, with neither list set.
base::Expected<std::optional<HomeLayout>, Refusal> read_home_layout_argument(const Json* value) {
  if (value == nullptr || value->is_null()) return std::optional<HomeLayout>();
  HomeLayout out;
  if (value->is_object()) {
    // `order` is read first, so it is the one reported when both lists are wrong.
    for (auto [key, target] : {std::pair{"order", &out.order}, std::pair{"hidden", &out.hidden}}) {
      auto member = value->find(key);
      if (member == value->end()) continue;
      auto list = read_text_list(*member);
      if (!list) return fail(std::move(list).error());
      *target = std::move(*list);
    }
    return std::optional<HomeLayout>(std::move(out));
  }
  if (value->is_array()) {
    std::vector<std::string>* targets[] = {&out.order, &out.hidden};
    // Stops at the shorter of two and the array's size, so one element sets only `order` and an
    // empty array sets neither; unlike settings, a short array is accepted.
    for (std::size_t i = 0; i < 2 && i < value->size(); ++i) {
      auto list = read_text_list((*value)[i]);
      if (!list) return fail(std::move(list).error());
      *targets[i] = std::move(*list);
    }
    if (value->size() > 2) {
      return fail(Refusal{"invalid length " + std::to_string(value->size()) + ", expected fewer elements in array"});
    }
    return std::optional<HomeLayout>(std::move(out));
  }
  return fail(wrong_type(*value, "struct HomeLayout"));
}

base::Expected<Appearance, Refusal> read_appearance_argument(const Json& value) {
  // The index is cast straight to the enumerator, so this list must keep the order in which
  // Appearance declares its values.
  auto index = read_variant(value, {"system", "light", "dark"}, "one of `system`, `light`, `dark`");
  if (!index) return fail(std::move(index).error());
  return static_cast<Appearance>(*index);
}

base::Expected<PaperCopy, Refusal> read_paper_copy_argument(const Json& value) {
  // "written" has index 1, which is PaperCopy::written. Reordering the names or the enumerators
  // alone would swap the two without an error.
  auto index = read_variant(value, {"printed", "written"}, "`printed` or `written`");
  if (!index) return fail(std::move(index).error());
  return static_cast<PaperCopy>(*index);
}

base::Expected<Json, Refusal> read_meta_argument(const Json& value) {
  if (!value.is_object()) return fail(wrong_type(value, "a map"));
  return value;
}

base::Expected<ArgumentValue, Refusal> read_argument_value(std::string_view command, const ArgumentSpec& spec,
                                                           CommandCall& call) {
  // Null for a required kind counts as found here and is refused later by the kind's own check.
  auto member = read_argument(command, spec.key, call, !kind_is_optional(spec.kind));
  if (!member) return fail(std::move(member).error());
  const Json* found = *member;
  const bool optional = kind_is_optional(spec.kind);
  // Taken before the general null test because its reader handles a missing pointer itself. The
  // result is nested: the outer layer says whether the read succeeded, the inner one whether there
  // is a layout.
  if (spec.kind == ArgumentKind::home_layout_or_none) {
    auto layout = read_home_layout_argument(found);
    if (!layout) return fail(std::move(layout).error());
    if (!*layout) return ArgumentValue(None{});
    return ArgumentValue(std::move(**layout));
  }
  if (found == nullptr || (optional && found->is_null())) return ArgumentValue(None{});
  const Json& value = *found;
  const std::string_view needs = needs_of(spec.kind);

  switch (spec.kind) {
    case ArgumentKind::text:
    case ArgumentKind::text_or_none: {
      if (!value.is_string()) return fail(wrong_type(value, needs, spec.secret));
      if (!spec.secret) return ArgumentValue(value.get_ref<const std::string&>());
      // The secret moves to secure memory; the payload's copy is wiped.
      std::string& text = const_cast<Json&>(value).get_ref<std::string&>();
      base::SecureBytes secret = base::secure_copy(text);
      base::wipe_string(text);
      return ArgumentValue(std::move(secret));
    }
    case ArgumentKind::path: {
      if (!value.is_string()) return fail(wrong_type(value, needs));
      const std::string& text = value.get_ref<const std::string&>();
      std::filesystem::path path(text);
      // A NUL would cut the path short in system calls, and a relative path would depend on the
      // process's working directory. Whether the path exists is not checked here.
      if (text.empty() || text.find('\0') != std::string::npos || !path.is_absolute()) {
        return fail(Refusal{"invalid value: " + what_came(value) + ", expected an absolute path"});
      }
      return ArgumentValue(std::move(path));
    }
    case ArgumentKind::flag:
    case ArgumentKind::flag_or_none:
      if (!value.is_boolean()) return fail(wrong_type(value, needs));
      return ArgumentValue(value.get<bool>());
    case ArgumentKind::step_number:
      // Must be tested first, since is_number_integer() is also true for unsigned values. Read as
      // int64, 9223372036854775808 would turn negative and be refused.
      if (value.is_number_unsigned()) return ArgumentValue(value.get<std::uint64_t>());
      if (value.is_number_integer()) {
        std::int64_t n = value.get<std::int64_t>();
        if (n < 0) return fail(wrong_value(value, needs));
        return ArgumentValue(static_cast<std::uint64_t>(n));
      }
      return fail(wrong_type(value, needs));
    case ArgumentKind::day_count_or_none:
      if (value.is_number_unsigned()) {
        std::uint64_t n = value.get<std::uint64_t>();
        // 9223372036854775807 still fits; one more is refused here instead of wrapping to a
        // negative count. Negative integers pass through the signed branch below.
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          return fail(wrong_value(value, needs));
        }
        return ArgumentValue(static_cast<std::int64_t>(n));
      }
      if (value.is_number_integer()) return ArgumentValue(value.get<std::int64_t>());
      return fail(wrong_type(value, needs));
    case ArgumentKind::date_or_none: {
      if (!value.is_string()) return fail(wrong_type(value, needs));
      auto day = parse_day_argument(value.get_ref<const std::string&>());
      if (!day) return fail(std::move(day).error());
      return ArgumentValue(*day);
    }
    case ArgumentKind::meta: {
      auto meta = read_meta_argument(value);
      if (!meta) return fail(std::move(meta).error());
      return ArgumentValue(std::move(*meta));
    }
    case ArgumentKind::settings: {
      auto read = read_settings_argument(value);
      if (!read) return fail(std::move(read).error());
      return ArgumentValue(std::move(*read));
    }
    case ArgumentKind::appearance: {
      auto read = read_appearance_argument(value);
      if (!read) return fail(std::move(read).error());
      return ArgumentValue(*read);
    }
    case ArgumentKind::paper_copy: {
      auto read = read_paper_copy_argument(value);
      if (!read) return fail(std::move(read).error());
      return ArgumentValue(*read);
    }
    // Already answered before the switch, so this case is not reached; it keeps the switch
    // complete over the kinds.
    case ArgumentKind::home_layout_or_none:
      break;
  }
  return ArgumentValue(None{});
}

}  // namespace quen::commands
