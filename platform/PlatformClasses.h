// The class library's own classes that form descriptions may name.
#pragma once

namespace vcl {

void RegisterPlatformClasses();

}  // namespace vcl
