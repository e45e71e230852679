// Opening an address in the desktop's default handler, shared by the backend and the web-view
// module. Only http, https and mailto addresses are handed on, through GIO: never a shell.
#pragma once

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <cstring>

#include "platform/Scope.h"
#include "platform/gtk/EngineEnvironment.h"

namespace vcl::gtk {

inline bool IsOpenableAddress(const char* address) {
  if (!address) return false;
  for (const char* p = address; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
  gchar* scheme = g_uri_parse_scheme(address);
  if (!scheme) return false;
  const bool ok = g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0 ||
                  g_ascii_strcasecmp(scheme, "mailto") == 0;
  g_free(scheme);
  return ok && address[strlen(address) - 1] != ':';
}

// Hands address to the default handler; false when refused or when no handler could start.
inline bool OpenInDefaultHandler(const char* address) {
  if (!IsOpenableAddress(address)) return false;
  GdkDisplay* display = gdk_display_get_default();
  TGObjectRef<GAppLaunchContext> context(display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display))
                                                 : g_app_launch_context_new());
  HandOnUserEnvironment(context.get());
  GError* error = nullptr;
  const gboolean ok = g_app_info_launch_default_for_uri(address, context.get(), &error);
  if (error) {
    g_warning("Cannot open %s: %s", address, error->message);
    g_error_free(error);
  }
  return ok;
}

}  // namespace vcl::gtk
