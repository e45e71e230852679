// The program's start-up, once a backend is installed: registers what the lookup window is
// made of, creates it and runs the message loop until it is closed. Returns the exit status.
#pragma once

#include "Types.h"

namespace vcl {

// With a name (trimmed, not empty), the window shows and looks it up at once, as Enter in the
// name box would; an empty name opens the compact window.
int RunLookupProgram(const String& name = String());

// Another launch of the program asked for the running window: brings it back from the task
// bar and raises it; a non-empty name is looked up as Enter in the name box would. Does
// nothing before the window exists.
void ActivateLookupWindow(const String& name);

}  // namespace vcl
