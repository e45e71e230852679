// Which backing surfaces the display server is asked to keep: a refused one would end the
// program with an X error, so a window too large for every server paints in its own memory.
#include <gtest/gtest.h>

#include "platform/gtk/GtkNativeWindow.h"

using vcl::gtk::DisplayKeepsSurfaceOf;

namespace {

TEST(BackingSurface, TheServerKeepsSurfacesOfAtMost8192DevicePixelsASide) {
  struct TCase {
    int Width, Height, Scale;
    bool Kept;
  };
  const TCase cases[] = {
      {381, 179, 1, true},      {1280, 1024, 1, true},   {1920, 1080, 2, true},    {3840, 2160, 2, true},
      {4096, 4096, 2, true},    {8192, 8192, 1, true},   {8193, 100, 1, false},    {100, 8193, 1, false},
      {4097, 100, 2, false},    {2048, 2048, 8, false},  {8192, 8192, 8, false},   {1, 1, 8, true},
      {0, 100, 1, false},       {100, 100, 0, false},    {1 << 30, 1 << 30, 4, false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(DisplayKeepsSurfaceOf(c.Width, c.Height, c.Scale), c.Kept)
        << c.Width << " x " << c.Height << " at " << c.Scale;
}

}  // namespace
