// The window runtime on GTK 3 and WebKitGTK 4.1.
#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "platform/window/gtk_hooks.h"
#include "platform/window/window_runtime.h"

namespace quen::window {
namespace {

class GtkWindowRuntime;

GtkHooks* installed_hooks = nullptr;  // the test build's; none in the program

// One answer on its way to the main thread. It owns a reference to the reply and one to the
// context, both taken in on_message and dropped in free_reply.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  base::SecureBytes envelope;
};

gboolean deliver_reply(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  // The string constructor below takes no length and reads up to a zero byte, so one has to be
  // added before the data is handed over.
  pending->envelope.push_back('\0');
  JSCValue* value =
      jsc_value_new_string(pending->context, reinterpret_cast<const char*>(pending->envelope.data()));
  webkit_script_message_reply_return_value(pending->reply, value);
  g_object_unref(value);
  // The answer is delivered once; GLib then calls free_reply on the same data.
  return G_SOURCE_REMOVE;
}

// Registered as the destroy function of the delivery, so the references are dropped even if the
// delivery is discarded before it runs.
void free_reply(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  delete pending;
}

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

// GLib calls this when the source goes away, whether or not the task has run.
void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// The icon drawn by GdkPixbuf at each size a desktop asks for.
GList* icon_list(const std::vector<std::uint8_t>& svg) {
  GList* icons = nullptr;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // The size is set before any data is written, so the drawing is rendered at that size and not
    // scaled afterwards.
    gdk_pixbuf_loader_set_size(loader, size, size);
    const bool written = gdk_pixbuf_loader_write(loader, svg.data(), svg.size(), nullptr);
    // The loader has to be closed before its last reference goes, so this runs even when the write
    // failed.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    if (written && closed) {
      // The pixbuf belongs to the loader, so the list takes a reference of its own to keep it past
      // the unref below. A size that fails to load is left out, and the list may end up null.
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) icons = g_list_append(icons, g_object_ref(pixbuf));
    }
    g_object_unref(loader);
  }
  return icons;
}

// The desktop's colour scheme, from the settings portal, mirrored into
// GTK's dark-theme preference; WebKit follows that live for
// prefers-color-scheme. 1 means "prefer dark"; 0 (none) and 2 (light) do not.
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

void apply_color_scheme(GVariant* value) {
  // The extra reference lets the loop release each layer in the same way while the caller keeps
  // its own.
  GVariant* inner = g_variant_ref(value);
  // Read wraps the setting in one more variant than ReadOne does. Peeling until no variant is left
  // handles both: a variant holding a variant holding 1 ends as the plain number 1, which means
  // dark.
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* unwrapped = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = unwrapped;
  }
  // A value of another type leaves the preference as it was.
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
    const gboolean dark = g_variant_get_uint32(inner) == 1;
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
  }
  g_variant_unref(inner);
}

// Handles the answers to both ReadOne and Read. A non-null try_read means that ReadOne was asked
// and Read may still be tried; the second call passes null, so a failure there ends the attempts.
void on_color_scheme_read(GObject* source, GAsyncResult* result, gpointer try_read) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr) {
    g_error_free(error);
    // Portals older than ReadOne only have Read.
    if (try_read != nullptr) {
      g_dbus_connection_call(G_DBUS_CONNECTION(source), kPortal, kPortalPath, kSettings, "Read",
                             g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                             G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_color_scheme_read, nullptr);
    }
    return;
  }
  GVariant* value = nullptr;
  // The calls named "(v)" as their reply type, so GLib has already turned any other shape into an
  // error. The unpacked value is a new reference and is dropped separately from the reply.
  g_variant_get(reply, "(v)", &value);
  apply_color_scheme(value);
  g_variant_unref(value);
  g_variant_unref(reply);
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer) {
  // g_variant_get needs a format that matches the data, so the shape of the signal is checked
  // first.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The "&s" parts point into parameters and are not freed; the "v" part is a new reference and
  // is.
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  if (g_strcmp0(space, kAppearance) == 0 && g_strcmp0(key, kColorScheme) == 0) apply_color_scheme(value);
  g_variant_unref(value);
}

void on_session_bus(GObject*, GAsyncResult* result, gpointer) {
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (bus == nullptr) return;  // no session bus: the toolkit's own theme holds
  // The subscription is set up before the current value is asked for, so a change in between is
  // not missed.
  g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPortalPath, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
  g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, "ReadOne",
                         g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_color_scheme_read, GINT_TO_POINTER(1));
  // The connection stays for the life of the process: it carries the
  // subscription.
}

// GLib runs this from the main loop and not inside the signal handler itself, so GTK calls are
// allowed here. Keeping the source installed means a later signal is handled as well.
gboolean quit_on_signal(gpointer) {
  if (gtk_main_level() > 0) gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

// Owns the one main window and passes WebKit's callbacks on to the handler. The callbacks get this
// object as their user data, and the handler is kept by address, so both must live as long as
// WebKit can still call back. Methods that need the view or window check for null, because
// on_destroy clears both pointers.
class GtkWindowRuntime final : public WindowRuntime {
 public:
  GtkWindowRuntime() {
    g_unix_signal_add(SIGTERM, quit_on_signal, nullptr);
    g_unix_signal_add(SIGHUP, quit_on_signal, nullptr);
    g_unix_signal_add(SIGINT, quit_on_signal, nullptr);
  }

  std::vector<std::string> language_names() override {
    std::vector<std::string> names;
    // GLib's list ends with a null pointer and runs from the most to the least preferred name.
    for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
    return names;
  }

  // Builds the context, then the content manager, the view and the window, and starts the load
  // last. An empty result means success; a returned string is the error text.
  std::optional<std::string> open_main_window(const WindowSpec& spec, const std::string& page_scheme,
                                              const std::string& ipc_scheme, std::size_t max_ipc_body,
                                              WindowHandler& handler) override {
    handler_ = &handler;
    page_scheme_ = page_scheme;
    ipc_scheme_ = ipc_scheme;
    max_ipc_body_ = max_ipc_body;
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_session_bus, nullptr);
    // An ephemeral context keeps its website data in memory and writes none of it to disk.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    // The sandbox setting must be in place before the context starts its first web process.
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    // The array borrows the characters of the strings in spec and has to end with a null pointer.
    std::vector<const gchar*> languages;
    for (const std::string& tag : spec.preferred_languages) languages.push_back(tag.c_str());
    languages.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, languages.data());
    if (installed_hooks != nullptr) installed_hooks->context_made(context);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme_.c_str());
    // The page and IPC schemes are different origins, so a fetch from one to the other needs both
    // to take part in CORS.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme_.c_str());
    webkit_web_context_register_uri_scheme(context, page_scheme_.c_str(), on_page_request, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, ipc_scheme_.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, ipc_scheme_.c_str());
    webkit_web_context_register_uri_scheme(context, ipc_scheme_.c_str(), on_ipc_request, this, nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "quenmarrow", nullptr);
    // The detail after "::" must equal the handler name registered above, or on_message is not
    // called.
    g_signal_connect(content, "script-message-with-reply-received::quenmarrow", G_CALLBACK(on_message), this);
    if (installed_hooks != nullptr) installed_hooks->content_made(content);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    // Without it a script's window.open is dropped silently and never
    // reaches the new-window refusal.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);

    // The context, the content manager and the automation flag can be given only while the view is
    // being constructed, hence g_object_new with properties.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                         "settings", settings, "is-controlled-by-automation",
                                         installed_hooks != nullptr && installed_hooks->controlled_by_automation(),
                                         nullptr));
    // The view holds its own references to these three, so the local ones are dropped.
    g_object_unref(settings);
    g_object_unref(content);
    g_object_unref(context);
    if (view_ == nullptr) return std::string("the web view could not be made");
    // These handlers are connected before the load below, so the first navigation is already put
    // to on_decide_policy.
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
    if (!spec.icon_svg.empty()) {
      GList* icons = icon_list(spec.icon_svg);
      if (icons != nullptr) gtk_window_set_icon_list(GTK_WINDOW(window_), icons);
      // The window has taken its own references to the icons. A null list is accepted here too.
      g_list_free_full(icons, g_object_unref);
    }
    gtk_window_set_default_size(GTK_WINDOW(window_), spec.width, spec.height);
    GdkGeometry geometry{};
    geometry.min_width = spec.min_width;
    geometry.min_height = spec.min_height;
    // The flag makes GTK read only the minimum size; the zeros in the rest of the structure are
    // ignored.
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    // The window takes over the new view's floating reference, so the view lives as long as the
    // window holds it and view_ is only a borrowed pointer.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    if (installed_hooks != nullptr) installed_hooks->view_made(view_, window_);
    webkit_web_view_load_uri(view_, spec.start_address.c_str());
    gtk_widget_show_all(window_);
    return std::nullopt;
  }

  // May be called from any thread. The task is queued even when the caller is on the main thread,
  // so it does not run inside this call.
  bool run_on_main_thread(std::function<void()> task) override {
    auto* held = new std::function<void()>(std::move(task));
    // Default priority replaces the lower one idle sources normally have, so a busy loop does not
    // put the task off behind redrawing.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, held, free_task);
    return true;
  }

  void run_loop() override { gtk_main(); }
  void quit() override {
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  void close_window() override {
    // The web process is ended first, because destroying the window clears view_ through
    // on_destroy.
    if (view_ != nullptr) webkit_web_view_terminate_web_process(view_);
    if (window_ != nullptr) gtk_widget_destroy(window_);
    // Lets work that is already queued run without waiting for more. It stops at the first pass
    // that finds nothing to do, and after 1000 passes at the latest, so a source that is always
    // ready cannot hold up the exit.
    for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  }

  void evaluate_script(const std::string& script) override {
    if (view_ == nullptr) return;
    // The length is passed explicitly. With no callback given, neither the script's result nor an
    // error in it is reported.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  void launch_default_handler(const std::string& address) override {
    // The launch goes on in the background, and with no callback its failure is not reported.
    g_app_info_launch_default_for_uri_async(address.c_str(), nullptr, nullptr, nullptr, nullptr);
  }

  std::optional<std::string> pick_folder() override {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        nullptr, window_ != nullptr ? GTK_WINDOW(window_) : nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr,
        nullptr);
    std::optional<std::string> chosen;
    // The dialog runs a loop of its own until it is answered, so other callbacks, the window's
    // destruction among them, can run before this returns. Any response but accept gives no
    // folder.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
      if (char* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
        chosen = folder;
        g_free(folder);
      }
    }
    g_object_unref(chooser);
    return chosen;
  }

  std::optional<std::string> documents_folder() override {
    // GLib owns this string, so it is copied and not freed. It is null when the desktop has no
    // documents folder set.
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    if (folder == nullptr || *folder == '\0') return std::nullopt;
    return std::string(folder);
  }

  std::optional<std::string> home_folder() override {
    const char* folder = g_get_home_dir();
    if (folder == nullptr || *folder == '\0') return std::nullopt;
    return std::string(folder);
  }

 private:
  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkWindowRuntime*>(data);
    // However the window goes, its web process is told to end now rather
    // than when it notices the program is gone.
    if (self->view_ != nullptr) webkit_web_view_terminate_web_process(self->view_);
    // Both pointers are cleared before the loop is told to quit, so code that runs afterwards sees
    // that the window is gone.
    self->window_ = nullptr;
    self->view_ = nullptr;
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  // Puts navigations and new windows to the handler. Returning FALSE leaves other decisions, such
  // as those on responses, to WebKit; TRUE says that the decision has been made here.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* self = static_cast<GtkWindowRuntime*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string address = uri != nullptr ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // The handler is told about the address but has no say: a new window is refused whatever it
      // does.
      self->handler_->deny_new_window(address);
      webkit_policy_decision_ignore(decision);
    } else if (self->handler_->allow_navigation(address)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  // A script's window.open arrives only here; no view is ever made.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<GtkWindowRuntime*>(data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    self->handler_->deny_new_window(uri != nullptr ? uri : "");
    // A null view tells WebKit that no window was opened.
    return nullptr;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // Committed is the stage at which the new page's content starts to arrive; the other load
    // stages are passed over.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkWindowRuntime*>(data)->handler_->load_committed();
  }

  // The refusals of both schemes end here with the same error, so the page cannot tell one reason
  // from another. WebKit copies the error, which is why it is freed at once.
  static void finish_not_found(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }

  // Answers a request for a page resource. The handler is asked only after the view, the method,
  // the host and the port have passed, and it may still answer that there is no such page.
  static void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkWindowRuntime*>(data);
    if (webkit_uri_scheme_request_get_web_view(request) != self->view_) return finish_not_found(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // A missing method is let through like GET.
    if (method != nullptr && std::strcmp(method, "GET") != 0) return finish_not_found(request);
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
    // A port of -1 means that the address names none, so a host of localhost passes while
    // localhost:80 does not. The comparison ignores case.
    const bool local = uri != nullptr && g_uri_get_host(uri) != nullptr &&
                       g_ascii_strcasecmp(g_uri_get_host(uri), "localhost") == 0 && g_uri_get_port(uri) == -1;
    if (uri != nullptr) g_uri_unref(uri);
    if (!local) return finish_not_found(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::optional<PageReply> reply = self->handler_->page_request(path != nullptr ? path : "/");
    if (!reply) return finish_not_found(request);
    // g_bytes_new copies the data, so the stream does not depend on reply, which ends with this
    // function.
    GBytes* bytes = g_bytes_new(reply->bytes.data(), reply->bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(reply->bytes.size()));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, reply->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (reply->content_security_policy) {
      soup_message_headers_append(headers, "Content-Security-Policy", reply->content_security_policy->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  static bool is_local(WebKitURISchemeRequest* request) {
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
    const bool local = uri != nullptr && g_uri_get_host(uri) != nullptr &&
                       g_ascii_strcasecmp(g_uri_get_host(uri), "localhost") == 0 && g_uri_get_port(uri) == -1;
    if (uri != nullptr) g_uri_unref(uri);
    return local;
  }

  // Reads the body in pieces and returns at most limit bytes.
  static base::SecureBytes read_body(WebKitURISchemeRequest* request, std::size_t limit) {
    base::SecureBytes body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) return body;  // no body: empty
    std::uint8_t chunk[65536];
    while (body.size() < limit) {
      // Each read asks for no more than is left under the limit: with a limit of 100000 the first
      // asks for 65536 bytes and, if that is filled, the second for 34464.
      const gsize want = std::min<gsize>(sizeof chunk, limit - body.size());
      const gssize got = g_input_stream_read(stream, chunk, want, nullptr, nullptr);
      // Zero is the end of the body and a negative count an error; either one ends the loop with
      // the bytes read so far.
      if (got <= 0) break;
      body.insert(body.end(), chunk, chunk + got);
    }
    std::fill(std::begin(chunk), std::end(chunk), 0);
    g_object_unref(stream);
    return body;
  }

  // One IPC answer on its way to the main thread, with the reference to the request that
  // on_ipc_request took.
  struct PendingIpc {
    WebKitURISchemeRequest* request;
    IpcAnswer answer;
  };

  static gboolean deliver_ipc(gpointer data) {
    auto* pending = static_cast<PendingIpc*>(data);
    IpcAnswer& answer = pending->answer;
    // The bytes are copied into the response's own buffer, which GLib frees
    // without wiping; the secure copy here is wiped when it is dropped.
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The page reads the form of a resolved answer from this header; WebKit
    // does not add it from the content type once headers are given.
    soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
    // Appending keeps repeated names as separate headers, where replacing would leave only the
    // last.
    for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(pending->request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
    return G_SOURCE_REMOVE;
  }

  // Drops the request's reference after delivery, or when the delivery is discarded without
  // running.
  static void free_ipc(gpointer data) {
    auto* pending = static_cast<PendingIpc*>(data);
    g_object_unref(pending->request);
    delete pending;
  }

  // Turns a request on the IPC scheme into a call for the handler. Only a wrong host or port is
  // refused here; a wrong view or method is recorded in from_main_view for the handler to judge.
  static void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkWindowRuntime*>(data);
    if (!is_local(request)) return finish_not_found(request);
    IpcRequest call;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    call.from_main_view = webkit_uri_scheme_request_get_web_view(request) == self->view_ && method != nullptr &&
                          std::strcmp(method, "POST") == 0;
    // This is the address of the page the main view shows, not the address of the request.
    const char* address = self->view_ != nullptr ? webkit_web_view_get_uri(self->view_) : nullptr;
    call.view_address = address != nullptr ? address : "";
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (path != nullptr && *path == '/') ++path;
    // The command is the path without its leading slash and with escapes decoded, so /save%20all
    // gives "save all". A malformed escape decodes to null and sets no command.
    if (char* decoded = g_uri_unescape_string(path != nullptr ? path : "", nullptr)) {
      call.command = decoded;
      g_free(decoded);
    }
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
      SoupMessageHeadersIter iter;
      soup_message_headers_iter_init(&iter, headers);
      const char* name = nullptr;
      const char* value = nullptr;
      while (soup_message_headers_iter_next(&iter, &name, &value)) call.headers.emplace_back(name, value);
    }
    call.body = read_body(request, self->max_ipc_body_);
    // The answer may come after this callback has returned, so the request needs a reference that
    // lasts until then.
    g_object_ref(request);
    // The callback may run on any thread, since delivery moves to the main one. It must be called
    // exactly once: each call drops the single reference taken above, and without a call the
    // request stays open.
    self->handler_->ipc_request(std::move(call), [request](IpcAnswer answer) {
      auto* pending = new PendingIpc{request, std::move(answer)};
      g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver_ipc, pending, free_ipc);
    });
  }

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto* self = static_cast<GtkWindowRuntime*>(data);
    std::string text;
    // A message that is not a string still reaches the handler, as empty text, so the page's call
    // can be answered.
    if (jsc_value_is_string(value)) {
      char* raw = jsc_value_to_string(value);
      text = raw != nullptr ? raw : "";
      g_free(raw);
    }
    const char* address = self->view_ != nullptr ? webkit_web_view_get_uri(self->view_) : nullptr;
    // Both references are taken before the handler runs, because it may answer at once or after
    // this function has returned. As with IPC, the callback must be used exactly once.
    webkit_script_message_reply_ref(reply);
    auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    // The reply stays referenced until it is answered on the main thread.
    self->handler_->command_message(text, address != nullptr ? address : "",
                                    [reply, context](base::SecureBytes envelope) {
                                      auto* pending = new PendingReply{reply, context, std::move(envelope)};
                                      g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver_reply, pending,
                                                                 free_reply);
                                    });
    std::fill(text.begin(), text.end(), '\0');
    // TRUE tells WebKit that the reply is taken care of, even if it is sent later.
    return TRUE;
  }

  WindowHandler* handler_ = nullptr;
  std::string page_scheme_;
  std::string ipc_scheme_;
  std::size_t max_ipc_body_ = 0;
  // This pointer and view_ are borrowed from GTK; on_destroy sets both to null, and that is how
  // the other methods know that the window is gone.
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace

// Stores the pointer without taking ownership. open_main_window reads it while it builds the
// window, so hooks installed later miss those calls.
void install_gtk_hooks(GtkHooks* hooks) { installed_hooks = hooks; }

std::unique_ptr<WindowRuntime> WindowRuntime::start() {
  // Unlike gtk_init, this returns false when no display can be opened instead of ending the
  // program, and the caller gets null.
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  return std::make_unique<GtkWindowRuntime>();
}

}  // namespace quen::window
