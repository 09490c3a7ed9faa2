/*
 * Implements the TestWindow functions with Xlib and GLX. They share one display connection, opened
 * at the first use and kept open, because window ids and GLX contexts are used through it.
 */
#include <GL/glx.h>

#include <cstdlib>

#include "tests/render/TestWindow.h"

namespace {

Display* display() {
    static Display* d = XOpenDisplay(nullptr);
    if (!d) std::abort();  // the render tests need $DISPLAY (Xvfb)
    return d;
}

}  // namespace

Platform::NativeWindow TestWindow::create(unsigned width, unsigned height) {
    Display* d = display();
    ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, width, height, 0, 0, 0);
    XMapWindow(d, w);
    // XSync sends the buffered requests and waits until the server has handled them, so the window
    // exists before another connection uses its id.
    XSync(d, False);
    return static_cast<Platform::NativeWindow>(w);
}

void TestWindow::destroy(Platform::NativeWindow window) {
    XDestroyWindow(display(), static_cast<::Window>(window));
    XSync(display(), False);
}

std::uintptr_t TestWindow::makeOwnContextCurrent(Platform::NativeWindow window) {
    Display* d = display();
    XWindowAttributes attributes;
    XGetWindowAttributes(d, static_cast<::Window>(window), &attributes);
    XVisualInfo pattern{};
    // The context takes the window's own visual, since glXMakeCurrent refuses a context that does
    // not match its drawable.
    pattern.visualid = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    XVisualInfo* visual = XGetVisualInfo(d, VisualIDMask, &pattern, &count);
    GLXContext context = glXCreateContext(d, visual, nullptr, True);
    XFree(visual);
    glXMakeCurrent(d, static_cast<::Window>(window), context);
    return reinterpret_cast<std::uintptr_t>(context);
}

void TestWindow::deleteOwnContext(std::uintptr_t context) {
    // GLX puts off destroying a context while it is current, so it is released first.
    glXMakeCurrent(display(), None, nullptr);
    glXDestroyContext(display(), reinterpret_cast<GLXContext>(context));
}

std::uintptr_t TestWindow::current() { return reinterpret_cast<std::uintptr_t>(glXGetCurrentContext()); }
