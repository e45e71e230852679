// The program's start-up, once a backend is installed: registers what the lookup window is
// made of, creates it and runs the message loop until it is closed. Returns the exit status.
#pragma once

#include "platform/Types.h"

namespace vcl {

// With a name (trimmed, not empty), the window shows and looks it up at once, as Enter in the
// name box would; an empty name opens the compact window. A notice (why a name given from
// outside is not looked up) is shown in the window's message box instead.
// In the background (started by the session bus for the desktop's search), the window shows
// only once a request comes, and the program ends when it has not been asked for a minute.
int RunLookupProgram(const String& name = String(), const String& notice = String(), bool background = false);

// What a text given from outside looks up: trimmed as the name box trims (empty: nothing).
String NameToLookUp(const String& text);

// The desktop's search asked the program something (keeps a background program running).
void NoteDesktopSearch();

// Another launch of the program asked for the running window: brings it back from the task
// bar and raises it; a non-empty name is looked up as Enter in the name box would. Does
// nothing before the window exists.
// A notice is shown instead of looking anything up.
void ActivateLookupWindow(const String& name, const String& notice = String());

}  // namespace vcl
