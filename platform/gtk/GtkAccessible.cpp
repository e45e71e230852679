#include "GtkNativeWindow.h"

namespace vcl::gtk {

IAccessibleEvents* TGtkNativeWindow::AccessibleEvents() { return nullptr; }

}  // namespace vcl::gtk
