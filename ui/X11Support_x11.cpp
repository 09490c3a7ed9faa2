/*
 * Makes windows GLX can draw into, waits on the display connection, and paints popups from lists
 * of drawing operations. PopupSurface makes its device and font at the first measurement or
 * painting; the drawing itself runs as a callback inside a frame the device renders. Once the
 * renderer has failed, a flag sends measuring and painting to the server's core font for the rest
 * of the surface's life, so the two keep agreeing on text widths.
 */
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

// The result is 0 only when no visual is found; an error the server raises for the window itself
// arrives later, through the connection's error handler.
XId createGLWindow(XDisplay* display, XId parent, int x, int y, unsigned width, unsigned height,
                   bool overrideRedirect, long eventMask) {
    // The sizes are minimums, 8 bits or more per channel, and None ends the list.
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    const int screen = DefaultScreen(display);
    XVisualInfo* visual = glXChooseVisual(display, screen, attributes);
    if (!visual) {
        // Second try without the channel sizes, so a screen with shallower colours still gets a
        // window.
        int relaxed[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
        visual = glXChooseVisual(display, screen, relaxed);
    }
    if (!visual) return 0;
    XSetWindowAttributes a{};
    // The chosen visual may differ from the parent's, and a window needs a colormap of its own
    // visual; an inherited one would end in BadMatch.
    a.colormap = XCreateColormap(display, RootWindow(display, screen), visual->visual, AllocNone);
    a.background_pixmap = None;
    // Set explicitly because the default border is copied from the parent, which fails when the
    // depths differ.
    a.border_pixel = 0;
    a.event_mask = eventMask;
    a.override_redirect = overrideRedirect ? True : False;
    a.cursor = XCreateFontCursor(display, XC_left_ptr);
    // A side of 0 is an X error, so 0 becomes 1 pixel.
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
    // Events Xlib has already read sit in its own queue, where poll on the socket can't see them;
    // without this test the wait could sleep on top of them.
    if (XPending(display)) return;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    // Input, timeout and an interrupting signal all end the wait alike, so the caller has to look
    // for events itself.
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
    // Callbacks here capture by reference, so the scene must not outlive the function that builds
    // it.
    template <class F>
    explicit CallbackScene(F f) : call(f) {}
    void draw(DXBlit::Context& context) override { call(context); }

private:
    std::function<void(DXBlit::Context&)> call;
};

}  // namespace

// Touches neither the server nor GL; that waits until ensureFont or the core font is first needed.
PopupSurface::PopupSurface(XDisplay* display, XId window, EditorScale scale)
    : display(display), window(window), scale(scale) {}

// The display must still be open here, since the core font is freed through it. The window is left
// to its owner.
PopupSurface::~PopupSurface() {
    delete font;
    if (device) device->release();
    if (coreFont) XFreeFont(display, static_cast<XFontStruct*>(coreFont));
}

// Gives the same answer cheaply after the first call: true while the font exists, false for good
// once failed is set.
bool PopupSurface::ensureFont() {
    if (failed) return false;
    if (font) return true;
    try {
        if (!device) {
            DXBlit::GLDeviceOptions options;
            options.display = display;
            device = DXBlit::createGLDevice(window, options);
        }
        // At 150 percent this gives 8 * 150 / 100 = 12 points.
        const float points = 8.0f * static_cast<float>(percentOf(scale)) / 100.0f;
        // A context is only handed out during a frame, so one frame is rendered just to make the
        // font.
        CallbackScene scene([&](DXBlit::Context& context) { font = DXBlit::createFont(context, "Vera", points, 96); });
        device->render(scene);
    } catch (...) {
        font = nullptr;
    }
    if (!font) failed = true;
    return font != nullptr;
}

int PopupSurface::textWidth(const std::string& text) {
    // Rounds to the nearest pixel: 41.6 becomes 42.
    if (ensureFont()) return static_cast<int>(DXBlit::width(*font, text.c_str(), static_cast<int>(text.size())) + 0.5f);
    if (!coreFont) coreFont = XLoadQueryFont(display, "fixed");
    // With no font at all, 6 pixels per byte are assumed, so "Cut" measures 18.
    if (!coreFont) return static_cast<int>(text.size()) * 6;
    return XTextWidth(static_cast<XFontStruct*>(coreFont), text.c_str(), static_cast<int>(text.size()));
}

void PopupSurface::paint(const std::vector<DrawOp>& ops) {
    if (ensureFont()) {
        try {
            CallbackScene scene([&](DXBlit::Context& context) {
                // Operations are drawn in list order, so a background has to come before the text
                // on it.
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
            // From here on textWidth measures with the core font too. The whole list is drawn
            // again below, from its first operation.
            failed = true;
        }
    }
    // The server's own drawing, when GL cannot serve.
    GC gc = XCreateGC(display, window, 0, nullptr);
    if (!coreFont) coreFont = XLoadQueryFont(display, "fixed");
    // Without the font the GC keeps the server's default one, and text is still drawn.
    if (coreFont) XSetFont(display, gc, static_cast<XFontStruct*>(coreFont)->fid);
    for (const DrawOp& op : ops) {
        // Drops the alpha byte: 0xFF336699 becomes 0x336699.
        XSetForeground(display, gc, op.colour & 0xFFFFFF);
        if (op.text) {
            XDrawString(display, window, gc, op.x, op.y, op.string.c_str(), static_cast<int>(op.string.size()));
            // failed is set on every way to this point, so textWidth measures the core font that
            // was just drawn with.
            if (op.underline)
                XFillRectangle(display, window, gc, op.x, op.y + 2, static_cast<unsigned>(textWidth(op.string)), 1);
        } else {
            // Width and height must not be negative: the cast would turn -1 into a huge unsigned
            // size.
            XFillRectangle(display, window, gc, op.x, op.y, static_cast<unsigned>(op.width),
                           static_cast<unsigned>(op.height));
        }
    }
    XFreeGC(display, gc);
    // Sends the buffered requests now; otherwise the popup could stay unpainted until something
    // else flushed the connection.
    XFlush(display);
}

void screenSize(XDisplay* display, int& width, int& height) {
    width = DisplayWidth(display, DefaultScreen(display));
    height = DisplayHeight(display, DefaultScreen(display));
}

}  // namespace Zarvex::X11
