// The real backend: GTK 3 on X11 (XWayland under Wayland sessions), WebKitGTK for web views.
#pragma once

namespace vcl::gtk {

// Initialises GTK (preferring the X11 GDK backend), makes the GTK backend and installs it with
// vcl::SetBackend. Throws vcl::Exception when no display can be opened.
void InstallGtkBackend(int* argc, char*** argv);

}  // namespace vcl::gtk
