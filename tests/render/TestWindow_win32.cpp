/*
 * Implements the TestWindow functions with Win32 and WGL. Window and context handles travel as
 * integers and are cast back to HWND and HGLRC here, so callers need no windows.h. A window comes
 * first, then a context made through that window's DC, and deleteOwnContext takes the handle
 * makeOwnContextCurrent returned.
 */
#include <windows.h>

#include "tests/render/TestWindow.h"

namespace {

const char* windowClass() {
    // The static initialiser runs on the first call alone, so the class is registered once however
    // many windows the tests make.
    static const char* name = [] {
        WNDCLASSA c{};
        c.lpfnWndProc = DefWindowProcA;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "NorvekraftRenderTest";
        RegisterClassA(&c);
        return "NorvekraftRenderTest";
    }();
    return name;
}

}  // namespace

Platform::NativeWindow TestWindow::create(unsigned width, unsigned height) {
    // A popup without a frame: its client area is the window, and Wine on a
    // display without a window manager need not wait for one when it goes.
    HWND w = CreateWindowExA(0, windowClass(), "render test", WS_POPUP, 0, 0, static_cast<int>(width),
                             static_cast<int>(height), nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(w, SW_SHOWNOACTIVATE);
    UpdateWindow(w);
    return reinterpret_cast<Platform::NativeWindow>(w);
}

void TestWindow::destroy(Platform::NativeWindow window) { DestroyWindow(reinterpret_cast<HWND>(window)); }

std::uintptr_t TestWindow::makeOwnContextCurrent(Platform::NativeWindow window) {
    HDC dc = GetDC(reinterpret_cast<HWND>(window));
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    // wglCreateContext needs a DC whose pixel format is already set, so this comes first. Windows
    // lets a window's format be set only once.
    SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd);
    HGLRC context = wglCreateContext(dc);
    wglMakeCurrent(dc, context);
    return reinterpret_cast<std::uintptr_t>(context);
}

void TestWindow::deleteOwnContext(std::uintptr_t context) {
    // This clears whichever context the thread has current, even if it is not the one being
    // deleted.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(reinterpret_cast<HGLRC>(context));
}

std::uintptr_t TestWindow::current() { return reinterpret_cast<std::uintptr_t>(wglGetCurrentContext()); }
