// Program entry: starts the class library on the desktop and runs the lookup window.
#include <cstdio>

#include "GtkBackend.h"
#include "Program.h"

int main(int argc, char** argv) {
  try {
    vcl::gtk::InstallGtkBackend(&argc, &argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velbrook: %s\n", e.what());
    return 1;
  }
  return vcl::RunLookupProgram();
}
