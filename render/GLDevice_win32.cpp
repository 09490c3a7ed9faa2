// The WGL half of GLDevice.
#include <windows.h>

#include "render/GLDevice.h"
#include "render/Exception.h"

using namespace DXBlit;

struct GLDevice::Native {
    HWND window;
    HDC dc;
    HGLRC context;
    // The caller's pair, restored when the outermost scope closes.
    HDC previousDc = nullptr;
    HGLRC previousContext = nullptr;
};

void GLDevice::createContext() {
    HWND hwnd = reinterpret_cast<HWND>(window);
    HDC dc = GetDC(hwnd);
    PIXELFORMATDESCRIPTOR pfd;
    ZeroMemory(&pfd, sizeof pfd);
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 0;
    // Holds the line of the first step that failed, or 0 while all is well, so that the cleanup
    // for all three steps stands in one place.
    int line = 0;
    HGLRC context = nullptr;
    const int format = ChoosePixelFormat(dc, &pfd);
    if (format == 0)
        line = __LINE__;
    else if (!SetPixelFormat(dc, format, &pfd))
        line = __LINE__;
    else if (!(context = wglCreateContext(dc)))
        line = __LINE__;
    // checkFailed leaves by an exception, so the DC has to be given back first; native is still
    // unset at this point.
    if (line) {
        ReleaseDC(hwnd, dc);
        checkFailed(line);
    }
    native = new Native{hwnd, dc, context};
}

void GLDevice::destroyContext() noexcept {
    if (!wglDeleteContext(native->context)) {
        try {
            checkFailed(__LINE__);
        } catch (const Exception&) {
            // Reported; nothing more can be done about a context that will not go.
        }
    }
    // The DC is kept for as long as the context, since makeCurrent and swapBuffers use it.
    ReleaseDC(native->window, native->dc);
    delete native;
    native = nullptr;
}

bool GLDevice::makeCurrent() {
    // Both handles are read before wglMakeCurrent replaces them.
    native->previousDc = wglGetCurrentDC();
    native->previousContext = wglGetCurrentContext();
    return wglMakeCurrent(native->dc, native->context) != FALSE;
}

// With nothing current beforehand both handles are null, and the call leaves the thread without a
// current context.
bool GLDevice::restoreCurrent() { return wglMakeCurrent(native->previousDc, native->previousContext) != FALSE; }

void GLDevice::swapBuffers() { SwapBuffers(native->dc); }

void GLDevice::clientSize(int& width, int& height) {
    RECT r{};
    GetClientRect(native->window, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
}

GLDevice::Proc GLDevice::procAddress(const char* name) {
    // WGL looks the name up for the current context, so the device's must be current here.
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(wglGetProcAddress(name)));
}
