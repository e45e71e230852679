// The C interface between the GTK backend and the web-view module (velbrook_webview.so). The
// backend loads the module when a web view is first really wanted and resolves one entry point,
// VELBROOK_WEBVIEW_ENTRY, which returns this table. Strings are UTF-8.
#pragma once

#include <gtk/gtk.h>

extern "C" {

#define VELBROOK_WEBVIEW_ENTRY "velbrook_webview_api"
#define VELBROOK_WEBVIEW_API_VERSION 5

typedef struct VelbrookWebView VelbrookWebView;

// What a view reports to the backend; each callback gets Data first.
typedef struct VelbrookWebViewEvents {
  void* Data;
  // A key pressed while the view has the focus, before the page sees it; nonzero when the
  // program took it (the page then never sees it).
  int (*Key)(void* data, GdkEventKey* event);
  // A pointer button pressed over the view, before the page sees it; nonzero when taken.
  int (*Button)(void* data, GdkEventButton* event);
  // A page load started (1) or ended (0).
  void (*Loading)(void* data, int loading);
  // The view came into sight after being held back (see SetVisible); the focus asked for
  // meanwhile was not given.
  void (*Shown)(void* data);
} VelbrookWebViewEvents;

typedef struct VelbrookWebViewApi {
  int Version;
  // Makes a web view (hidden, empty bounds) as an overlay child of overlay.
  VelbrookWebView* (*Create)(GtkOverlay* overlay);
  // Where the view reports (copied; Data must outlive the view).
  void (*SetEvents)(VelbrookWebView* view, const VelbrookWebViewEvents* events);
  // Readies the engine for a first load of site_address (resolves its host, starts the web
  // process), sending nothing to the site and leaving the view's history empty. Begin and
  // ResolveHost may come first, each at a moment of its own.
  void (*Warm)(VelbrookWebView* view, const char* site_address);
  // Starts loading address as a new page (also when only its fragment differs from the page
  // shown); returns at once.
  void (*Navigate)(VelbrookWebView* view, const char* address);
  void (*Reload)(VelbrookWebView* view, int from_network);
  void (*GoBack)(VelbrookWebView* view);
  void (*GoForward)(VelbrookWebView* view);
  void (*Stop)(VelbrookWebView* view);
  void (*SetZoom)(VelbrookWebView* view, double factor);
  // The progress line's colour, 0xRRGGBB.
  void (*SetProgressColor)(VelbrookWebView* view, unsigned rgb);
  // Gives the keyboard focus to the view if it is in sight (one held back is asked again once
  // it reports Shown).
  void (*Focus)(VelbrookWebView* view);
  // Client pixels of the overlay.
  void (*SetBounds)(VelbrookWebView* view, int x, int y, int width, int height);
  // A view shown while a lookup's page is coming (Navigate) stays out of sight, the overlay's
  // own drawing showing there, until that page commits or its load ends; its progress line
  // shows meanwhile.
  void (*SetVisible)(VelbrookWebView* view, int visible);
  // Disconnects everything and destroys the view.
  void (*Destroy)(VelbrookWebView* view);
  // Sets the engine up ahead of the first view: its web context and types.
  void (*Begin)(void);
  // Has the network process (started if need be) resolve site_address's host; sends nothing to
  // the site.
  void (*ResolveHost)(const char* site_address);
  // Before the engine is set up: the website data is to be kept in memory this run, and why (the
  // user's data or cache folder could not be used at start-up).
  void (*KeepDataInMemory)(const char* why);
} VelbrookWebViewApi;

typedef const VelbrookWebViewApi* (*VelbrookWebViewEntry)(void);

const VelbrookWebViewApi* velbrook_webview_api(void);
}
