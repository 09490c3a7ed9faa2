#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <poll.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "ui/X11Support.h"

namespace Zarvex::X11 {

namespace {

// The handlers are process-wide: one list of trapped connections, guarded,
// since editors of several hosts' threads may trap at once.
struct Watched {
    XDisplay* display;
    int depth;
    int errors;
};
std::mutex trapMutex;
std::vector<Watched> watched;
XErrorHandler previousHandler = nullptr;
XIOErrorHandler previousIoHandler = nullptr;
int installed = 0;

thread_local int threadTraps = 0;
thread_local int anyTraps = 0;  // traps of either kind open on this thread

int onXError(Display* display, XErrorEvent* event) {
    if (threadTraps > 0) return 0;
    XErrorHandler forward = nullptr;
    {
        std::lock_guard<std::mutex> lock(trapMutex);
        for (Watched& w : watched) {
            if (w.display == display) {
                ++w.errors;
                return 0;
            }
        }
        forward = previousHandler;
    }
    return forward ? forward(display, event) : 0;
}

// Only our own code runs X requests inside a trap on this thread, so a lost
// connection seen here is ours: returning hands it to the connection's exit
// handler (watchConnection), which lets it fall quiet.
int onIoError(Display* display) {
    if (anyTraps > 0) return 0;
    XIOErrorHandler forward = nullptr;
    {
        std::lock_guard<std::mutex> lock(trapMutex);
        forward = previousIoHandler;
    }
    return forward ? forward(display) : 0;
}

void connectionLost(Display*, void* lost) {
    if (lost) *static_cast<bool*>(lost) = true;
}

void install() {
    ++anyTraps;
    if (installed++ == 0) {
        previousHandler = XSetErrorHandler(onXError);
        previousIoHandler = XSetIOErrorHandler(onIoError);
    }
}

void uninstall() {
    --anyTraps;
    if (--installed == 0) {
        XSetErrorHandler(previousHandler);
        XSetIOErrorHandler(previousIoHandler);
        previousHandler = nullptr;
        previousIoHandler = nullptr;
    }
}

}  // namespace

ErrorTrap::ErrorTrap(XDisplay* display)
    : display(display), watchedDisplay(display), errorsBefore(0), firstRequest(NextRequest(display)) {
    std::lock_guard<std::mutex> lock(trapMutex);
    auto it = std::find_if(watched.begin(), watched.end(), [&](const Watched& w) { return w.display == display; });
    if (it == watched.end())
        watched.push_back({display, 1, 0});
    else {
        ++it->depth;
        errorsBefore = it->errors;
    }
    install();
}

ErrorTrap::~ErrorTrap() {
    // Errors of our requests made so far must arrive while we still listen;
    // a trap that made no request needs no round trip.
    if (display && NextRequest(display) != firstRequest) XSync(display, False);
    std::lock_guard<std::mutex> lock(trapMutex);
    auto it = std::find_if(watched.begin(), watched.end(), [&](const Watched& w) { return w.display == watchedDisplay; });
    if (it != watched.end() && --it->depth == 0) watched.erase(it);
    uninstall();
}

ThreadErrorTrap::ThreadErrorTrap() {
    ++threadTraps;
    std::lock_guard<std::mutex> lock(trapMutex);
    install();
}

ThreadErrorTrap::~ThreadErrorTrap() {
    --threadTraps;
    std::lock_guard<std::mutex> lock(trapMutex);
    uninstall();
}

bool ErrorTrap::clean() {
    XSync(display, False);
    return errorCount(display) == errorsBefore;
}

void watchConnection(XDisplay* display, bool* lost) { XSetIOErrorExitHandler(display, connectionLost, lost); }

int errorCount(XDisplay* display) {
    std::lock_guard<std::mutex> lock(trapMutex);
    for (const Watched& w : watched)
        if (w.display == display) return w.errors;
    return 0;
}

XId createGLWindow(XDisplay* display, XId parent, int x, int y, unsigned width, unsigned height,
                   bool overrideRedirect, long eventMask) {
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    const int screen = DefaultScreen(display);
    XVisualInfo* visual = glXChooseVisual(display, screen, attributes);
    if (!visual) {
        int relaxed[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
        visual = glXChooseVisual(display, screen, relaxed);
    }
    if (!visual) return 0;
    XSetWindowAttributes a{};
    a.colormap = XCreateColormap(display, RootWindow(display, screen), visual->visual, AllocNone);
    a.background_pixmap = None;
    a.border_pixel = 0;
    a.event_mask = eventMask;
    a.override_redirect = overrideRedirect ? True : False;
    a.cursor = XCreateFontCursor(display, XC_left_ptr);
    const ::Window window = XCreateWindow(display, parent, x, y, std::max(width, 1u), std::max(height, 1u), 0,
                                          visual->depth, InputOutput, visual->visual,
                                          CWColormap | CWBackPixmap | CWBorderPixel | CWEventMask |
                                              CWOverrideRedirect | CWCursor,
                                          &a);
    XFree(visual);
    return window;
}

void waitForInput(XDisplay* display, int timeoutMs) {
    XFlush(display);
    if (XPending(display)) return;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, timeoutMs);
}

}  // namespace Zarvex::X11

// ---------------------------------------------------------------------------
// Popups drawn with the renderer.

#include "render/Device.h"
#include "render/Exception.h"
#include "render/Font.h"
#include "render/GLDevice.h"
#include "render/Quad.h"
#include "render/Scene.h"
#include "render/Shader.h"

namespace Zarvex::X11 {

namespace {

// Runs one callback inside a frame of the device, so the font can be made on its context.
class CallbackScene : public DXBlit::Scene {
public:
    template <class F>
    explicit CallbackScene(F f) : call(f) {}
    void draw(DXBlit::Context& context) override { call(context); }

private:
    std::function<void(DXBlit::Context&)> call;
};

}  // namespace

PopupSurface::PopupSurface(XDisplay* display, XId window) : display(display), window(window) {}

PopupSurface::~PopupSurface() {
    delete font;
    if (device) device->release();
    if (coreFont) XFreeFont(display, static_cast<XFontStruct*>(coreFont));
}

bool PopupSurface::ensureFont() {
    if (failed) return false;
    if (font) return true;
    try {
        if (!device) device = DXBlit::createGLDevice(window);
        CallbackScene scene([&](DXBlit::Context& context) { font = DXBlit::createFont(context, "Vera", 8, 96); });
        device->render(scene);
    } catch (...) {
        font = nullptr;
    }
    if (!font) failed = true;
    return font != nullptr;
}

int PopupSurface::textWidth(const std::string& text) {
    if (ensureFont()) return static_cast<int>(DXBlit::width(*font, text.c_str(), static_cast<int>(text.size())) + 0.5f);
    if (!coreFont) coreFont = XLoadQueryFont(display, "fixed");
    if (!coreFont) return static_cast<int>(text.size()) * 6;
    return XTextWidth(static_cast<XFontStruct*>(coreFont), text.c_str(), static_cast<int>(text.size()));
}

void PopupSurface::paint(const std::vector<DrawOp>& ops) {
    if (ensureFont()) {
        try {
            CallbackScene scene([&](DXBlit::Context& context) {
                for (const DrawOp& op : ops) {
                    if (op.text) {
                        DXBlit::draw(*font, context, op.string.c_str(), static_cast<int>(op.string.size()),
                                     static_cast<float>(op.x), static_cast<float>(op.y), op.colour, op.underline);
                    } else {
                        DXBlit::Shader shader(context, DXBlit::kBlendOpaque, DXBlit::kTextureUntextured);
                        DXBlit::drawQuad(context, DXBlit::makeQuad(static_cast<float>(op.x), static_cast<float>(op.y),
                                                                   static_cast<float>(op.width),
                                                                   static_cast<float>(op.height), 0, 0, op.colour));
                    }
                }
            });
            device->render(scene);
            return;
        } catch (...) {
            failed = true;
        }
    }
    // The server's own drawing, when GL cannot serve.
    GC gc = XCreateGC(display, window, 0, nullptr);
    if (!coreFont) coreFont = XLoadQueryFont(display, "fixed");
    if (coreFont) XSetFont(display, gc, static_cast<XFontStruct*>(coreFont)->fid);
    for (const DrawOp& op : ops) {
        XSetForeground(display, gc, op.colour & 0xFFFFFF);
        if (op.text) {
            XDrawString(display, window, gc, op.x, op.y, op.string.c_str(), static_cast<int>(op.string.size()));
            if (op.underline)
                XFillRectangle(display, window, gc, op.x, op.y + 2, static_cast<unsigned>(textWidth(op.string)), 1);
        } else {
            XFillRectangle(display, window, gc, op.x, op.y, static_cast<unsigned>(op.width),
                           static_cast<unsigned>(op.height));
        }
    }
    XFreeGC(display, gc);
    XFlush(display);
}

void screenSize(XDisplay* display, int& width, int& height) {
    width = DisplayWidth(display, DefaultScreen(display));
    height = DisplayHeight(display, DefaultScreen(display));
}

}  // namespace Zarvex::X11
