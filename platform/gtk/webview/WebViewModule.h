// The C interface between the GTK backend and the web-view module (velbrook_webview.so). The
// backend loads the module when a web view is first really wanted and resolves one entry point,
// VELBROOK_WEBVIEW_ENTRY, which returns this table. Strings are UTF-8.
#pragma once

#include <gtk/gtk.h>

extern "C" {

#define VELBROOK_WEBVIEW_ENTRY "velbrook_webview_api"
#define VELBROOK_WEBVIEW_API_VERSION 1

typedef struct VelbrookWebView VelbrookWebView;

typedef struct VelbrookWebViewApi {
  int Version;
  // Makes a web view (hidden, empty bounds) as an overlay child of overlay.
  VelbrookWebView* (*Create)(GtkOverlay* overlay);
  // Starts loading address; returns at once.
  void (*Navigate)(VelbrookWebView* view, const char* address);
  // Client pixels of the overlay.
  void (*SetBounds)(VelbrookWebView* view, int x, int y, int width, int height);
  void (*SetVisible)(VelbrookWebView* view, int visible);
  // Disconnects everything and destroys the view.
  void (*Destroy)(VelbrookWebView* view);
  // Gives the keyboard focus to the view.
  void (*Focus)(VelbrookWebView* view);
} VelbrookWebViewApi;

typedef const VelbrookWebViewApi* (*VelbrookWebViewEntry)(void);

const VelbrookWebViewApi* velbrook_webview_api(void);
}
