/*
 * Pins down the exact text and bytes that cross between page and application, then the checks of
 * CallGate. The parsing, envelope, base64 and ipc tests call free functions with literal input and
 * compare whole outputs, so a changed separator or header order shows up. The gate tests use the
 * real capability with a small dispatcher that records the names it receives, which proves whether
 * a refused call got that far.
 */
#include "app/shell/transport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/commands/dispatch.h"

namespace quen::shell {
namespace {

using commands::Answer;
using commands::CommandCall;
using commands::Json;

TEST(CommandMessage, KeepsArgsInReceivedOrder) {
  auto parsed = parse_command_message(
      R"({"cmd":"update","args":{"id":"R1","meta":{"z":1,"a":2,"m":[3]},"body":"x"},"headers":{"X-One":"1"}})");
  ASSERT_TRUE(std::holds_alternative<CommandMessage>(parsed)) << std::get<std::string>(parsed);
  const CommandMessage& message = std::get<CommandMessage>(parsed);
  EXPECT_EQ(message.cmd, "update");
  // The members of meta come as z, a, m; a JSON type that sorts its keys would print a, m, z and
  // fail here.
  EXPECT_EQ(message.args.dump(), R"({"id":"R1","meta":{"z":1,"a":2,"m":[3]},"body":"x"})");
  // Header names are lowered while parsing, so X-One is found only as x-one.
  EXPECT_EQ(message.headers, (std::map<std::string, std::string>{{"x-one", "1"}}));
}

TEST(CommandMessage, AbsentArgsAndHeadersAreEmpty) {
  auto parsed = parse_command_message(R"({"cmd":"session"})");
  ASSERT_TRUE(std::holds_alternative<CommandMessage>(parsed));
  EXPECT_EQ(std::get<CommandMessage>(parsed).args, Json::object());
  EXPECT_TRUE(std::get<CommandMessage>(parsed).headers.empty());
}

TEST(CommandMessage, MalformedMessagesGetAPlainText) {
  // The rows cover text that is not JSON, a wrong outer type, a missing or non-string cmd, and
  // wrong types for args and headers. A null args is malformed although an absent one is fine, and
  // so is a valid object followed by more text.
  const char* cases[] = {
      "",
      "not json",
      R"(["session"])",
      R"({"args":{}})",
      R"({"cmd":7})",
      R"({"cmd":"session","args":[1]})",
      R"({"cmd":"session","args":null})",
      R"({"cmd":"session","headers":{"a":1}})",
      R"({"cmd":"session","headers":"a"})",
      R"({"cmd":"session"} trailing)",
  };
  for (const char* text : cases) {
    auto parsed = parse_command_message(text);
    // The assertion comes first because std::get would throw if a malformed message were accepted.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
    EXPECT_TRUE(std::get<std::string>(parsed).starts_with("Malformed command message: ")) << text;
  }
}

TEST(ReplyEnvelope, EveryForm) {
  struct Case {
    Answer answer;
    std::string envelope;
  };
  // Seven bytes make two full groups and one left over, so the base64 text has 12 characters and
  // ends in "==". The zero byte shows that the length is used and not a terminator, and the '/' in
  // the result belongs to the standard alphabet.
  const std::uint8_t raw[] = {0x00, 0xFF, 'a', 0x10, 0x80, 0x7F, 0x01};
  const Case cases[] = {
      {commands::resolve_json(R"({"unlocked":false,"b":[1,2]})"), R"({"ok":true,"value":{"unlocked":false,"b":[1,2]}})"},
      {commands::resolve_null(), R"({"ok":true,"value":null})"},
      {commands::resolve_bytes(base::secure_copy(std::span<const std::uint8_t>(raw))), R"({"ok":true,"bytes":"AP9hEIB/AQ=="})"},
      {commands::resolve_bytes({}), R"({"ok":true,"bytes":""})"},
      {commands::reject_failure_json(R"({"kind":"locked","code":"locked"})"),
       R"({"ok":false,"error":{"kind":"locked","code":"locked"}})"},
      {commands::reject_text("Command x not found"), R"({"ok":false,"error":"Command x not found"})"},
      {commands::reject_text("quote \" back \\ line\n"), R"({"ok":false,"error":"quote \" back \\ line\n"})"},
  };
  // Compares the whole text, so JSON values must pass through with their spacing and member order
  // unchanged, while plain texts must come out quoted and escaped.
  for (const Case& c : cases) EXPECT_EQ(base::as_text(reply_envelope(c.answer)), c.envelope);
}

TEST(ReplyEnvelope, EveryValueReadsBackAsJson) {
  // The lone 0xFF byte is not valid UTF-8. Unless it is replaced while the envelope is written,
  // either the dump or the parse below throws.
  const Answer answers[] = {commands::resolve_json(R"({"a":"é"})"), commands::reject_text("bad \xFF byte"),
                            commands::resolve_bytes(base::secure_copy("\x01\x02\x03"))};
  for (const Answer& answer : answers) {
    const Json parsed = Json::parse(base::as_text(reply_envelope(answer)));
    EXPECT_TRUE(parsed.contains("ok"));
  }
}

TEST(Base64Padded, PadsToFour) {
  // No input gives 4 * ((0 + 2) / 3) = 0 characters, so not even padding is written.
  EXPECT_EQ(base64_padded({}), "");
  const std::uint8_t one[] = {'f'};
  const std::uint8_t two[] = {'f', 'o'};
  const std::uint8_t three[] = {'f', 'o', 'o'};
  EXPECT_EQ(base64_padded(one), "Zg==");
  EXPECT_EQ(base64_padded(two), "Zm8=");
  EXPECT_EQ(base64_padded(three), "Zm9v");
}

TEST(IpcRequest, JsonBodyIsThePayloadOtherBodiesAreBytes) {
  // Mixed case and a charset parameter must still count as JSON.
  auto json = call_from_ipc_request("add_picture", {{"Content-Type", "Application/JSON; charset=utf-8"}},
                                    base::secure_copy(R"({"b":1,"a":2})"));
  ASSERT_TRUE(std::holds_alternative<CommandCall>(json));
  const CommandCall& json_call = std::get<CommandCall>(json);
  EXPECT_FALSE(json_call.raw_payload());
  EXPECT_EQ(std::get<Json>(json_call.payload).dump(), R"({"b":1,"a":2})");
  // Only header names are lowered; the value keeps its case and its parameter.
  EXPECT_EQ(json_call.headers.at("content-type"), "Application/JSON; charset=utf-8");

  // The length is given because the first byte is zero: built from the literal alone, the string
  // would be empty.
  const std::string seven("\x00\xFF\x01\x02\x03\x04\x05", 7);
  // These types come close to application/json without being it; "application/jsonx" would pass a
  // test that compares only the beginning.
  for (const char* type : {"application/octet-stream", "text/json", "application/jsonx"}) {
    auto raw = call_from_ipc_request("add_picture", {{"content-type", type}, {"Record-Id", "R1"}},
                                     base::secure_copy(seven));
    ASSERT_TRUE(std::holds_alternative<CommandCall>(raw)) << type;
    const CommandCall& call = std::get<CommandCall>(raw);
    ASSERT_TRUE(call.raw_payload()) << type;
    EXPECT_EQ(base::as_text(std::get<base::SecureBytes>(call.payload)), seven);
    EXPECT_EQ(call.headers.at("record-id"), "R1");
  }
  // Without a content type even an empty body is a raw payload, not a parse error.
  auto none = call_from_ipc_request("add_picture", {}, {});
  ASSERT_TRUE(std::holds_alternative<CommandCall>(none));
  EXPECT_TRUE(std::get<CommandCall>(none).raw_payload());

  // A body declared as JSON but cut short is refused; it does not fall back to raw bytes.
  auto bad = call_from_ipc_request("add_picture", {{"content-type", "application/json"}}, base::secure_copy("{"));
  EXPECT_TRUE(std::holds_alternative<std::string>(bad));
}

TEST(IpcResponse, HeadersAndBodies) {
  const IpcResponse resolved = ipc_response(commands::resolve_bytes(base::secure_copy("\x89PNG")));
  EXPECT_EQ(resolved.status, 200);
  EXPECT_EQ(resolved.content_type, "application/octet-stream");
  EXPECT_EQ(base::as_text(resolved.body), "\x89PNG");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"x-answer", "resolved"},
      {"Access-Control-Allow-Origin", "quenmarrow://localhost"},
      {"Access-Control-Expose-Headers", "x-answer"},
      {"Cache-Control", "no-store"},
  };
  // Vector equality also checks the order, which the headers[0] lookups below depend on.
  EXPECT_EQ(resolved.headers, expected);

  const IpcResponse failure = ipc_response(commands::reject_failure_json(R"({"code":"pictureWithoutRecord"})"));
  // A rejected command is still a 200 response; x-answer carries the difference.
  EXPECT_EQ(failure.status, 200);
  EXPECT_EQ(failure.headers[0].second, "rejected");
  EXPECT_EQ(failure.content_type, "application/json");
  const IpcResponse text = ipc_response(commands::reject_text("Command x not found"));
  EXPECT_EQ(text.headers[0].second, "rejected");
  EXPECT_EQ(text.content_type, "text/plain; charset=utf-8");
  // A null result is JSON text as well, so it gets the JSON type and not the plain text one.
  EXPECT_EQ(ipc_response(commands::resolve_null()).content_type, "application/json");
}

// A gate over the real capability, with a dispatcher that takes only the
// names it is told to and records what it saw.
class CallGateTest : public ::testing::Test {
 protected:
  // The gate keeps a reference to context_.capability and a lambda holding this, so the fixture
  // must stay in place while the gate is used. The dispatcher records the name first and then
  // takes only "session"; for other names it returns false without answering, which leaves the
  // rejection to the gate.
  CallGateTest()
      : context_(generate_context()), gate_(context_.capability, [this](CommandCall& call) {
          seen_.push_back(call.name);
          if (call.name == "session") {
            call.answer.answer(commands::resolve_json(R"({"unlocked":false})"));
            return true;
          }
          return false;
        }) {}

  // Sends one call and returns its answer, or nothing if none came. The channel writes to a local
  // variable by reference, so the answer has to arrive before this function returns, as it does
  // with this dispatcher and with the gate's own answers.
  std::optional<Answer> route(const std::string& name, Json args = Json::object(),
                              const Sender& sender = {true, "quenmarrow://localhost/"}) {
    std::optional<Answer> got;
    CommandCall call;
    call.name = name;
    call.payload = std::move(args);
    call.answer = commands::AnswerChannel(name, [&got](Answer answer) { got = std::move(answer); });
    gate_.route(std::move(call), sender);
    return got;
  }

  // Members are built in this order: context_ has to exist before gate_ refers to its capability,
  // and it is destroyed after the gate.
  Context context_;
  std::vector<std::string> seen_;
  CallGate gate_;
};

TEST_F(CallGateTest, AllowedNameFromTheMainViewIsDispatched) {
  const std::optional<Answer> got = route("session");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->view(), R"({"unlocked":false})");
  EXPECT_EQ(seen_, std::vector<std::string>{"session"});
}

TEST_F(CallGateTest, AclRefusesBeforeDispatch) {
  struct Case {
    std::string name;
    Sender sender;
  };
  // The first four rows have a good sender and a name that is not allowed, among them a different
  // case and an empty name. The next four use the allowed "session" with a wrong view or address,
  // where an added port is enough to fail. The last shows that event commands get no exception.
  const Case cases[] = {
      {"Session", {true, "quenmarrow://localhost/"}},
      {"plugin:window|close", {true, "quenmarrow://localhost/"}},
      {"plugin:event|emit", {true, "quenmarrow://localhost/"}},
      {"", {true, "quenmarrow://localhost/"}},
      {"session", {false, "quenmarrow://localhost/"}},
      {"session", {true, "quenmarrow://localhost:8080/"}},
      {"session", {true, "https://example.com/"}},
      {"session", {true, "about:blank"}},
      {"plugin:event|listen", {true, "data:text/html,x"}},
  };
  for (const Case& c : cases) {
    const std::optional<Answer> got = route(c.name, Json::object(), c.sender);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->form, Answer::Form::text);
    EXPECT_EQ(got->view(), "Command " + c.name + " not allowed by ACL") << c.sender.address;
  }
  // Checked after the loop: no refused call reached the dispatcher, and the refused listen left no
  // subscription.
  EXPECT_TRUE(seen_.empty());
  EXPECT_FALSE(gate_.subscribed("locked"));
}

TEST_F(CallGateTest, AllowedNameTheDispatcherDoesNotTakeIsNotFound) {
  // The capability allows "update" but the dispatcher does not take it, so the text must say not
  // found instead of not allowed.
  const std::optional<Answer> got = route("update");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->form, Answer::Form::text);
  EXPECT_EQ(got->view(), "Command update not found");
  EXPECT_EQ(seen_, std::vector<std::string>{"update"});
}

TEST_F(CallGateTest, SubscriptionsAreAnsweredHereAndClearedAtLoadCommit) {
  // Only the event member is read; the handler number has no effect on the subscription.
  std::optional<Answer> got = route("plugin:event|listen", {{"event", "locked"}, {"handler", 3}});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->form, Answer::Form::json);
  EXPECT_EQ(got->view(), "null");
  EXPECT_TRUE(gate_.subscribed("locked"));
  EXPECT_FALSE(gate_.subscribed("other"));

  got = route("plugin:event|unlisten", {{"event", "locked"}});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->view(), "null");
  EXPECT_FALSE(gate_.subscribed("locked"));

  // Subscribes again so that load_committed has something to clear; after the unlisten above, the
  // check would pass without it.
  route("plugin:event|listen", {{"event", "locked"}});
  gate_.load_committed();
  EXPECT_FALSE(gate_.subscribed("locked"));

  // A missing event and one that is not a string both get a text rejection in place of null.
  for (const Json& args : {Json::object(), Json{{"event", 1}}}) {
    got = route("plugin:event|listen", args);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->form, Answer::Form::text);
  }
  // The gate answered the listen and unlisten calls itself, the faulty ones included, so the
  // dispatcher saw none of them.
  EXPECT_TRUE(seen_.empty());
}

}  // namespace
}  // namespace quen::shell
