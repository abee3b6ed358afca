/*
 * Turns the settings file's JSON into a checked value and back, and saves a new one through a
 * vault transaction. Reading goes from the file map through the strict JSON reader into
 * parse_settings, and support_level sits on top to turn a failure into a level. Saving runs the
 * other way: settings_to_store checks the choice, settings_text writes it out,
 * settings_transaction stages and commits it, and the index is refreshed last. The two directions
 * differ on purpose-made text: an unknown level is refused when saving but accepted when reading.
 */
#include "core/settings/settings.h"

#include "core/base/sha256.h"

#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/text.h"
#include "core/base/utf8.h"
#include "core/audit/audit.h"
#include "core/index/refresh.h"
#include "core/vault/file_map.h"
#include "core/base/json_strict.h"
#include "core/vault/transaction.h"
#include "core/vault/vault.h"

namespace quen::settings {
namespace {

using Json = nlohmann::ordered_json;


// Scalars carry their value into the error text, so a file holding just 42 is reported as "invalid
// type: integer `42`, expected struct Settings"; arrays and objects give only their kind.
std::string type_name(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

base::VaultError damaged(std::string reason) {
  return base::damaged_error(std::string(kSettingsPath), reason);
}

// Works byte by byte: every byte of a multi-byte UTF-8 character is 0x80 or above, so such text
// passes through unescaped and unbroken.
void append_json_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  for (char ch : s) {
    // Where char is signed, a byte such as 0xC3 would be negative, pass the `< 0x20` test and
    // index outside `hex`.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

// Reading and saving both go through here, which keeps Settings::name either unset or non-empty.
std::optional<std::string> trimmed_name(std::string_view name) {
  std::string_view t = base::trim_white_space(name);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

std::string_view level_text(SupportLevel level) {
  switch (level) {
    case SupportLevel::standard: return "standard";
    case SupportLevel::simple: return "simple";
    case SupportLevel::guided: return "guided";
  }
  return "standard";
}

std::optional<SupportLevel> level_of_text(std::string_view text) {
  // Compares against level_text so that the two directions cannot drift apart; a new level has to
  // be added to this list as well.
  for (SupportLevel l : {SupportLevel::standard, SupportLevel::simple, SupportLevel::guided}) {
    if (text == level_text(l)) return l;
  }
  return std::nullopt;
}

base::Result<Settings> parse_settings(std::string_view bytes) {
  auto parsed = base::read_json_strict(bytes);
  if (!parsed) {
    const base::JsonError& e = parsed.error();
    // A repeated key gets its own message, which takes the place of the reader's text.
    return base::fail(damaged(e.duplicate_key ? "duplicate field `" + *e.duplicate_key + "`" : e.text));
  }
  const Json& v = *parsed;
  // Both point into `parsed`, which must outlive them. A null `name` means the key was absent,
  // which is different from a JSON null.
  const Json* level = nullptr;
  const Json* name = nullptr;
  if (v.is_object()) {
    auto l = v.find("level");
    if (l == v.end()) return base::fail(damaged("missing field `level`"));
    level = &*l;
    auto n = v.find("name");
    if (n != v.end()) name = &*n;
  } else if (v.is_array()) {
    if (v.size() != 2)
      return base::fail(damaged("invalid length " + std::to_string(v.size()) +
                                ", expected struct Settings with 2 elements"));
    level = &v[0];
    name = &v[1];
  } else {
    return base::fail(damaged("invalid type: " + type_name(v) + ", expected struct Settings"));
  }
  // Both type checks must come before the get_ref calls below, which throw when the value is not a
  // string.
  if (!level->is_string()) return base::fail(damaged("invalid type: " + type_name(*level) + ", expected a string"));
  if (name != nullptr && !name->is_null() && !name->is_string())
    return base::fail(damaged("invalid type: " + type_name(*name) + ", expected a string"));

  Settings s;
  const auto& stored_level = level->get_ref<const std::string&>();
  s.level = level_of_text(stored_level).value_or(SupportLevel::standard);
  // Length is not checked here: a stored name above kMaxNameLength still reads, and the limit
  // applies only when saving.
  if (name != nullptr && name->is_string()) s.name = trimmed_name(name->get_ref<const std::string&>());
  return s;
}

base::Result<Settings> read_settings(const vault::LoadedVault* vault) {
  if (vault == nullptr) return Settings{};
  const base::SecureBytes* bytes = vault->files.find(kSettingsPath);
  if (bytes == nullptr) return Settings{};
  return parse_settings(base::as_text(*bytes));
}

SupportLevel support_level(const vault::LoadedVault* vault) {
  // Has to be tested here, since read_settings answers null with the standard level and no error.
  if (vault == nullptr) return SupportLevel::guided;
  auto s = read_settings(vault);
  if (!s) return SupportLevel::guided;
  return s->level;
}

base::Result<Settings> settings_to_store(const ChosenSettings& chosen) {
  std::optional<SupportLevel> level = level_of_text(chosen.level);
  if (!level) return base::fail(base::invalid_error({"level: must be standard, simple, or guided, not " + chosen.level}));
  Settings s;
  s.level = *level;
  if (chosen.name) s.name = trimmed_name(*chosen.name);
  // Counted after trimming, so blanks around a 60-unit name do not make it too long.
  if (s.name && base::utf16_length(*s.name) > kMaxNameLength)
    return base::fail(
        base::invalid_error({"name: can be at most " + std::to_string(kMaxNameLength) + " characters"}));
  return s;
}

std::string settings_text(const Settings& settings) {
  std::string out = "{\n  \"level\": ";
  append_json_string(out, level_text(settings.level));
  out += ",\n  \"name\": ";
  if (settings.name) {
    append_json_string(out, *settings.name);
  } else {
    out += "null";
  }
  out += "\n}";
  return out;
}

base::Result<vault::TransactionOutcome<vault::Nothing>> settings_transaction(const vault::VaultStore& store,
                                                                                vault::LoadedVault* vault,
                                                                                const base::Clock& clock,
                                                                                std::string text) {
  // The bytes live on in a SecureBytes, and the plain string is wiped before the transaction
  // starts, whether or not it succeeds.
  base::SecureBytes bytes = base::secure_copy(text);
  base::wipe_string(text);
  return vault::transact(store, vault, [&](vault::Transaction& tx) -> base::Result<vault::Nothing> {
    audit::EntryFields fields;
    fields.id = "settings";
    fields.source = std::string(kSettingsPath);
    // Taken before the new text is staged, so it is the hash of the content being replaced; it
    // stays unset when there was no settings file.
    if (auto current = vault::read_staged(tx, kSettingsPath)) fields.before = base::sha256_hex(*current);
    // Must precede the stage_write call, which moves `bytes` away.
    fields.after = base::sha256_hex(bytes);
    if (auto st = vault::stage_write(tx, kSettingsPath, std::move(bytes)); !st) return base::fail(st.error());
    if (auto st = audit::append_audit_entry(tx, clock, "settings", fields); !st) return base::fail(st.error());
    return vault::Nothing{};
  });
}

base::Result<Settings> write_settings(const vault::VaultStore& store, vault::LoadedVault* vault,
                                         index::Index& index, const records::SchemaSet& schemas,
                                         const base::Clock& clock, const ChosenSettings& chosen) {
  auto stored = settings_to_store(chosen);
  if (!stored) return base::fail(std::move(stored).error());
  auto outcome =
      index::reindex_committed(settings_transaction(store, vault, clock, settings_text(*stored)), index, vault, schemas);
  if (!outcome) return base::fail(std::move(outcome).error());
  // The caller gets the checked value, with its name trimmed, not the one it passed in.
  return std::move(*stored);
}

base::Result<Settings> read_settings(const vault::Vault& vault) { return read_settings(vault.loaded_state()); }

SupportLevel support_level(const vault::Vault& vault) { return support_level(vault.loaded_state()); }

base::Result<Settings> write_settings(const index::MutableBorrowedVault& open, const ChosenSettings& chosen) {
  // Checked before the store is looked at, so a bad choice is reported as `invalid` even without a
  // store. The call below checks again, with the same result.
  auto stored = settings_to_store(chosen);
  if (!stored) return base::fail(std::move(stored).error());
  if (!open.vault.store) return base::fail(base::not_open_error());
  return write_settings(*open.vault.store, open.loaded(), open.index, open.schemas, open.clock, chosen);
}

}  // namespace quen::settings
