// The real backend: GTK 3 on X11 (XWayland under Wayland sessions), WebKitGTK for web views.
#pragma once

#include <cstdint>
#include <functional>

namespace vcl::gtk {

// Initialises GTK (preferring the X11 GDK backend), makes the GTK backend and installs it with
// vcl::SetBackend. Throws vcl::Exception when no display can be opened.
void InstallGtkBackend(int* argc, char*** argv);

// For start-up benchmarks: called once, with g_get_monotonic_time() (CLOCK_MONOTONIC
// microseconds), after the first frame that shows the class library's surface is drawn.
void SetFirstFrameCallback(std::function<void(int64_t monotonicUs)> callback);

}  // namespace vcl::gtk
