/*
 * Registers the library's own control classes under their names so form descriptions can name
 * them; the ExtCtrls classes register through their own function.
 */
#include "platform/PlatformClasses.h"

#include "platform/ExtCtrls.h"
#include "platform/StdCtrls.h"
#include "platform/WebBrowser.h"

namespace vcl {

void RegisterPlatformClasses() {
  RegisterExtCtrlsClasses();
  RegisterClass<TLabel>(u"TLabel");
  RegisterClass<TEdit>(u"TEdit");
  RegisterClass<TWebBrowser>(u"TWebBrowser");
}

}  // namespace vcl
