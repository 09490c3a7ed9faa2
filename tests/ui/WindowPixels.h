// What a window shows, read back for the end-to-end editor tests: on Linux
// from the screen; under Wine, whose GL child windows show neither on the
// screen nor to GDI, from the X window that holds the GL surface, read by the
// Linux program brisolen-xgrab (tools/xgrab). WindowPixels_x11.cpp /
// WindowPixels_win32.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/NativeWindow.h"

namespace WindowTest {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, rows from the top
    std::string error;                  // why there are no pixels

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // The pixels of [x0, x1) x [y0, y1), clipped to the picture, that pass test.
    int count(int x0, int y0, int x1, int y1, const std::function<bool(int r, int g, int b)>& test) const;
    // The pixels of the rectangle, row by row; a change of any shows.
    std::vector<std::uint32_t> region(int x0, int y0, int x1, int y1) const;
};

// What a GL window's client area shows now, after the drawing already asked
// of the system has arrived.
Picture grabWindow(Platform::NativeWindow window);
// A rectangle of the screen as shown (Wine draws its popup menus into X
// windows of their own, which show on the screen).
Picture grabScreen(int x, int y, int width, int height);

}  // namespace WindowTest
