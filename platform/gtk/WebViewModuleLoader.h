// Loads the web-view module. Loading it maps and relocates the web engine's libraries, which
// takes a few hundred milliseconds: Start does that on a worker thread while the window carries
// on, and Api takes the result (or loads at once when nothing was started).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct VelbrookWebViewApi;
typedef struct _GModule GModule;

namespace vcl::gtk {

class TWebViewModuleLoader {
 public:
  TWebViewModuleLoader() = default;
  TWebViewModuleLoader(const TWebViewModuleLoader&) = delete;
  TWebViewModuleLoader& operator=(const TWebViewModuleLoader&) = delete;
  // Waits for a load in progress; the module itself stays loaded (the GTK types it registered
  // cannot be unregistered).
  ~TWebViewModuleLoader();

  // Starts loading the first of candidates that exists (the last when none does) on a worker
  // thread; onLoaded runs on the main loop once the load ended, loaded or not. Nothing is started
  // when a load was started or done already (onLoaded then runs at the next idle).
  void Start(const std::vector<std::string>& candidates, std::function<void()> onLoaded);
  // True once the module is loaded or its load failed: Api then returns at once.
  bool Ended() const { return FEnded; }
  // The module's table: waits for a load in progress or loads now; throws when the module cannot
  // be loaded or does not match this program.
  const VelbrookWebViewApi& Api(const std::vector<std::string>& candidates);

 private:
  struct TResult {
    std::string Path;
    GModule* Handle = nullptr;
    std::string Error;
  };
  struct TNotice;
  static void Load(TResult& result);
  void Join();

  std::thread FWorker;
  std::shared_ptr<TResult> FResult;  // written by the worker until it is joined
  std::shared_ptr<TNotice> FNotice;  // the pending report to the main loop
  bool FEnded = false;
  const VelbrookWebViewApi* FApi = nullptr;
};

}  // namespace vcl::gtk
