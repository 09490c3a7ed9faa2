// A native window handle as it crosses from system code into portable code:
// an HWND on Windows, an X11 Window id on Linux.
#pragma once

#include <cstdint>

namespace Platform {

using NativeWindow = std::uintptr_t;

}  // namespace Platform
