/*
 * Builds the procedure list and the detail of one procedure, then turns both into JSON. The record
 * fields come from the index, while current and archived runs come from the loaded vault, so
 * without a loaded vault the run parts stay empty and the rest is still filled. Small readers at
 * the top take single values out of a record's front matter, and both builders share them so that
 * list and detail agree. An error from a run file is passed to the caller instead of a partial
 * result.
 */
#include "core/procedures/procedures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quen::procedures {

namespace {
using records::field_text;
using records::FieldValue;

// The pointer is borrowed from `meta` and must not outlive it; null means the key is absent.
const FieldValue* member(const records::FrontMatter& meta, const char* key) {
  auto it = meta.find(key);
  return it == meta.end() ? nullptr : &*it;
}

std::optional<std::string> text_of(const records::FrontMatter& meta, const char* key) {
  return field_text(member(meta, key));
}

std::optional<std::int64_t> minutes_of(const records::FrontMatter& meta) {
  const FieldValue* v = member(meta, "estimated_minutes");
  if (v == nullptr) return std::nullopt;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // Unsigned goes first because nlohmann's is_number_integer() is also true for unsigned values,
  // and reading a huge one as signed would wrap. 18446744073709551615 is held at
  // 9223372036854775807 instead.
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float()) {
    // Drops the fraction toward zero: 12.9 gives 12 and -12.9 gives -12.
    double d = std::trunc(v->get<double>());
    // As a double this literal rounds up to 2^63, one past the largest int64, so `>=` is needed:
    // casting 2^63 itself would be undefined.
    if (d >= 9223372036854775807.0) return kMax;
    if (d <= -9223372036854775808.0) return kMin;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

bool destructive_of(const records::FrontMatter& meta) {
  const FieldValue* v = member(meta, "destructive");
  // Only a JSON true counts; the text "true" or the number 1 gives false.
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

// An empty `superseded_by` counts as not superseded, so such a procedure stays in the list.
bool superseded_of(const records::FrontMatter& meta) {
  auto by = text_of(meta, "superseded_by");
  return by && !by->empty();
}

// A record without a type compares unequal here, since an empty optional never equals a value.
bool is_procedure(const records::Record& record) { return text_of(record.meta, "type") == "procedure"; }

std::string lower(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  // The root locale keeps the order the same on every machine; a Turkish locale, for one, would
  // map "I" to a dotless i.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}
}  // namespace

// Lower-cases both texts on each call, so list_procedures compares precomputed keys instead, with
// the same result.
bool lowercase_less(std::string_view a, std::string_view b) { return lower(a) < lower(b); }

const records::Record* procedure_record_of(const std::vector<const index::IndexEntry*>& entries) {
  for (const auto* e : entries) {
    if (is_procedure(e->record)) return &e->record;
  }
  return nullptr;
}

base::Result<std::vector<ProcedureSummary>> list_procedures(const index::BorrowedVault& open) {
  const vault::LoadedVault* vault = open.loaded();
  const index::Index& index = open.index;
  std::vector<ProcedureSummary> out;
  std::vector<std::string> keys;  // lower-cased titles, computed once
  for (const auto& entry : index.entries()) {
    const records::Record& r = entry.record;
    // Skipped before its runs are read, so a damaged run file of a superseded procedure doesn't
    // fail the list.
    if (!is_procedure(r) || superseded_of(r.meta)) continue;
    ProcedureSummary s{r.id,
                       entry.title_or_id(),
                       text_of(r.meta, "kind"),
                       minutes_of(r.meta),
                       destructive_of(r.meta),
                       parse_steps(r.body).size(),
                       std::nullopt,
                       std::nullopt};
    if (vault != nullptr) {
      auto run = load_current_run(vault->files, r.id);
      if (!run) return base::fail(std::move(run).error());
      s.run = std::move(*run);
      auto past = list_archived_runs(vault->files, r.id);
      if (!past) return base::fail(std::move(past).error());
      // Archived runs arrive newest first, so the front one is the latest.
      if (!past->empty()) s.last.emplace(past->front());
    }
    // `keys` and `out` grow together: keys[i] must belong to out[i] for the sort below.
    keys.push_back(lower(s.title));
    out.push_back(std::move(s));
  }
  // Sorts positions rather than summaries, which leaves `keys` lined up with `out` during the
  // sort. Keys beta, alpha, alpha give the order 1, 2, 0; the stable sort keeps 1 before 2.
  std::vector<std::size_t> order(out.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<ProcedureSummary> sorted;
  sorted.reserve(out.size());
  for (std::size_t i : order) sorted.push_back(std::move(out[i]));
  return sorted;
}

base::Result<ProcedureDetail> procedure_detail(const index::BorrowedVault& open, std::string_view id) {
  const vault::LoadedVault* vault = open.loaded();
  const index::Index& index = open.index;
  // An id can have several records, so the first procedure among them is taken; if there is none,
  // the id counts as not found even though it is in the index.
  const records::Record* r = procedure_record_of(index::files_for_id(index, id));
  if (r == nullptr) return base::fail(base::not_found_error());
  ProcedureDetail d;
  if (vault != nullptr) {
    auto run = load_current_run(vault->files, r->id);
    if (!run) return base::fail(std::move(run).error());
    d.run = std::move(*run);
  }
  d.id = r->id;
  d.title = index::title_or_id(*r);
  d.source = r->source;
  d.sha256 = r->sha256;
  d.kind = text_of(r->meta, "kind");
  d.estimatedMinutes = minutes_of(r->meta);
  d.destructive = destructive_of(r->meta);
  d.superseded = superseded_of(r->meta);
  d.steps = parse_steps(r->body);
  // False without a current run; otherwise it tells whether the record's hash differs from the one
  // stored when the run began.
  d.changedSinceStart = d.run && d.run->procedure_sha256 != r->sha256;
  if (vault != nullptr) {
    auto past = list_archived_runs(vault->files, r->id);
    if (!past) return base::fail(std::move(past).error());
    d.past = std::move(*past);
  }
  return d;
}

namespace {
// Writes an empty optional as null, so the key is present in the JSON either way.
template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}
}  // namespace

nlohmann::ordered_json step_json(const Step& step) {
  return {{"number", step.number}, {"title", step.title}, {"details", step.details}, {"destructive", step.destructive}};
}

nlohmann::ordered_json run_json(const RunFile& run) {
  nlohmann::ordered_json steps = nlohmann::ordered_json::object();
  // JSON keys must be texts, but ordered_json keeps insertion order, so step 2 stays before step
  // 10; sorted as texts, "10" would come first.
  for (const auto& [n, when] : run.steps_done) steps[std::to_string(n)] = when;
  return {{"procedure", run.procedure},
          {"procedureSha256", run.procedure_sha256},
          {"started", run.started},
          {"stepsDone", std::move(steps)},
          {"finished", or_null(run.finished)}};
}

nlohmann::ordered_json run_progress_json(const RunProgress& p) {
  return {{"started", p.started}, {"finished", or_null(p.finished)}, {"stepsDone", p.stepsDone}};
}

// `steps` is a count here, while procedure_detail_json gives the steps themselves under the same
// key.
nlohmann::ordered_json procedure_summary_json(const ProcedureSummary& s) {
  return {{"id", s.id},
          {"title", s.title},
          {"kind", or_null(s.kind)},
          {"estimatedMinutes", or_null(s.estimatedMinutes)},
          {"destructive", s.destructive},
          {"steps", s.steps},
          {"run", s.run ? run_json(*s.run) : nlohmann::ordered_json(nullptr)},
          {"last", s.last ? run_progress_json(*s.last) : nlohmann::ordered_json(nullptr)}};
}

nlohmann::ordered_json procedure_detail_json(const ProcedureDetail& d) {
  nlohmann::ordered_json steps = nlohmann::ordered_json::array();
  for (const auto& s : d.steps) steps.push_back(step_json(s));
  nlohmann::ordered_json past = nlohmann::ordered_json::array();
  for (const auto& p : d.past) past.push_back(run_progress_json(p));
  return {{"id", d.id},
          {"title", d.title},
          {"source", d.source},
          {"sha256", d.sha256},
          {"kind", or_null(d.kind)},
          {"estimatedMinutes", or_null(d.estimatedMinutes)},
          {"destructive", d.destructive},
          {"superseded", d.superseded},
          {"steps", std::move(steps)},
          {"run", d.run ? run_json(*d.run) : nlohmann::ordered_json(nullptr)},
          {"changedSinceStart", d.changedSinceStart},
          {"past", std::move(past)}};
}

}  // namespace quen::procedures
