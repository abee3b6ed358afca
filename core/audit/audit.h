#pragma once
// The audit log: the vault file "audit/log.jsonl", one Entry per line as
// compact JSON, each line carrying the SHA-256 of the line before it, so the
// lines form a hash chain from the vault's first change on. It is written only
// inside the transaction of the change it records, so a change that is not
// saved leaves no line. Vaults brought in from compartment archives of an
// earlier build also hold "audit/c1.jsonl" to "audit/c5.jsonl": read first,
// never written.
//
// This library builds on core/vault (Transaction, LoadedVault, Clock).
// Nothing here keeps state; callers serialise work on one vault.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/vault_error.h"
#include "core/base/clock.h"
#include "core/vault/path.h"
#include "core/vault/runners.h"
#include "core/vault/transaction.h"

namespace quen::audit {

using base::Result;
using base::Status;

inline constexpr std::string_view kLogPath = "audit/log.jsonl";

// One change. Every line holds all nine keys in this order, a missing value
// written as null.
struct Entry {
  std::string ts;                     // UTC RFC 3339, whole seconds, "Z"
  std::optional<std::string> actor;   // the program writes "owner"
  std::string action;                 // "create", "update", "delete", ...
  std::optional<std::string> id;      // record id, attachment id or "settings"
  std::optional<std::string> source;  // vault path written or removed
  std::optional<std::string> before;  // SHA-256 hex of that file before
  std::optional<std::string> after;   // SHA-256 hex of that file after
  std::optional<std::string> history; // vault path of the history copy written
  std::optional<std::string> prev;    // SHA-256 hex of the previous line, or 64 "0"
  bool operator==(const Entry&) const = default;
};

// The optional fields an operation gives with its action.
struct EntryFields {
  std::optional<std::string> id;
  std::optional<std::string> source;
  std::optional<std::string> before;
  std::optional<std::string> after;
  std::optional<std::string> history;
};

// The entry as one compact JSON line, without its line feed.
std::string entry_line(const Entry& entry);

// The chain value that follows `log`: the SHA-256 hex of its last line (the
// bytes read as UTF-8 with U+FFFD for invalid sequences, trailing Unicode
// white space dropped), or 64 "0" when that line is empty.
std::string chain_value(std::string_view log);

// Appends one entry (ts from the clock, actor "owner", prev chained to the
// log as the transaction sees it) to "audit/log.jsonl" through the
// transaction, so several entries of one transaction chain to each other.
// The stored bytes are kept as they are; when they do not end in a line feed
// one is added before the new line, so that a log cut short never swallows
// the new entry. The only error is the staging's.
Status append_audit_entry(vault::Transaction& tx, const base::Clock& clock, std::string_view action,
                          const EntryFields& fields = {});

// The logs to read, in reading order: "audit/c1.jsonl" .. "audit/c5.jsonl" as
// far as the vault holds them, then "audit/log.jsonl" always. None for an
// unreadable vault (null).
std::vector<vault::VaultPath> audit_log_paths(const vault::LoadedVault* vault);

// Every entry of every log in reading order, read from the committed files.
// Blank lines are skipped; the first line that is not one valid Entry (a key
// given twice, "ts" or "action" missing or not a text, an optional field
// neither text nor null, not one JSON object) gives `damaged` {file: the
// log's path, reason: the JSON reader's text} and no entries. A "source" or
// "history" that begins with a compartment folder "c1/".."c5/" loses it.
// An unreadable vault (null) gives no entries.
Result<std::vector<Entry>> read_audit_entries(const vault::LoadedVault* vault);

// Whether a reader wants an entry, judged on its "ts" text and its "id"
// (none when absent or null) before the rest of it is built.
using EntryWanted = std::function<bool(std::string_view ts, std::optional<std::string_view> id)>;

// read_audit_entries keeping only the entries `wanted` accepts, in reading
// order. Every line is still read and checked, with the same faults.
Result<std::vector<Entry>> read_audit_entries_if(const vault::LoadedVault* vault, const EntryWanted& wanted);

// One line read as an Entry, or the JSON reader's description of the fault.
base::Expected<Entry, std::string> parse_entry_line(std::string_view line);

}  // namespace quen::audit
