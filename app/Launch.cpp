#include "Launch.h"

#include <clocale>
#include <cstdio>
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

  gtk::TSingleInstance instance(ApplicationId);
  switch (instance.Start({StringToUtf8(command.Name)})) {
    case gtk::TInstanceRole::Forwarded:
      return 0;
    case gtk::TInstanceRole::Alone:
      // Only a bus that is there but does not serve is worth a word.
      if (instance.AloneReason() != "no session bus")
        std::fprintf(stderr, "velbrook: running on its own: %s\n", instance.AloneReason().c_str());
      break;
    case gtk::TInstanceRole::Primary:
      instance.SetRequestHandler(
          [](const gtk::TInstanceRequest& request) { ActivateLookupWindow(Utf8ToString(request.Name)); });
      break;
  }

  try {
    gtk::InstallGtkBackend(ApplicationId);
    if (onFirstFrame) gtk::SetFirstFrameCallback(std::move(onFirstFrame));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velbrook: %s\n", e.what());
    return 1;
  }
  return RunLookupProgram(command.Name);
}

}  // namespace vcl
