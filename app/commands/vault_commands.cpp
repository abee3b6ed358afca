/*
 * Each body reads its arguments by position, then hands a lambda to the session frame, which runs
 * it on the open vault. Inside the lambda the core's result becomes JSON text, so the vault is not
 * read again once the frame returns. A core error and the frame's own refusal travel back in one
 * result type and are rejected alike. Bodies that write their text in secure memory return secure
 * bytes, the others a plain string, and the type alone decides how the answer takes it over.
 */
#include "app/commands/vault_commands.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "app/commands/result_shapes.h"
#include "app/state/session.h"
#include "core/editing/editing.h"
#include "core/procedures/procedures.h"
#include "core/procedures/running.h"
#include "core/query/attention.h"
#include "core/query/reading.h"

namespace quen::commands {

namespace {

using open_vault::OpenVault;
// A written answer, or none for the body's own `couldNotBeFound`.
using Found = std::optional<base::SecureBytes>;

// ---- The arguments, as the catalogue reads them ----

const std::string& text_at(CommandContext& context, std::size_t index) {
  // Throws when the slot is missing or holds another type. The reference points into the context,
  // so it stays good in the lambdas as long as that slot is not moved from.
  return std::get<std::string>(context.arguments.at(index));
}

// Moves the text out and leaves the slot emptied of its value, so a body may take each index only
// once.
std::string take_text(CommandContext& context, std::size_t index) {
  return std::move(std::get<std::string>(context.arguments.at(index)));
}

// Moves the object whole, so its members reach the core in the order they were received.
records::FrontMatter take_meta(CommandContext& context, std::size_t index) {
  return std::move(std::get<Json>(context.arguments.at(index)));
}

// A slot holding anything but text counts as absent. The view points into the context's own string
// and must not outlive it.
std::optional<std::string_view> optional_text(CommandContext& context, std::size_t index) {
  if (const auto* text = std::get_if<std::string>(&context.arguments.at(index))) return *text;
  return std::nullopt;
}

// Returns the day by value, so unlike the text helpers it leaves no tie to the context.
std::optional<records::Day> optional_day(CommandContext& context, std::size_t index) {
  if (const auto* day = std::get_if<records::Day>(&context.arguments.at(index))) return *day;
  return std::nullopt;
}

// Does not throw on another type as `text_at` does: an absent flag becomes `absent`, so a `tick`
// without `confirmed` counts as unconfirmed.
bool flag_at(CommandContext& context, std::size_t index, bool absent = false) {
  if (const auto* flag = std::get_if<bool>(&context.arguments.at(index))) return *flag;
  return absent;
}

// ---- The answers ----

// Runs `call` (OpenVault& -> base::Result<std::string>) in the session frame
// and answers its JSON text, or its Failure. The JSON text may hold decrypted
// record text: the answer keeps its copy in secure memory, and the plain one
// is wiped when freed, as every block of the process heap is.
// A written answer: a text is copied into secure memory, record views are
// already there and are handed over as they are.
Answer resolve_written(std::string_view json) { return resolve_json(json); }
// Chosen by overload when the frame's value is secure bytes: they are moved, so no plain copy of
// the text is made on the way.
Answer resolve_written(base::SecureBytes json) { return resolve_secret_json(std::move(json)); }

// An error here is either the frame's refusal, such as `locked`, or the core's. The answer is
// built after the frame has returned, so `call` must return text that owns its bytes and points at
// nothing in the vault.
template <class Call>
Answer answer_in_frame(CommandContext& context, Call&& call) {
  auto written = state::with_open_vault(*context.state, std::forward<Call>(call));
  if (!written) return reject_failure(written.error());
  return resolve_written(std::move(*written));
}

// The same for a call whose empty answer is `couldNotBeFound`.
template <class Call>
Answer answer_found_in_frame(CommandContext& context, Call&& call) {
  // Two layers come back: the outer result says whether the call worked, the inner optional
  // whether it found anything. The error must be ruled out before the optional is looked at.
  auto written = state::with_open_vault(*context.state, std::forward<Call>(call));
  if (!written) return reject_failure(written.error());
  if (!written->has_value()) return reject_failure(state::make_failure("couldNotBeFound"));
  return resolve_written(std::move(**written));
}

// A core result written by `write`, or its error.
template <class T, class Write>
base::Result<std::string> written(base::Result<T> result, Write&& write) {
  // Passes the error on untouched and calls `write` only on a value. Called within the frame's
  // lambda, it keeps the writing under the session mutex.
  if (!result) return base::fail(std::move(result).error());
  return write(*result);
}

}  // namespace

// ---- Reading ----

Answer record_body(CommandContext& context) {
  const std::string& id = text_at(context, 0);
  const auto as_of = optional_day(context, 1);
  return answer_found_in_frame(context, [&](OpenVault& open) -> base::Result<Found> {
    // `as_const` selects the const `borrow`, as in the other reading bodies. The editing bodies
    // borrow the vault as non-const.
    const auto views = query::read_record(std::as_const(open).borrow(), id, as_of);
    // An empty `Found` is a successful result to the frame, and only the wrapper turns it into a
    // refusal, so an unknown id leaves the session open.
    if (views.empty()) return Found();
    return Found(record_views_json(views));
  });
}

Answer records_body(CommandContext& context) {
  const auto area = optional_text(context, 0);
  const auto type = optional_text(context, 1);
  const auto as_of = optional_day(context, 2);
  const bool include_history = flag_at(context, 3, /*absent=*/false);
  return answer_in_frame(context, [&](OpenVault& open) -> base::Result<base::SecureBytes> {
    return query::listed_records_json(std::as_const(open).borrow(), area, type, as_of, include_history);
  });
}

Answer search_body(CommandContext& context) {
  const std::string& text = text_at(context, 0);
  const bool include_history = flag_at(context, 1);
  return answer_in_frame(context, [&](OpenVault& open) -> base::Result<base::SecureBytes> {
    // The core applies the cap: with 130 matching notes the answer holds 100 views.
    return query::searched_records_json(std::as_const(open).borrow(), text, std::nullopt, include_history,
                                        kSearchViews);
  });
}

Answer history_body(CommandContext& context) {
  const std::string& id = text_at(context, 0);
  return answer_found_in_frame(context, [&](OpenVault& open) -> base::Result<Found> {
    // A record that was never superseded gives one view, so an empty list can only mean that the
    // id names nothing.
    const auto views = query::list_record_history(std::as_const(open).borrow(), id);
    if (views.empty()) return Found();
    return Found(record_views_json(views));
  });
}

Answer version_body(CommandContext& context) {
  const std::string& id = text_at(context, 0);
  const std::string& stamp = text_at(context, 1);
  return answer_found_in_frame(context, [&](OpenVault& open) -> base::Result<Found> {
    // The stamp is passed on unchecked, so a malformed one such as "yesterday" ends as not found,
    // like a well-formed one that names no copy.
    const auto view = query::read_record_version(std::as_const(open).borrow(), id, stamp);
    if (!view) return Found();
    return Found(record_view_json(*view));
  });
}

Answer changes_body(CommandContext& context) {
  const std::string& id = text_at(context, 0);
  return answer_in_frame(context, [&](OpenVault& open) {
    // An unknown id gives an empty list here, not a refusal, hence the plain wrapper.
    return written(query::list_record_changes(std::as_const(open).borrow(), id), version_entries_json);
  });
}

Answer recent_body(CommandContext& context) {
  std::optional<long long> days = kRecentDays;
  // A missing or null argument keeps 14. A given number goes on as it is, and the core brings it
  // into range: 0 and -5 both cover one day.
  if (const auto* given = std::get_if<std::int64_t>(&context.arguments.at(0))) days = *given;
  return answer_in_frame(context, [&](OpenVault& open) {
    return written(query::list_recent_changes(std::as_const(open).borrow(), days), history_entries_json);
  });
}

Answer attention_body(CommandContext& context) {
  return answer_in_frame(context, [](OpenVault& open) -> base::Result<base::SecureBytes> {
    return attention_json(query::list_attention(std::as_const(open).borrow(), std::nullopt));
  });
}

Answer timeline_body(CommandContext& context) {
  return answer_in_frame(context,
                         [](OpenVault& open) -> base::Result<base::SecureBytes> { return timeline_json(open.timeline()); });
}

Answer vault_body(CommandContext& context) {
  // Without a session this is refused as `locked` by the frame, so the status is written only for
  // an open vault.
  return answer_in_frame(context,
                         [](OpenVault& open) -> base::Result<std::string> { return vault_status_json(open.status()); });
}

// ---- Editing ----

Answer create_body(CommandContext& context) {
  records::FrontMatter meta = take_meta(context, 0);
  std::string body = take_text(context, 1);
  return answer_in_frame(context, [&](OpenVault& open) {
    // Moves the captured values out, so the lambda is good for a single run.
    return written(editing::create_record(open.borrow(), std::move(meta), std::move(body)), saved_record_json);
  });
}

Answer update_body(CommandContext& context) {
  const std::string& id = text_at(context, 0);
  // The hash of the text the caller last saw. The core refuses with `recordChanged` when the
  // record has moved on, so two writers cannot overwrite each other.
  const std::string& base_sha = text_at(context, 1);
  records::FrontMatter meta = take_meta(context, 2);
  std::string body = take_text(context, 3);
  return answer_in_frame(context, [&](OpenVault& open) {
    return written(editing::update_record(open.borrow(), id, base_sha, std::move(meta), std::move(body)),
                   saved_record_json);
  });
}

Answer verify_body(CommandContext& context) {
  const std::string& id = text_at(context, 0);
  const std::string& base_sha = text_at(context, 1);
  return answer_in_frame(context, [&](OpenVault& open) {
    return written(editing::verify_record(open.borrow(), id, base_sha), saved_record_json);
  });
}

Answer supersede_body(CommandContext& context) {
  const std::string& id = text_at(context, 0);
  const std::string& base_sha = text_at(context, 1);
  records::FrontMatter meta = take_meta(context, 2);
  std::string body = take_text(context, 3);
  return answer_in_frame(context, [&](OpenVault& open) {
    // Leaves the old record in place and saves the new text under an id of its own; the answer
    // describes the new one.
    return written(editing::supersede_record(open.borrow(), id, base_sha, std::move(meta), std::move(body)),
                   saved_record_json);
  });
}

Answer remove_body(CommandContext& context) {
  const std::string& id = text_at(context, 0);
  const std::string& base_sha = text_at(context, 1);
  return answer_in_frame(context, [&](OpenVault& open) {
    return written(editing::remove_record(open.borrow(), id, base_sha), removal_json);
  });
}

// ---- Procedures ----

Answer procedures_body(CommandContext& context) {
  return answer_in_frame(context, [](OpenVault& open) {
    return written(procedures::list_procedures(std::as_const(open).borrow()), procedures_json);
  });
}

Answer procedure_body(CommandContext& context) {
  const std::string& id = text_at(context, 0);
  return answer_in_frame(context, [&](OpenVault& open) {
    // An id that is not a procedure is refused by the core itself, so no `Found` is needed here.
    return written(procedures::read_procedure(std::as_const(open).borrow(), id), procedure_json);
  });
}

Answer tick_body(CommandContext& context) {
  const std::string& id = text_at(context, 0);
  const std::uint64_t step = std::get<std::uint64_t>(context.arguments.at(1));
  const bool done = flag_at(context, 2);
  // Passed on as given: the core, not this body, refuses a careful step without it.
  const bool confirmed = flag_at(context, 3);
  return answer_in_frame(context, [&](OpenVault& open) {
    return written(procedures::tick_step(open.borrow(), id, step, done, confirmed), procedure_json);
  });
}

Answer finish_run_body(CommandContext& context) {
  const std::string& id = text_at(context, 0);
  return answer_in_frame(context, [&](OpenVault& open) {
    return written(procedures::finish_procedure_run(open.borrow(), id), procedure_json);
  });
}

Answer restart_run_body(CommandContext& context) {
  const std::string& id = text_at(context, 0);
  return answer_in_frame(context, [&](OpenVault& open) {
    // Clears the current run; a finished one is then listed under `past`.
    return written(procedures::restart_procedure_run(open.borrow(), id), procedure_json);
  });
}

// ---- Settings and the vault's state ----

Answer settings_body(CommandContext& context) {
  return answer_in_frame(context,
                         [](OpenVault& open) { return written(std::as_const(open).settings(), settings_json); });
}

Answer save_settings_body(CommandContext& context) {
  const auto& chosen = std::get<settings::ChosenSettings>(context.arguments.at(0));
  // The answer is written from what `save_settings` returned, not from `chosen`.
  return answer_in_frame(context,
                         [&](OpenVault& open) { return written(open.save_settings(chosen), settings_json); });
}

Answer use_previous_copy_body(CommandContext& context) {
  // Success carries no value to write, so this body calls the frame itself and answers JSON null.
  auto done = state::with_open_vault(*context.state, [](OpenVault& open) { return open.use_previous_copy(); });
  if (!done) return reject_failure(done.error());
  return resolve_null();
}

}  // namespace quen::commands
