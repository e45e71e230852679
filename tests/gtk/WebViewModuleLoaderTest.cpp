// The web-view module loaded on a worker thread while the main thread goes on using GLib's module
// loader, as the toolkit does (a message box built from its template looks its types up).
#include <gmodule.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/gtk/WebViewModuleLoader.h"
#include "platform/gtk/webview/WebViewModule.h"

using namespace vcl::gtk;

namespace {

TEST(WebViewModuleLoader, LoadsOnAWorkerWhileTheMainThreadLooksSymbolsUp) {
  const std::string path = VELBROOK_TEST_MODULE_OPENING_MODULES;
  // Threads that wait for each other never end: the test fails instead of hanging.
  std::atomic<bool> over{false};
  std::thread watchdog([&over] {
    for (int i = 0; i < 300 && !over; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!over) {
      std::fputs("The module's load and the main thread wait for each other\n", stderr);
      std::_Exit(3);
    }
  });

  TWebViewModuleLoader loader;
  bool reported = false;
  loader.Start({path}, [&reported] { reported = true; });
  GModule* program = g_module_open(nullptr, G_MODULE_BIND_LAZY);
  ASSERT_NE(program, nullptr);
  int lookups = 0;
  while (!reported) {
    gpointer symbol = nullptr;
    EXPECT_TRUE(g_module_symbol(program, "g_module_open", &symbol));
    ++lookups;
    g_main_context_iteration(nullptr, FALSE);
  }
  g_module_close(program);
  over = true;
  watchdog.join();

  EXPECT_GT(lookups, 1);
  EXPECT_TRUE(loader.Ended());
  EXPECT_EQ(loader.Api({path}).Version, VELBROOK_WEBVIEW_API_VERSION);
}

}  // namespace
