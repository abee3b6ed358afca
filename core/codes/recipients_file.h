#pragma once
// The recipients file `app/recipients.txt`: reading it, and its two byte-exact
// rewrites during a daily-code change. Thread-safe (no shared state).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/codes/code_key.h"
#include "core/codes/result.h"

namespace quen::codes {

// The recipients of `app/recipients.txt` in file order, repeats kept;
// `noRecipients` when there is no file (nullopt), it is not UTF-8, a line is
// not a recipient, or none is listed.
Result<std::vector<Recipient>> parse_recipients(std::optional<std::span<const std::uint8_t>> bytes);
// The next recipient of an "app/recipients.txt" text, taking the lines it
// read off the front of `rest`: lines split at "\n", a trailing "\r" dropped,
// white space around trimmed; empty lines and lines starting "#" passed over.
// None once `rest` is used up; `invalidCode` for a line that is not one
// X25519 recipient. The text must be UTF-8 (the caller checks).
Result<std::optional<Recipient>> parse_recipient_line(std::string_view& rest);
// First step of a daily-code change: the new daily recipient on top, the old
// daily one marked as being replaced. Every line of the result ends in "\n".
std::string add_new_daily_recipient(std::string_view old_text, const Recipient& new_daily);
// Second step: drops each "# daily, being replaced" line and the line after it.
std::string drop_replaced_daily_recipient(std::string_view text);

}  // namespace quen::codes
