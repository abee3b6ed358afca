/*
 * Connects the web view to the command layer in both directions. Text messages and byte requests
 * are parsed into a CommandCall whose answer channel holds the reply callback, then pass through
 * the gate to the dispatcher; a parse error is answered here and never reaches the gate. Events
 * travel the other way, as a script posted to the main thread, where the gate's subscriptions are
 * read. Page files and link decisions go to free functions that get the context or a launcher from
 * here.
 */
#include "app/shell/desktop/window_shell.h"

#include "app/shell/languages.h"
#include "app/shell/navigation_policy.h"
#include "app/shell/serve_page_file.h"

namespace quen::shell {

// Members are built in declaration order, so state_ is already null when the dispatcher is given
// this unfinished shell, and dispatcher_ exists before the gate whose callback uses it.
WindowShell::WindowShell(const Context& context, window::WindowRuntime& runtime)
    : context_(context),
      runtime_(runtime),
      dispatcher_(*this),
      gate_(context.capability, [this](commands::CommandCall& call) { return dispatcher_.dispatch_command(call); }) {}

std::optional<std::string> WindowShell::build_main_window() {
  window::WindowSpec spec;
  spec.title = context_.identity.product_name;
  spec.width = 1280;
  spec.height = 900;
  spec.min_width = 360;
  spec.min_height = 480;
  spec.start_address = "quenmarrow://localhost/";
  // The key must be the icon's own: a response that carries another file's bytes leaves the window
  // without an icon.
  if (std::optional<PageResponse> icon = serve_page_file(context_, "/favicon.svg");
      icon && icon->key == "/favicon.svg") {
    spec.icon_svg = std::move(icon->bytes);
  }
  const std::vector<std::string> names = runtime_.language_names();
  spec.preferred_languages = bcp47_languages(names);
  return runtime_.open_main_window(spec, "quenmarrow", "ipc", kMaxIpcBodyBytes, *this);
}

bool WindowShell::run_on_main_thread(std::function<void()> task) { return runtime_.run_on_main_thread(std::move(task)); }

std::optional<std::filesystem::path> WindowShell::pick_folder_on_main_thread() {
  if (std::optional<std::string> folder = runtime_.pick_folder()) return std::filesystem::path(*folder);
  return std::nullopt;
}

void WindowShell::send_event(std::string_view name, const nlohmann::ordered_json& payload) {
  // Dumping the name as JSON quotes and escapes it for the script, so "locked" with null gives
  // emit("locked",null). Invalid UTF-8 in the payload is replaced, where the default dump would
  // throw. The `?.` makes the call do nothing on a page without the host object.
  std::string script = "window.__quenmarrowHost?.emit(" + nlohmann::ordered_json(std::string(name)).dump() + "," +
                       payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + ")";
  // The script is finished before posting, so the task keeps no reference to the payload. The
  // subscription is tested inside the task because the gate belongs to the main thread, and a page
  // load committed in between then counts.
  runtime_.run_on_main_thread([this, event = std::string(name), script = std::move(script)] {
    // Only this page load's subscriptions hear it.
    if (gate_.subscribed(event)) runtime_.evaluate_script(script);
  });
}

std::optional<std::filesystem::path> WindowShell::documents_folder() {
  if (std::optional<std::string> folder = runtime_.documents_folder()) return std::filesystem::path(*folder);
  return std::nullopt;
}

std::optional<std::filesystem::path> WindowShell::home_folder() {
  if (std::optional<std::string> folder = runtime_.home_folder()) return std::filesystem::path(*folder);
  return std::nullopt;
}

bool WindowShell::allow_navigation(const std::string& address) {
  // The qualifier is needed: inside the class the plain name finds this method, not the policy
  // function.
  return shell::allow_navigation(address, [this](const std::string& a) { runtime_.launch_default_handler(a); });
}

void WindowShell::deny_new_window(const std::string& address) {
  shell::deny_new_window(address, [this](const std::string& a) { runtime_.launch_default_handler(a); });
}

std::optional<window::PageReply> WindowShell::page_request(const std::string& path) {
  std::optional<PageResponse> response = serve_page_file(context_, path);
  if (!response) return std::nullopt;
  return window::PageReply{response->content_type, std::move(response->bytes),
                           std::move(response->content_security_policy)};
}

void WindowShell::command_message(const std::string& text, const std::string& view_address, window::Reply reply) {
  auto parsed = parse_command_message(text);
  if (std::string* error = std::get_if<std::string>(&parsed)) {
    reply(reply_envelope(commands::reject_text(*error)));
    return;
  }
  CommandMessage& message = std::get<CommandMessage>(parsed);
  commands::CommandCall call;
  // Copied, not moved, because the answer channel below still needs the name.
  call.name = message.cmd;
  call.payload = std::move(message.args);
  call.headers = std::move(message.headers);
  call.answer = commands::AnswerChannel(
      message.cmd, [reply = std::move(reply)](commands::Answer answer) { reply(reply_envelope(answer)); });
  // This route always marks the sender as the main view, so the address is what tells senders
  // apart.
  gate_.route(std::move(call), Sender{true, view_address});
}

}  // namespace quen::shell

namespace quen::shell {

void WindowShell::ipc_request(window::IpcRequest request, window::IpcReply reply) {
  // Holds its own copy of the reply, so it can answer at once on a parse error or later from the
  // channel.
  auto answer_with = [reply](const commands::Answer& answer) {
    IpcResponse response = ipc_response(answer);
    reply(window::IpcAnswer{response.status, std::move(response.content_type), std::move(response.headers),
                            std::move(response.body)});
  };
  std::map<std::string, std::string> headers;
  // A header name that occurs twice keeps its last value.
  for (auto& [name, value] : request.headers) headers[name] = std::move(value);
  auto parsed = call_from_ipc_request(request.command, std::move(headers), std::move(request.body));
  if (std::string* error = std::get_if<std::string>(&parsed)) {
    // The sender and the name are checked before the body's form.
    const bool allowed = request.from_main_view && is_internal_url(request.view_address) &&
                         context_.capability.allows(request.command);
    // The parse error is told only to a sender that may run the command; others get the refusal
    // text.
    answer_with(commands::reject_text(allowed ? *error : not_allowed_text(request.command)));
    return;
  }
  commands::CommandCall& call = std::get<commands::CommandCall>(parsed);
  call.answer = commands::AnswerChannel(call.name, [answer_with](commands::Answer answer) { answer_with(answer); });
  gate_.route(std::move(call), Sender{request.from_main_view, request.view_address});
}

}  // namespace quen::shell
