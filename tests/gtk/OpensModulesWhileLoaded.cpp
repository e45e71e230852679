// A stand-in for the web-view module for the loader's tests: as some of the web engine's
// libraries do, it opens a module from its constructor, while the system loader loads it, and it
// takes a while to load.
#include <gmodule.h>
#include <unistd.h>

#include "platform/gtk/webview/WebViewModule.h"

namespace {

__attribute__((constructor)) void OpenAModuleWhileLoaded() {
  usleep(200'000);
  if (GModule* program = g_module_open(nullptr, G_MODULE_BIND_LAZY)) g_module_close(program);
}

}  // namespace

extern "C" const VelbrookWebViewApi* velbrook_webview_api(void) {
  static const VelbrookWebViewApi api = [] {
    VelbrookWebViewApi table{};
    table.Version = VELBROOK_WEBVIEW_API_VERSION;
    return table;
  }();
  return &api;
}
