#include "Launch.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "GtkBackend.h"
#include "Program.h"
#include "SingleInstance.h"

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

  // The session bus is asked while the display opens: a later launch hands its request over
  // and ends without a window, the first one registers without waiting for the bus first.
  gtk::TSingleInstance instance(ApplicationId);
  const char* startupId = std::getenv("DESKTOP_STARTUP_ID");
  instance.Begin({StringToUtf8(command.Name), startupId ? startupId : ""});
  std::string displayError;
  try {
    gtk::InstallGtkBackend(ApplicationId);
  } catch (const std::exception& e) {
    displayError = e.what();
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
      instance.SetRequestHandler(
          [](const gtk::TInstanceRequest& request) { ActivateLookupWindow(Utf8ToString(request.Name)); });
      break;
  }
  if (!displayError.empty()) {
    std::fprintf(stderr, "velbrook: %s\n", displayError.c_str());
    return 1;
  }
  if (onFirstFrame) gtk::SetFirstFrameCallback(std::move(onFirstFrame));
  return RunLookupProgram(command.Name);
}

}  // namespace vcl
