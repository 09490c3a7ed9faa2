/*
 * Turns a reported wheel distance into a WM_MOUSEWHEEL message, posted without waiting for the
 * window to handle it.
 */
#include <windows.h>

#include "platform/Module.h"
#include "platform/WheelForward.h"

bool Platform::forwardMouseWheel(float distance) {
    POINT cursor{};
    if (!GetCursorPos(&cursor)) return false;
    HWND window = WindowFromPoint(cursor);
    if (!window) return false;
    // Windows of the host or of other programs are left alone.
    if (reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)) !=
        static_cast<HINSTANCE>(moduleHandle()))
        return false;
    // One notch is 120: 0.5 gives 60, and -1.0 gives -120, which is 0xFF88 in the high word.
    const int delta = static_cast<int>(distance * 120.0f);
    WPARAM wParam = static_cast<WPARAM>(static_cast<DWORD>(delta) << 16);
    if (GetAsyncKeyState(VK_SHIFT) & 0x8000) wParam |= MK_SHIFT;
    if (GetAsyncKeyState(VK_CONTROL) & 0x8000) wParam |= MK_CONTROL;
    // Screen coordinates; the mask keeps a negative x out of y's half.
    const LPARAM lParam = static_cast<LPARAM>((static_cast<DWORD>(cursor.y) << 16) | (cursor.x & 0xFFFF));
    PostMessageA(window, WM_MOUSEWHEEL, wParam, lParam);
    return true;
}

void Platform::setWheelForwarder(WheelForwarder) {}
