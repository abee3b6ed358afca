// A stand-in for the desktop's settings portal on the session bus, for the
// end-to-end tests. It owns org.freedesktop.portal.Desktop and answers
// org.freedesktop.portal.Settings for org.freedesktop.appearance
// color-scheme. Each line on standard input ("dark", "light" or "none") sets
// the value and emits SettingChanged. It prints "ready" once it owns the
// name, and "set <value>" after each change.
#include <gio/gio.h>
#include <glib-unix.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// GDBus checks each incoming call against this text before on_call runs, so unknown methods and
// wrong argument types are turned away there. The format strings in the handlers must keep
// matching the types declared here.
constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='ReadAll'><arg type='as' name='namespaces' direction='in'/>"
    "<arg type='a{sa{sv}}' name='value' direction='out'/></method>"
    "<method name='Read'><arg type='s' name='namespace' direction='in'/><arg type='s' name='key' direction='in'/>"
    "<arg type='v' name='value' direction='out'/></method>"
    "<method name='ReadOne'><arg type='s' name='namespace' direction='in'/><arg type='s' name='key' direction='in'/>"
    "<arg type='v' name='value' direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s' name='namespace'/><arg type='s' name='key'/>"
    "<arg type='v' name='value'/></signal>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

// Plain globals are enough: every callback runs on the main loop's thread, so no two of them touch
// these at once.
guint32 scheme = 0;  // 0 none, 1 dark, 2 light
GDBusConnection* bus = nullptr;
GMainLoop* loop = nullptr;

// Each path answers the invocation exactly once, since answering also gives up the reference to
// it. After ReadAll is handled, only Read and ReadOne remain, and both take two strings.
void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
  // The requested namespaces are not looked at; the one setting is returned whatever the caller
  // asked for.
  if (std::strcmp(method, "ReadAll") == 0) {
    GVariantBuilder inner;
    g_variant_builder_init(&inner, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&inner, "{sv}", "color-scheme", g_variant_new_uint32(scheme));
    GVariantBuilder outer;
    g_variant_builder_init(&outer, G_VARIANT_TYPE("a{sa{sv}}"));
    // Passing the address of a builder ends it and takes its content, so neither inner nor outer
    // is cleared or used afterwards.
    g_variant_builder_add(&outer, "{sa{sv}}", "org.freedesktop.appearance", &inner);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sa{sv}})", &outer));
    return;
  }
  const gchar* space = nullptr;
  const gchar* key = nullptr;
  // The "&s" form borrows the strings from parameters, so they are not freed here.
  g_variant_get(parameters, "(&s&s)", &space, &key);
  if (std::strcmp(space, "org.freedesktop.appearance") != 0 || std::strcmp(key, "color-scheme") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  // With scheme 1, ReadOne answers a variant holding uint32 1, while Read answers a variant
  // holding a variant holding uint32 1.
  GVariant* value = g_variant_new_uint32(scheme);
  // Read answers the value boxed once more, as old portals do.
  if (std::strcmp(method, "Read") == 0) value = g_variant_new_variant(value);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                          gpointer) {
  return g_variant_new_uint32(2);
}

// One read counts as one command, judged by its first letters, so the sender should wait for the
// "set" line before writing again. Unrecognised text sets 0, just as "none" does.
gboolean on_input(gint fd, GIOCondition, gpointer) {
  char line[64];
  const ssize_t got = read(fd, line, sizeof line - 1);
  // Zero means standard input was closed, which is how the parent process ends this one.
  if (got <= 0) {
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
  }
  line[got] = '\0';
  if (std::strncmp(line, "dark", 4) == 0) scheme = 1;
  else if (std::strncmp(line, "light", 5) == 0) scheme = 2;
  else scheme = 0;
  // The value is stored before the signal goes out, so a client that reads it back on the signal
  // gets the new one. The null destination broadcasts to all subscribers.
  g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                "SettingChanged",
                                g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                              g_variant_new_uint32(scheme)),
                                nullptr);
  // Flushing first means that "set" is printed only after the signal has been written to the bus.
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  std::printf("set %u\n", scheme);
  std::fflush(stdout);
  return G_SOURCE_CONTINUE;
}

void on_name_acquired(GDBusConnection*, const gchar*, gpointer) {
  std::printf("ready\n");
  // Standard output is usually block-buffered on a pipe, so without the flush a waiting parent
  // would not see the line.
  std::fflush(stdout);
}

void on_name_lost(GDBusConnection*, const gchar*, gpointer) {
  std::fprintf(stderr, "fake_settings_portal: the portal name is taken or there is no session bus\n");
  g_main_loop_quit(loop);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "dark") == 0) scheme = 1;
  if (argc > 1 && std::strcmp(argv[1], "light") == 0) scheme = 2;
  loop = g_main_loop_new(nullptr, FALSE);
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    std::fprintf(stderr, "fake_settings_portal: no session bus\n");
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable{on_call, on_get_property, nullptr, {}};
  // The object is registered before the name is requested, so a client that sees the name appear
  // finds the interface already answering.
  g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
  g_bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE, on_name_acquired,
                               on_name_lost, nullptr, nullptr);
  // G_IO_HUP wakes the callback when the writing end closes, even with no data left.
  g_unix_fd_add(0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, nullptr);
  g_main_loop_run(loop);
  return 0;
}
