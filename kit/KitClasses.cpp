#include "KitClasses.h"

#include "FSEdit.h"
#include "FSStdCtrls.h"

namespace vcl {

void RegisterKitClasses() {
  RegisterClass<TFsImageButton>(u"TFsImageButton");
  RegisterClass<TFsEdit>(u"TFsEdit");
}

}  // namespace vcl
