// Windows and GL contexts of the tests' own: X11 (TestWindow_x11.cpp) or
// Win32 (TestWindow_win32.cpp).
#pragma once

#include <cstdint>

#include "platform/NativeWindow.h"

namespace TestWindow {

// A shown top-level window whose client area has the size.
Platform::NativeWindow create(unsigned width, unsigned height);
void destroy(Platform::NativeWindow window);

// A GL context of the test's own on the window (one the device does not
// draw into), made current. Its handle compares with current().
std::uintptr_t makeOwnContextCurrent(Platform::NativeWindow window);
// Makes no context current and deletes the test's context.
void deleteOwnContext(std::uintptr_t context);
// The calling thread's current GL context, 0 when none.
std::uintptr_t current();

}  // namespace TestWindow
