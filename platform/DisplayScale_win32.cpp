#include <windows.h>

#include <atomic>

#include "platform/DisplayScale.h"

namespace {

using DpiForWindow = UINT(WINAPI*)(HWND);
using DpiForSystem = UINT(WINAPI*)();

// Looked up at run time: systems before Windows 10 (1607) have neither.
unsigned systemDpiQuery(Platform::NativeWindow window) {
    HMODULE user = GetModuleHandleA("user32.dll");
    if (!user) return 0;
    if (window) {
        const auto forWindow =
            reinterpret_cast<DpiForWindow>(reinterpret_cast<void (*)()>(GetProcAddress(user, "GetDpiForWindow")));
        return forWindow ? forWindow(reinterpret_cast<HWND>(window)) : 0;
    }
    const auto forSystem =
        reinterpret_cast<DpiForSystem>(reinterpret_cast<void (*)()>(GetProcAddress(user, "GetDpiForSystem")));
    return forSystem ? forSystem() : 0;
}

std::atomic<Platform::WindowDpiQuery> query{&systemDpiQuery};

}  // namespace

// GetDpiForWindow answers in the window's own awareness: 96 for a host that
// is not DPI-aware, whose windows the system stretches itself.
double Platform::displayScaleFactor(NativeWindow parent) {
    const double factor = scaleOfDpi(static_cast<double>(query.load()(parent)));
    return factor > 0.0 ? factor : 1.0;
}

void Platform::setWindowDpiQuery(WindowDpiQuery replacement) {
    query.store(replacement ? replacement : &systemDpiQuery);
}
