/*
 * Wraps one visible overlapped window of the predefined STATIC class; if creation fails, native
 * stays null and handle() returns null.
 */
#include "tests/hardening/EditorParent.h"

#include <windows.h>

struct EditorParent::Native {
    HWND window;
};

EditorParent::EditorParent() {
    const HWND window = CreateWindowExA(0, "STATIC", "editor parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600,
                                        150, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window) native = new Native{window};
}

EditorParent::~EditorParent() {
    if (!native) return;
    DestroyWindow(native->window);
    // Dispatches what is still queued for this thread after the window is gone, so nothing is left
    // over for the next message loop.
    pump();
    delete native;
}

void* EditorParent::handle() const { return native ? native->window : nullptr; }

void EditorParent::pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
