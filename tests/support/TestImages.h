// Pictures made in tests: the PNG file bytes of a cairo surface.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace vcl::testing {

inline std::vector<uint8_t> PngOf(cairo_surface_t* surface) {
  std::vector<uint8_t> out;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(closure);
        bytes->insert(bytes->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  return out;
}

}  // namespace vcl::testing
