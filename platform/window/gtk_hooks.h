#pragma once
// Hooks into the GTK window runtime for the test build only: the program
// `quenmarrow-e2e` installs them to let WebKitWebDriver drive the window and
// to print the page to a file. The real program installs none, so it links
// no automation call and connects no view signal beyond its own.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quen::window {

class GtkHooks {
 public:
  virtual ~GtkHooks() = default;
  // The view is made controlled by automation (a construct-only property).
  virtual bool controlled_by_automation() = 0;
  // The web context, before any view of it exists.
  virtual void context_made(WebKitWebContext* context) = 0;
  // The content manager, before the view is made with it.
  virtual void content_made(WebKitUserContentManager* content) = 0;
  // The main view in its window, before the first load.
  virtual void view_made(WebKitWebView* view, GtkWidget* window) = 0;
};

// Installs the hooks (they must outlive the runtime). Before
// WindowRuntime::open_main_window; main thread only.
void install_gtk_hooks(GtkHooks* hooks);

}  // namespace quen::window
