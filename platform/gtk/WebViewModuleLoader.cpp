#include "platform/gtk/WebViewModuleLoader.h"

#include <gmodule.h>
#include <unistd.h>

#include <algorithm>

#include "platform/Classes.h"
#include "platform/gtk/webview/WebViewModule.h"

namespace vcl::gtk {

// What the worker reports to the main loop; the loader lets go of it when it goes first.
struct TWebViewModuleLoader::TNotice {
  TWebViewModuleLoader* Loader = nullptr;
  std::vector<std::function<void()>> OnLoaded;
};

namespace {

std::string FirstExisting(const std::vector<std::string>& candidates) {
  // The first module that exists is the one to load; its failure is the one to report.
  const auto found = std::find_if(candidates.begin(), candidates.end(),
                                  [](const std::string& p) { return access(p.c_str(), F_OK) == 0; });
  if (found != candidates.end()) return *found;
  return candidates.empty() ? std::string() : candidates.back();
}

}  // namespace

TWebViewModuleLoader::~TWebViewModuleLoader() {
  Join();
  if (FNotice) FNotice->Loader = nullptr;
}

void TWebViewModuleLoader::Load(TResult& result) {
  // Through GLib's module loader, whose lock the loading thread then holds before the system
  // loader's, as every other thread takes them: the engine's libraries open modules from their
  // constructors, while the system loader's lock is held, and the toolkit, on the main thread,
  // looks symbols up holding GLib's lock (a message box's template). Taken the other way round
  // here, the two threads waited for each other for ever.
  // Lazily bound, as the engine's libraries are when linked into a program: binding every
  // function of the seventy of them that are not bound at once costs about a tenth of the load.
  result.Handle = g_module_open(result.Path.c_str(), GModuleFlags(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
  if (!result.Handle) {
    const char* why = g_module_error();
    result.Error = why ? why : result.Path;
  }
}

void TWebViewModuleLoader::Join() {
  if (FWorker.joinable()) FWorker.join();
  if (FResult) FEnded = true;
}

void TWebViewModuleLoader::Start(const std::vector<std::string>& candidates, std::function<void()> onLoaded) {
  if (FNotice) {
    if (onLoaded) FNotice->OnLoaded.push_back(std::move(onLoaded));
    return;
  }
  FNotice = std::make_shared<TNotice>();
  FNotice->Loader = this;
  if (onLoaded) FNotice->OnLoaded.push_back(std::move(onLoaded));
  // The report is posted from the worker thread, so it is not a TGtkSource (which belongs to an
  // object of the main loop and may be removed by it): it holds the notice, which the loader
  // lets go of when it goes first, and frees it in its destroy-notify.
  auto* pending = new std::shared_ptr<TNotice>(FNotice);
  auto report = +[](gpointer data) -> gboolean {
    auto& notice = *static_cast<std::shared_ptr<TNotice>*>(data);
    if (TWebViewModuleLoader* loader = notice->Loader) {
      loader->Join();
      std::vector<std::function<void()>> calls;
      calls.swap(notice->OnLoaded);
      for (auto& call : calls) call();
    }
    return G_SOURCE_REMOVE;
  };
  auto release = +[](gpointer data) { delete static_cast<std::shared_ptr<TNotice>*>(data); };
  if (FResult) {
    // Loaded (or failed) already: report at the next idle.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, report, pending, release);
    return;
  }
  FResult = std::make_shared<TResult>();
  FResult->Path = FirstExisting(candidates);
  FWorker = std::thread([result = FResult, report, release, pending] {
    Load(*result);
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, report, pending, release);
  });
}

const VelbrookWebViewApi& TWebViewModuleLoader::Api(const std::vector<std::string>& candidates) {
  if (FApi) return *FApi;
  if (!FResult) {
    FResult = std::make_shared<TResult>();
    FResult->Path = FirstExisting(candidates);
    Load(*FResult);
  }
  Join();
  if (!FResult->Handle) throw Exception(u"Cannot load the web view: " + Utf8ToString(FResult->Error));
  gpointer symbol = nullptr;
  auto entry = g_module_symbol(FResult->Handle, VELBROOK_WEBVIEW_ENTRY, &symbol)
                   ? reinterpret_cast<VelbrookWebViewEntry>(symbol)
                   : nullptr;
  const VelbrookWebViewApi* api = entry ? entry() : nullptr;
  if (!api || api->Version != VELBROOK_WEBVIEW_API_VERSION)
    throw Exception(u"Cannot load the web view: " + Utf8ToString(FResult->Path) + u" does not match this program");
  FApi = api;
  return *FApi;
}

}  // namespace vcl::gtk
