/*
 * Registers TFsImageButton and TFsEdit under their class names, so form descriptions can create
 * them.
 */
#include "kit/KitClasses.h"

#include "kit/FSEdit.h"
#include "kit/FSStdCtrls.h"

namespace vcl {

void RegisterKitClasses() {
  RegisterClass<TFsImageButton>(u"TFsImageButton");
  RegisterClass<TFsEdit>(u"TFsEdit");
}

}  // namespace vcl
