#include "PlatformClasses.h"

#include "ExtCtrls.h"
#include "StdCtrls.h"
#include "WebBrowser.h"

namespace vcl {

void RegisterPlatformClasses() {
  RegisterExtCtrlsClasses();
  RegisterClass<TLabel>(u"TLabel");
  RegisterClass<TEdit>(u"TEdit");
  RegisterClass<TWebBrowser>(u"TWebBrowser");
}

}  // namespace vcl
