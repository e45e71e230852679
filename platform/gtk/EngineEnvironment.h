// The environment the program sets for its own web engine, and keeps from the programs it starts
// (the desktop's default browser, which may be built on the same engine). Shared by the backend
// and the web-view module.
#pragma once

#include <gio/gio.h>

#include <cstdlib>

namespace vcl::gtk {

// The engine's switch that keeps pages from being composited on the GPU, for the whole process
// and the engine's own processes.
inline constexpr char kEngineCompositingSwitch[] = "WEBKIT_DISABLE_COMPOSITING_MODE";
// Present when the switch above was set by the program, not by the user.
inline constexpr char kEngineSwitchSetHere[] = "VELBROOK_ENGINE_SWITCH_SET";

// The views never composite pages on the GPU (hardware acceleration is off in their settings),
// but the engine learns that only view by view: it sets GL up as it makes its web context, before
// it starts any process. Told for the whole process by its switch, it sets GL up as the first
// page's processes start, while they start: a page given on the command line shows 40 to 60 ms
// sooner, drawn exactly as before. A switch the user set is left as it is. Call first thing at
// start-up, before any thread runs (it sets environment variables).
inline void SetUpWebEngineEnvironment() {
  if (std::getenv(kEngineCompositingSwitch)) return;
  setenv(kEngineCompositingSwitch, "1", 1);
  setenv(kEngineSwitchSetHere, "1", 1);
}

// A program started through context gets the user's environment, without what
// SetUpWebEngineEnvironment added.
inline void HandOnUserEnvironment(GAppLaunchContext* context) {
  if (!context || !g_getenv(kEngineSwitchSetHere)) return;
  g_app_launch_context_unsetenv(context, kEngineCompositingSwitch);
  g_app_launch_context_unsetenv(context, kEngineSwitchSetHere);
}

}  // namespace vcl::gtk
