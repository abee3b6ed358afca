// quenmarrow-commands: a JSON-lines driver of the real command layer, for
// tests (built with them, never installed). Each input line is one object:
//   {"call":"<name>","args":<JSON>,"headers":{...},"bodyBase64":"..."}
//   {"clock":{"monotonicSeconds":n,"wallSeconds":m}}
//   {"idleTick":true}   {"pickFolder":"<path>"|null}   {"time":"<RFC 3339>"}
//   {"createVault":"<folder>"}  (a new data folder made by set-up with two
//                                fresh codes; answers {"ok":{"daily":…,"paper":…}})
// and gets one output line, in order, after one {"event":...,"payload":...}
// line for each event it caused: {"ok":<JSON>}, {"bytesBase64":"..."},
// {"failure":<Failure>} or {"refused":"<text>"}. Output is flushed after
// every line. At the end of input the state is locked and the driver exits 0.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "app/commands/testing/command_harness.h"
#include "core/codes/age.h"
#include "core/codes/code_key.h"
#include "core/setup/vault_folder.h"
#include "core/records/timestamp.h"

namespace {

using quen::commands::Answer;
using quen::commands::Json;
using quen::commands::testing::CommandHarness;
using quen::commands::testing::HarnessOptions;

// Lets the JSON library quote and escape the text. The replace handler puts U+FFFD for invalid
// UTF-8, where the default would throw, and without an indent the result stays on one line.
std::string json_text(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A test at the other end of a pipe may wait for this line before it sends the next; buffered
// output would leave both sides waiting.
void emit(const std::string& line) { std::cout << line << '\n' << std::flush; }

std::string refused(std::string_view text) { return "{\"refused\":" + json_text(text) + "}"; }

// JSON and failure answers are JSON already and go in unquoted. A text answer leaves the switch
// and is quoted by refused.
std::string answer_line(const Answer& answer) {
  switch (answer.form) {
    case Answer::Form::json:
      return "{\"ok\":" + std::string(answer.view()) + "}";
    case Answer::Form::bytes:
      return "{\"bytesBase64\":\"" + quen::codes::base64_encode(answer.content) + "\"}";
    case Answer::Form::failure:
      return "{\"failure\":" + std::string(answer.view()) + "}";
    case Answer::Form::text:
      break;
  }
  return refused(answer.view());
}

// Seconds as a non-negative number, or none.
std::optional<quen::state::Span> seconds_of(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  double seconds = value.get<double>();
  // Written as a negated comparison so that NaN, which compares false with everything, is turned
  // away too.
  if (!(seconds >= 0) || !std::isfinite(seconds)) return std::nullopt;
  // The whole part and the rest are split into seconds and nanoseconds: 2.25 becomes 2 and
  // 250,000,000.
  double whole = std::floor(seconds);
  return quen::state::Span{static_cast<std::uint64_t>(whole),
                           static_cast<std::uint32_t>(std::llround((seconds - whole) * 1e9) % 1'000'000'000)};
}

// Reads the parts of one call and checks them before the harness is touched, so no command runs on
// a half-read line. Missing args become an empty object, while args of any JSON type are passed on
// for the command to judge. The caller must have checked that "call" is a text.
std::string run_call(CommandHarness& harness, const Json& line) {
  Json args = Json::object();
  if (auto found = line.find("args"); found != line.end()) args = *found;
  std::map<std::string, std::string> headers;
  if (auto found = line.find("headers"); found != line.end()) {
    if (!found->is_object()) return refused("driver: headers must be an object of texts");
    for (auto it = found->begin(); it != found->end(); ++it) {
      if (!it.value().is_string()) return refused("driver: headers must be an object of texts");
      headers[it.key()] = it.value().get<std::string>();
    }
  }
  std::optional<quen::base::SecureBytes> bytes;
  // When the key is absent, bytes stays unset and args are sent; when it is present, the decoded
  // body is sent in their place.
  if (auto found = line.find("bodyBase64"); found != line.end()) {
    if (!found->is_string()) return refused("driver: bodyBase64 must be a text");
    // Trailing = signs are cut before decoding, so padded and unpadded texts reach the decoder
    // alike: TQ== goes in as TQ.
    std::string text = found->get<std::string>();
    while (!text.empty() && text.back() == '=') text.pop_back();
    auto decoded = quen::codes::base64_decode_canonical(text);
    if (!decoded) return refused("driver: bodyBase64 is not base64");
    bytes = quen::base::SecureBytes(decoded->begin(), decoded->end());
  }
  return answer_line(harness.call(line["call"].get<std::string>(), args, std::move(headers), std::move(bytes)));
}

// Chooses the form by its key. A line with a text "call" may carry further keys, but a control
// form must be the single key of its object, so a line with both idleTick and time is refused and
// neither is done.
std::string run_line(CommandHarness& harness, const std::string& text) {
  Json line;
  try {
    line = Json::parse(text);
  } catch (const Json::exception&) {
    // An empty input line ends here too, so it still gets its one output line.
    return refused("driver: the line is not JSON");
  }
  if (!line.is_object() || line.size() == 0) return refused("driver: unknown line form");
  if (line.contains("call") && line["call"].is_string()) return run_call(harness, line);
  if (line.size() == 1 && line.contains("clock")) {
    const Json& clock = line["clock"];
    if (!clock.is_object() || !clock.contains("monotonicSeconds") || !clock.contains("wallSeconds")) {
      return refused("driver: clock needs monotonicSeconds and wallSeconds");
    }
    auto monotonic = seconds_of(clock["monotonicSeconds"]);
    auto wall = seconds_of(clock["wallSeconds"]);
    if (!monotonic || !wall) return refused("driver: clock readings are seconds, zero or more");
    // Checked before set, so a refused line leaves both parts as they were. An equal monotonic
    // reading is accepted, and the wall part may go back.
    if (*monotonic < harness.idle_clock().now().monotonic) return refused("driver: the monotonic clock never goes back");
    harness.idle_clock().set({*monotonic, *wall});
    return "{\"ok\":null}";
  }
  // Only the boolean true matches; {"idleTick":false} falls through to the unknown form.
  if (line.size() == 1 && line.contains("idleTick") && line["idleTick"] == true) {
    // Answers whether this tick ended the session.
    return harness.idle_tick() ? "{\"ok\":true}" : "{\"ok\":false}";
  }
  // Answers queue up, and each scripted pick takes the oldest. A null queues a cancelled pick,
  // which is also what an empty queue gives.
  if (line.size() == 1 && line.contains("pickFolder")) {
    const Json& folder = line["pickFolder"];
    if (folder.is_null()) {
      harness.shell().push_folder_answer(std::nullopt);
    } else if (folder.is_string()) {
      harness.shell().push_folder_answer(std::filesystem::path(folder.get<std::string>()));
    } else {
      return refused("driver: pickFolder is a path text or null");
    }
    return "{\"ok\":null}";
  }
  if (line.size() == 1 && line.contains("createVault")) {
    if (!line["createVault"].is_string()) return refused("driver: createVault is a folder path text");
    const quen::codes::CodeKey daily = quen::codes::new_code();
    const quen::codes::CodeKey paper = quen::codes::new_code();
    // The folder is the one named in the line, which need not be the harness's own data folder.
    if (!quen::setup::create_vault_folder(line["createVault"].get<std::string>(), daily, paper)) {
      return refused("driver: the data folder could not be made");
    }
    // Test seeding only: the codes go back to the test that asked for them.
    auto text = [](const quen::codes::CodeKey& key) {
      // Named so that both iterators below come from the same buffer; two calls of code_text would
      // give iterators into different ones.
      quen::base::SecureBytes code = quen::codes::code_text(key);
      return std::string(code.begin(), code.end());
    };
    return "{\"ok\":{\"daily\":" + json_text(text(daily)) + ",\"paper\":" + json_text(text(paper)) + "}}";
  }
  if (line.size() == 1 && line.contains("time")) {
    // A value that is no text never reaches the parser and gets the same refusal as a text that
    // does not parse.
    auto at = line["time"].is_string() ? quen::records::parse_rfc3339(line["time"].get<std::string>()) : std::nullopt;
    if (!at) return refused("driver: time is an RFC 3339 text");
    harness.core_clock().set(*at);
    return "{\"ok\":null}";
  }
  return refused("driver: unknown line form");
}

// Writes to standard error, so standard output carries JSON lines only; main returns the 2 as the
// exit status.
int usage(std::string_view why) {
  std::cerr << "quenmarrow-commands: " << why
            << "\nusage: quenmarrow-commands [--profile DIR] [--data DIR] [--documents DIR] [--home DIR] "
               "[--time RFC3339]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  HarnessOptions options;
  // These three are on by default in HarnessOptions. Here each is turned on by its own flag;
  // without the flag the harness still makes a temporary folder, but the state or shell is not
  // told of it.
  options.data_override = false;
  options.documents_known = false;
  options.home_known = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    // Tested before the flag is looked up, so an unknown flag in last place is reported as missing
    // its value.
    if (i + 1 >= argc) return usage("missing value of " + std::string(flag));
    // The next argument is taken whatever it looks like: in "--data --home" the folder is named
    // --home.
    std::string value = argv[++i];
    if (flag == "--profile") {
      options.profile = value;
    } else if (flag == "--data") {
      options.data = value;
      options.data_override = true;
    } else if (flag == "--documents") {
      options.documents = value;
      options.documents_known = true;
    } else if (flag == "--home") {
      options.home = value;
      options.home_known = true;
    } else if (flag == "--time") {
      options.time = quen::records::parse_rfc3339(value);
      if (!options.time) return usage("--time takes an RFC 3339 text");
    } else {
      return usage("unknown option " + std::string(flag));
    }
  }
  // Made once the arguments have passed, so a usage error creates no folders.
  CommandHarness harness(std::move(options));
  std::string text;
  while (std::getline(std::cin, text)) {
    // The result is held back until the events are taken, so those the line caused are printed
    // first. An event sent after that comes out with the next line.
    std::string result = run_line(harness, text);
    for (const auto& event : harness.shell().take_events()) {
      emit("{\"event\":" + json_text(event.name) + ",\"payload\":" + event.payload_json + "}");
    }
    emit(result);
  }
  // The harness's destructor calls lock again after joining the workers, so lock must accept a
  // state with no open session.
  harness.lock();
  return 0;
}
