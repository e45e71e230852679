// The program's command line: `velbrook [OPTION...] [NAME]`, read with GLib's option parser.
// Reading needs no display, so --help, --version and mistakes are answered before the desktop
// is touched.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

namespace vcl {

// The reverse-DNS name the program goes by on the desktop: desktop entry, icon, software-centre
// entry, session-bus name and window class.
inline constexpr const char* ApplicationId = "com.velbrook.Velbrook";

enum class TCommandAction {
  Run,      // start (or hand the name to the running window)
  Help,     // print Output on stdout, status 0
  Version,  // print Output on stdout, status 0
  Error     // print Output (one line) on stderr, status 2
};

struct TCommandLine {
  TCommandAction Action = TCommandAction::Run;
  // The name to look up at once, trimmed as the name box trims; empty for none.
  String Name;
  // --selection: the name is the text selected on the desktop, read once the display is open.
  bool FromSelection = false;
  // --gapplication-service: started by the session bus for the desktop's search; the window
  // stays hidden until a result is activated.
  bool Service = false;
  // What to print for Help, Version and Error (ends with a newline).
  std::string Output;

  int ExitStatus() const { return Action == TCommandAction::Error ? 2 : 0; }
};

// Reads args (args[0] is the program as it was started). Help texts are Chinese when the
// process's message language is Chinese (see UseChineseMessages), English otherwise.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The longest selection taken for a name, in UTF-16 code units once trimmed: a name on the site
// is far shorter, and a longer selection is a paragraph selected by mistake.
inline constexpr size_t MaxSelectedNameLength = 64;

// The name a selected text gives, trimmed as the name box trims; empty, with notice saying why
// in a short line for the window, when the text is empty, too long or more than one line.
String NameFromSelection(const String& selected, String& notice);

// Whether the process's message language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) is Chinese.
bool UseChineseMessages();

}  // namespace vcl
