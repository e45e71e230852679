// Files carried inside the executable (form descriptions, pictures), found by file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Types.h"

namespace vcl {

void RegisterResource(const String& name, const unsigned char* data, size_t size);
// The bytes registered under name; an empty span when there are none.
std::span<const uint8_t> FindResource(const String& name);

}  // namespace vcl
