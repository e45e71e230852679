// The program's start-up, once a backend is installed: registers what the lookup window is
// made of, creates it and runs the message loop until it is closed. Returns the exit status.
#pragma once

namespace vcl {

int RunLookupProgram();

}  // namespace vcl
