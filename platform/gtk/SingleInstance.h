// One instance per user session: the first launch owns the application id on the session bus
// (through GApplication) and takes the requests of later launches; a later launch hands its
// request to the first one and ends. Works before the display is opened, so a later launch
// never touches the desktop. Without a session bus, or when the bus or the owner of the name
// does not answer in time, the launch runs on its own.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <thread>

#include "platform/gtk/DesktopSearch.h"

namespace vcl::gtk {

struct TInstanceRequest {
  // UTF-8; empty asks only to show and raise the window.
  std::string Name;
  // UTF-8; when not empty, a short line the window shows instead of looking anything up.
  std::string Notice;
  // Started by the bus for the program's services (the desktop's search): nothing to hand
  // over when an instance runs already.
  bool ServiceOnly = false;
  // The launch's start-up notification id (DESKTOP_STARTUP_ID), if any: the window that
  // answers the launch carries it, so that it is raised as the launch asked and the launch
  // feedback ends.
  std::string StartupId;
};

enum class TInstanceRole {
  Primary,    // this launch owns the name and takes the requests of later ones
  Forwarded,  // another instance took the request: end now
  Alone       // no session bus, or it did not answer: run without taking requests
};

class TSingleInstance {
 public:
  // Limits for the bus connection and for the running instance's answer.
  static constexpr int kConnectTimeoutMs = 2000;
  static constexpr int kForwardTimeoutMs = 5000;

  explicit TSingleInstance(std::string applicationId);
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // Registers the application id, or hands request to the instance that holds it.
  TInstanceRole Start(const TInstanceRequest& request) {
    Begin(request);
    return Finish();
  }
  // The same in two halves: Begin does the bus work on a thread of its own, so that the
  // display can be opened meanwhile; Finish waits for it (within the limits above). Nothing
  // else may use the instance in between.
  void Begin(const TInstanceRequest& request);
  TInstanceRole Finish();

  // Called on the main loop, for the primary, with each later launch's request. Runs while
  // the main loop runs (no request is taken before).
  void SetRequestHandler(std::function<void(const TInstanceRequest&)> handler) { FHandler = std::move(handler); }
  // The desktop's search (see TDesktopSearch), served by the primary beside the application's
  // own objects: an activated result reaches the request handler as a launch with its name.
  // Set before Begin.
  void SetSearchOffer(TDesktopSearch::TOfferFunc offer, std::string icon);

  // Why the launch runs alone although a session bus is configured, for a diagnostic line;
  // empty when it does not run alone or when there is no bus at all.
  const std::string& AloneReason() const { return FAloneReason; }

 private:
  static void OnActivate(GApplication* app, gpointer self);
  static void OnLookup(GSimpleAction* action, GVariant* parameter, gpointer self);
  static void OnNotice(GSimpleAction* action, GVariant* parameter, gpointer self);
  TInstanceRole Register(const TInstanceRequest& request);
  void Deliver(const TInstanceRequest& request);
  bool Forward(GDBusConnection* bus, const TInstanceRequest& request);
  void Drop();

  std::string FApplicationId;
  GApplication* FApp = nullptr;
  gulong FActivateHandler = 0;
  GSimpleAction* FLookupAction = nullptr;
  gulong FLookupHandler = 0;
  GSimpleAction* FNoticeAction = nullptr;
  gulong FNoticeHandler = 0;
  std::function<void(const TInstanceRequest&)> FHandler;
  TDesktopSearch FSearch;
  std::string FAloneReason;
  std::thread FWorker;
  TInstanceRole FRole = TInstanceRole::Alone;
};

}  // namespace vcl::gtk
