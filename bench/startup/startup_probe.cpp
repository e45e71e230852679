// The program's own start-up, unchanged, plus lines on stdout for the start-up benchmark
// (CLOCK_MONOTONIC microseconds):
//   first-frame US KB  the window's first frame is drawn, and the process's peak memory then
//   key-press US     a key press reaches the program's main loop (how long typing waits)
// With VELBROOK_PROBE_EXIT=1 in its environment it ends at once after the first frame, so that a
// profiler records the start-up and nothing else.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Launch.h"

namespace {

void ReportEvents(GdkEvent* event, gpointer) {
  if (event->type == GDK_KEY_PRESS) {
    std::printf("key-press %lld\n", static_cast<long long>(g_get_monotonic_time()));
    std::fflush(stdout);
  }
  gtk_main_do_event(event);
}

}  // namespace

int main(int argc, char** argv) {
  return vcl::LaunchLookupProgram(argc, argv, [](int64_t us) {
    // Read here: the engine may begin to load at the next idle.
    long peakKb = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld", &peakKb) == 1) break;
      std::fclose(status);
    }
    std::printf("first-frame %lld %ld\n", static_cast<long long>(us), peakKb);
    std::fflush(stdout);
    const char* exit_now = std::getenv("VELBROOK_PROBE_EXIT");
    if (exit_now && std::strcmp(exit_now, "1") == 0) _exit(0);
    gdk_event_handler_set(&ReportEvents, nullptr, nullptr);
  });
}
