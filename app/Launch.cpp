#include "app/Launch.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Program.h"
#include "platform/gtk/EngineEnvironment.h"
#include "platform/gtk/GtkBackend.h"
#include "platform/gtk/SingleInstance.h"
#include "platform/gtk/UserFolders.h"

namespace vcl {

int LaunchLookupProgram(int argc, char** argv, std::function<void(int64_t)> onFirstFrame) {
  std::setlocale(LC_ALL, "");
  const TCommandLine command = ParseCommandLine(std::vector<std::string>(argv, argv + argc));
  switch (command.Action) {
    case TCommandAction::Help:
    case TCommandAction::Version:
      std::fputs(command.Output.c_str(), stdout);
      return command.ExitStatus();
    case TCommandAction::Error:
      std::fputs(command.Output.c_str(), stderr);
      return command.ExitStatus();
    case TCommandAction::Run:
      break;
  }
  // Before anything of GLib or GTK reads the user's folders.
  gtk::StandInForUnusableUserFolders();
  gtk::SetUpWebEngineEnvironment();

  // The session bus is asked while the display opens: a later launch hands its request over
  // and ends without a window, the first one registers without waiting for the bus first. A
  // name from the selection needs the display first.
  gtk::TSingleInstance instance(ApplicationId);
  const char* startupId = std::getenv("DESKTOP_STARTUP_ID");
  gtk::TInstanceRequest request{StringToUtf8(command.Name), {}, command.Service, startupId ? startupId : ""};
  // The desktop's search offers to look up what was typed there, trimmed as the name box trims;
  // the engine starts loading meanwhile, as for the first key typed into the window.
  instance.SetSearchOffer(
      [](const std::string& query, gtk::TSearchOffer& offer) {
        NoteDesktopSearch();
        const String name = NameToLookUp(Utf8ToString(query));
        if (name.empty()) return false;
        offer.Name = StringToUtf8(name);
        offer.Label = StringToUtf8(u"查询 " + name);
        gtk::PreloadWebView();
        return true;
      },
      ApplicationId);
  if (!command.FromSelection) instance.Begin(request);
  std::string displayError;
  try {
    gtk::InstallGtkBackend(ApplicationId);
  } catch (const std::exception& e) {
    displayError = e.what();
  }
  String name = command.Name, notice;
  if (command.FromSelection) {
    if (!displayError.empty()) {
      std::fprintf(stderr, "velbrook: %s\n", displayError.c_str());
      return 1;
    }
    name = NameFromSelection(gtk::SelectedText(), notice);
    request.Name = StringToUtf8(name);
    request.Notice = StringToUtf8(notice);
    instance.Begin(request);
  }
  switch (instance.Finish()) {
    case gtk::TInstanceRole::Forwarded:
      // Also from where no display is: the running window answers.
      return 0;
    case gtk::TInstanceRole::Alone:
      // Only a bus that is there but does not serve is worth a word.
      if (!instance.AloneReason().empty())
        std::fprintf(stderr, "velbrook: running on its own: %s\n", instance.AloneReason().c_str());
      break;
    case gtk::TInstanceRole::Primary:
      instance.SetRequestHandler([](const gtk::TInstanceRequest& request) {
        ActivateLookupWindow(Utf8ToString(request.Name), Utf8ToString(request.Notice));
      });
      break;
  }
  if (!displayError.empty()) {
    std::fprintf(stderr, "velbrook: %s\n", displayError.c_str());
    return 1;
  }
  // A name to look up at once loads the engine as it navigates, on this thread: loading it on
  // the worker thread, from the start or while the window is made, measured no faster (often
  // slower) on a busy two-core machine; the system loader's lock, held through the load, holds
  // up the toolkit's own loading and the threads it starts meanwhile.
  if (onFirstFrame) gtk::SetFirstFrameCallback(std::move(onFirstFrame));
  return RunLookupProgram(name, notice, command.Service);
}

}  // namespace vcl
