// The Windows side of brisolen-xgrab: a program under Wine reads what its
// windows show at the X level by starting that Linux program, named by the
// environment variable BRISOLEN_XGRAB (a Linux path). XGrabClient_win32.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/NativeWindow.h"

namespace XGrab {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, rows from the top
    std::string source;                 // what was read, e.g. "window 0x800029"
    std::string error;                  // why there are no pixels
};

// What a GL child window's client area shows: the pixels of the X window in
// which Wine keeps its GL surface. A slightly different size (Wine sometimes
// makes it a pixel short) shows in the image's size.
Image glSurface(Platform::NativeWindow child);
// A rectangle of the screen as shown (the screen's origin is the X root's).
Image screen(int x, int y, int width, int height);
// Writes what glSurface reads to a PNG file at a Windows path; "" or the error.
std::string saveGlSurface(Platform::NativeWindow child, const std::string& path);

}  // namespace XGrab
