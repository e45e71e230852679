// Registers the kit's controls with the class registry, so that form descriptions can name them.
#pragma once

namespace vcl {

void RegisterKitClasses();

}  // namespace vcl
