#include "KitClasses.h"

#include "FSStdCtrls.h"

namespace vcl {

void RegisterKitClasses() {
  RegisterClass<TFsImageButton>(u"TFsImageButton");
  // TFsEdit (kit/FSEdit.h) registers here too once it is in: RegisterClass<TFsEdit>(u"TFsEdit");
}

}  // namespace vcl
