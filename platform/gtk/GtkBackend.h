// The real backend: GTK 3 on X11 (XWayland under Wayland sessions), WebKitGTK for web views.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Types.h"

namespace vcl::gtk {

// Initialises GTK (preferring the X11 GDK backend) without letting it read the program's
// arguments, makes the GTK backend and installs it with vcl::InstallBackend. The windows go by
// applicationId on the desktop: their class (matched by the desktop entry) and their icon,
// the hicolor icon of that name installed beside the executable (<bin>/../share, for relocated
// installs) or in the user's or the system's data folders. Throws vcl::Exception when no
// display can be opened.
void InstallGtkBackend(const char* applicationId);

// The same for test programs that hand GTK their arguments and have no icon or class of their own.
void InstallGtkBackend(int* argc, char*** argv);

// Starts loading the web engine on a worker thread, for a lookup likely soon (a query of the
// desktop's search). Only once InstallGtkBackend has opened the display: the toolkit's start-up
// and the engine's load each wait on the system loader's lock, so an earlier start gains nothing.
void PreloadWebView();

// The text the user selected last on the desktop (the primary selection), or the clipboard's
// when no text is selected; empty when neither holds any. Needs the display (InstallGtkBackend).
String SelectedText();

// For start-up benchmarks: called once, with g_get_monotonic_time() (CLOCK_MONOTONIC
// microseconds), after the first frame that shows the class library's surface is drawn.
void SetFirstFrameCallback(std::function<void(int64_t monotonicUs)> callback);

}  // namespace vcl::gtk
