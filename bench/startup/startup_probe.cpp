// The program's own start-up, unchanged, plus lines on stdout for the start-up benchmark
// (CLOCK_MONOTONIC microseconds):
//   first-frame US   the window's first frame is drawn
//   key-press US     a key press reaches the program's main loop (how long typing waits)
#include <gtk/gtk.h>

#include <cstdio>

#include "Launch.h"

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
    std::printf("first-frame %lld\n", static_cast<long long>(us));
    std::fflush(stdout);
    gdk_event_handler_set(&ReportEvents, nullptr, nullptr);
  });
}
