// The desktop's search offering lookups: GNOME Shell's search provider interface
// (org.gnome.Shell.SearchProvider2) and KRunner's D-Bus runner interface (org.kde.krunner1),
// exported on the session bus beside the application's own objects. A query that names
// something offers one result; activating it hands the name to the program.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <utility>

namespace vcl::gtk {

struct TSearchOffer {
  // What activating the result looks up, and the line the desktop shows for it (UTF-8).
  std::string Name;
  std::string Label;
};

class TDesktopSearch {
 public:
  // The offer for a query (the terms joined by single spaces), false for none; called on the
  // main loop.
  using TOfferFunc = std::function<bool(const std::string& query, TSearchOffer& offer)>;
  // A result was activated: look name up (UTF-8); called on the main loop.
  using TActivateFunc = std::function<void(const std::string& name)>;

  // The paths of the two objects under the application's object path.
  static std::string ShellProviderPath(const std::string& applicationPath) {
    return applicationPath + "/SearchProvider";
  }
  static std::string RunnerPath(const std::string& applicationPath) { return applicationPath + "/KRunner"; }

  TDesktopSearch() = default;
  ~TDesktopSearch() { Unexport(); }
  TDesktopSearch(const TDesktopSearch&) = delete;
  TDesktopSearch& operator=(const TDesktopSearch&) = delete;

  void SetHandlers(TOfferFunc offer, TActivateFunc activate, std::string icon) {
    FOffer = std::move(offer);
    FActivate = std::move(activate);
    FIcon = std::move(icon);
  }
  bool HasHandlers() const { return bool(FOffer); }

  // Exports both objects on bus (from any thread: the calls are served on the main loop);
  // false, with why, when the bus refuses.
  bool Export(GDBusConnection* bus, const std::string& applicationPath, std::string& why);
  void Unexport();

 private:
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  void ShellCall(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  void RunnerCall(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  bool Offer(const std::string& query, TSearchOffer& offer) const;

  TOfferFunc FOffer;
  TActivateFunc FActivate;
  std::string FIcon;
  GDBusConnection* FBus = nullptr;
  guint FShellId = 0;
  guint FRunnerId = 0;
};

}  // namespace vcl::gtk
