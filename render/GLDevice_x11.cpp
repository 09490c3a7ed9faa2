// The GLX half of GLDevice. The device uses the window's own connection when
// it is given one (the editor's); otherwise it opens its own, since the
// window may belong to a connection another thread uses (the host's).
#include "render/GLDevice.h"

#include <GL/glx.h>

#include "platform/XDisplay.h"
#include "platform/XErrorTrap.h"
#include "render/Exception.h"

using namespace DXBlit;

struct GLDevice::Native {
    Display* display;
    ::Window window;
    GLXContext context;
    bool ownsDisplay;
    // The caller's context, restored when the outermost scope closes.
    Display* previousDisplay = nullptr;
    GLXDrawable previousDraw = 0;
    GLXDrawable previousRead = 0;
    GLXContext previousContext = nullptr;
};

namespace {

bool doubleBufferedRgba(Display* display, XVisualInfo* visual) {
    int useGl = 0, rgba = 0, doubleBuffer = 0;
    return glXGetConfig(display, visual, GLX_USE_GL, &useGl) == 0 && useGl &&
           glXGetConfig(display, visual, GLX_RGBA, &rgba) == 0 && rgba &&
           glXGetConfig(display, visual, GLX_DOUBLEBUFFER, &doubleBuffer) == 0 && doubleBuffer;
}

}  // namespace

void GLDevice::createContext() {
    const bool owns = sharedDisplay == nullptr;
    Display* display = owns ? Platform::openDisplayBounded() : static_cast<Display*>(sharedDisplay);
    DXBLIT_CHECK(display);
    const ::Window xWindow = static_cast<::Window>(window);
    GLXContext context = nullptr;
    int line = 0;
    {
        // X errors during creation (a window that is gone, a visual GLX cannot
        // serve) fail the creation instead of ending the host.
        Platform::ErrorTrap trap(display);
        // An X window's visual is fixed when it is made: the context must use
        // that visual, which must be a double-buffered RGBA one.
        XWindowAttributes attributes;
        XVisualInfo* visual = nullptr;
        if (!XGetWindowAttributes(display, xWindow, &attributes) || !trap.clean()) {
            line = __LINE__;
        } else {
            XVisualInfo pattern{};
            pattern.visualid = XVisualIDFromVisual(attributes.visual);
            int count = 0;
            visual = XGetVisualInfo(display, VisualIDMask, &pattern, &count);
            if (!visual || count < 1 || !doubleBufferedRgba(display, visual)) line = __LINE__;
        }
        if (!line) {
            context = glXCreateContext(display, visual, nullptr, True);
            if (!trap.clean() || !context) line = __LINE__;
        }
        if (visual) XFree(visual);
    }
    if (line) {
        if (context) glXDestroyContext(display, context);
        if (owns) XCloseDisplay(display);
        checkFailed(line);
    }
    native = new Native{display, xWindow, context, owns};
}

void GLDevice::destroyContext() noexcept {
    if (glXGetCurrentContext() == native->context) glXMakeCurrent(native->display, None, nullptr);
    glXDestroyContext(native->display, native->context);
    if (native->ownsDisplay) XCloseDisplay(native->display);
    delete native;
    native = nullptr;
}

bool GLDevice::makeCurrent() {
    native->previousContext = glXGetCurrentContext();
    native->previousDisplay = glXGetCurrentDisplay();
    native->previousDraw = glXGetCurrentDrawable();
    native->previousRead = glXGetCurrentReadDrawable();
    return glXMakeCurrent(native->display, native->window, native->context);
}

bool GLDevice::restoreCurrent() {
    if (native->previousContext && native->previousDisplay)
        return glXMakeContextCurrent(native->previousDisplay, native->previousDraw, native->previousRead,
                                     native->previousContext);
    return glXMakeCurrent(native->display, None, nullptr);
}

void GLDevice::swapBuffers() { glXSwapBuffers(native->display, native->window); }

void GLDevice::clientSize(int& width, int& height) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(native->display, native->window, &attributes)) {
        width = attributes.width;
        height = attributes.height;
    } else {
        width = height = 0;
    }
}

GLDevice::Proc GLDevice::procAddress(const char* name) {
    return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
}
