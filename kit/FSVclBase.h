// Small types shared by the kit's controls.
#pragma once

#include <cstdint>

#include "platform/Sets.h"

namespace vcl {

// The mouse state a control keeps: pointer over it, left or right button held on it.
enum class TMouseFlags : uint8_t { mfMouseOver, mfLButtonDown, mfRButtonDown };
using enum TMouseFlags;
using TMouseFlag = TSet<TMouseFlags>;

}  // namespace vcl
