// The program from its command line to its exit: reads the options (no display needed), hands
// the request to an instance already running in the session or becomes the one that takes
// later launches' requests, opens the display and runs the lookup window. Shared by the
// program and its start-up probe.
#pragma once

#include <cstdint>
#include <functional>

namespace vcl {

// onFirstFrame, when given, is called once with g_get_monotonic_time() after the window's
// first frame is drawn. Returns the process's exit status.
int LaunchLookupProgram(int argc, char** argv, std::function<void(int64_t monotonicUs)> onFirstFrame = {});

}  // namespace vcl
