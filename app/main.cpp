// Program entry: the command line, one instance per session, then the lookup window.
#include "app/Launch.h"

int main(int argc, char** argv) { return vcl::LaunchLookupProgram(argc, argv); }
