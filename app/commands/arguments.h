#pragma once
// The named arguments of a command call: their kinds, how each is read from
// the call's JSON payload, and the exact refusal texts. Reading checks the
// JSON form only; an empty id, an unknown area or an over-long text reaches
// the body, which decides.
//
// Secrets: an argument marked secret is read into secure memory, its text in
// the payload is wiped once read, and a refusal of it names the JSON type
// that came, never the value.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/commands/command_call.h"
#include "app/profile/profile.h"
#include "core/base/expected.h"
#include "core/base/secure_bytes.h"
#include "core/records/time_rules.h"
#include "core/settings/settings.h"

namespace quen::commands {

enum class ArgumentKind {
  text,
  text_or_none,
  path,
  flag,
  flag_or_none,
  step_number,
  day_count_or_none,
  date_or_none,
  meta,
  settings,
  home_layout_or_none,
  appearance,
  paper_copy,
};

// True for the kinds that may be absent or null.
bool kind_is_optional(ArgumentKind kind);

struct ArgumentSpec {
  std::string_view key;
  ArgumentKind kind;
  bool secret = false;  // a code, password or typed PAPER text
};

// The page's home layout and appearance are the profile's own types.
using profile::Appearance;
using profile::appearance_text;
using profile::HomeLayout;
enum class PaperCopy { printed, written };

// One argument as read. `none` stands for an optional argument that was
// absent or null; texts are std::string, or SecureBytes when secret; paths
// are std::filesystem::path; a meta object is the JSON object as received.
struct None {
  bool operator==(const None&) const = default;
};
using ArgumentValue = std::variant<None, std::string, base::SecureBytes, std::filesystem::path, bool, std::uint64_t,
                                   std::int64_t, records::Day, Json, settings::ChosenSettings, HomeLayout, Appearance,
                                   PaperCopy>;

// Why an argument could not be read (the part after the key and command).
struct Refusal {
  std::string reason;
};

// The JSON reader's name for a value that came: "null", "boolean `true`",
// "integer `3`", "floating point `2.5`", "string \"...\"", "sequence", "map".
// With `secret`, only the type: "boolean", "integer", "floating point",
// "string".
std::string what_came(const Json& value, bool secret = false);

// The first step of every reader: the payload's member of `key`; none when it
// is absent and `required` is false. Refused for a raw payload and for a
// required key that is absent (also when the payload is no object).
base::Expected<const Json*, Refusal> read_argument(std::string_view command, std::string_view key,
                                                   const CommandCall& call, bool required);

// Reads one argument of the call: read_argument, then the kind's own rule.
// A secret text is wiped in the payload once read.
base::Expected<ArgumentValue, Refusal> read_argument_value(std::string_view command, const ArgumentSpec& spec,
                                                           CommandCall& call);

// "invalid args `{key}` for command `{command}`: {reason}".
std::string argument_refusal_text(std::string_view command, std::string_view key, std::string_view reason);

// Overwrites every string inside `value` (members and elements at any depth).
void wipe_json_strings(Json& value) noexcept;

// The readers of the four record and enumeration forms.
base::Expected<settings::ChosenSettings, Refusal> read_settings_argument(const Json& value);
base::Expected<std::optional<HomeLayout>, Refusal> read_home_layout_argument(const Json* value);
base::Expected<Appearance, Refusal> read_appearance_argument(const Json& value);
base::Expected<PaperCopy, Refusal> read_paper_copy_argument(const Json& value);
base::Expected<Json, Refusal> read_meta_argument(const Json& value);

// A YYYY-MM-DD text as a day, or the parser's reason.
base::Expected<records::Day, Refusal> parse_day_argument(std::string_view text);

}  // namespace quen::commands
