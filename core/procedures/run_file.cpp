#include "core/procedures/run_file.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "core/base/json_strict.h"
#include "core/base/secure_bytes.h"

namespace quen::procedures {

namespace {
std::string json_string(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A step key is the plain decimal text of a non-negative integer.
std::optional<std::uint64_t> step_key(std::string_view key) {
  if (key.empty() || (key.size() > 1 && key[0] == '0')) return std::nullopt;
  std::uint64_t n = 0;
  auto [ptr, ec] = std::from_chars(key.data(), key.data() + key.size(), n);
  if (ec != std::errc() || ptr != key.data() + key.size()) return std::nullopt;
  return n;
}
}  // namespace

std::string current_run_path(std::string_view id) { return "app/runs/" + std::string(id) + ".json"; }
std::string archived_runs_folder(std::string_view id) { return "app/runs/" + std::string(id); }

std::string run_file_text(const RunFile& run) {
  std::string out = "{\n";
  out += "  \"procedure\": " + json_string(run.procedure) + ",\n";
  out += "  \"procedure_sha256\": " + json_string(run.procedure_sha256) + ",\n";
  out += "  \"started\": " + json_string(run.started) + ",\n";
  if (run.steps_done.empty()) {
    out += "  \"steps_done\": {},\n";
  } else {
    out += "  \"steps_done\": {\n";
    std::size_t i = 0;
    for (const auto& [step, when] : run.steps_done) {
      out += "    \"" + std::to_string(step) + "\": " + json_string(when);
      out += ++i < run.steps_done.size() ? ",\n" : "\n";
    }
    out += "  },\n";
  }
  out += "  \"finished\": " + (run.finished ? json_string(*run.finished) : std::string("null")) + "\n";
  out += "}";
  return out;
}

base::Expected<RunFile, std::string> parse_run_file(std::string_view text) {
  auto parsed = base::parse_json_strict(text);
  if (!parsed) return base::fail(std::move(parsed).error());
  const nlohmann::ordered_json& doc = *parsed;
  if (!doc.is_object()) return base::fail(std::string("a run file must hold one JSON object"));
  RunFile run;
  for (const char* name : {"procedure", "procedure_sha256", "started"}) {
    auto it = doc.find(name);
    if (it == doc.end()) return base::fail("missing member \"" + std::string(name) + "\"");
    if (!it->is_string()) return base::fail("member \"" + std::string(name) + "\" must be a text");
  }
  run.procedure = doc["procedure"].get<std::string>();
  run.procedure_sha256 = doc["procedure_sha256"].get<std::string>();
  run.started = doc["started"].get<std::string>();
  if (auto it = doc.find("steps_done"); it != doc.end()) {
    if (!it->is_object()) return base::fail(std::string("member \"steps_done\" must be an object"));
    for (const auto& [key, value] : it->items()) {
      auto step = step_key(key);
      if (!step) return base::fail("\"" + key + "\" is not a step number");
      if (!value.is_string()) return base::fail("the time of step " + key + " must be a text");
      run.steps_done.emplace(*step, value.get<std::string>());
    }
  }
  if (auto it = doc.find("finished"); it != doc.end() && !it->is_null()) {
    if (!it->is_string()) return base::fail(std::string("member \"finished\" must be a text or null"));
    run.finished = it->get<std::string>();
  }
  return run;
}

std::string compact_timestamp(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '-' && c != ':') out.push_back(c);
  }
  return out;
}

namespace {
records::Result<RunFile> read_run_at(const std::string& path, const base::SecureBytes& bytes) {
  auto run = parse_run_file(base::as_text(bytes));
  if (!run) return base::fail(records::damaged_by_json_error_at(path, run.error()));
  return std::move(*run);
}
}  // namespace

records::Result<std::optional<RunFile>> load_current_run(const vault::FileMap& files, std::string_view id) {
  const std::string path = current_run_path(id);
  auto checked = vault::vault_path(path);
  if (!checked) return base::fail(std::move(checked).error());
  const base::SecureBytes* bytes = files.find(path);
  if (bytes == nullptr) return std::optional<RunFile>();
  auto run = read_run_at(path, *bytes);
  if (!run) return base::fail(std::move(run).error());
  return std::optional<RunFile>(std::move(*run));
}

records::Result<std::vector<RunProgress>> list_archived_runs(const vault::FileMap& files, std::string_view id) {
  const std::string folder = archived_runs_folder(id);
  std::vector<RunProgress> runs;
  for (const std::string& name : vault::list_paths_under(files, folder)) {
    if (!name.ends_with(".json")) continue;
    const std::string path = folder + "/" + name;
    auto checked = vault::vault_path(path);
    if (!checked) return base::fail(std::move(checked).error());
    const base::SecureBytes* bytes = files.find(path);
    if (bytes == nullptr) continue;
    auto run = read_run_at(path, *bytes);
    if (!run) return base::fail(std::move(run).error());
    runs.push_back(RunProgress{run->started, run->finished, run->steps_done.size()});
  }
  std::stable_sort(runs.begin(), runs.end(), [](const RunProgress& a, const RunProgress& b) { return a.started > b.started; });
  return runs;
}

}  // namespace quen::procedures
