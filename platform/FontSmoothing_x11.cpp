#include <X11/Xlib.h>

#include <strings.h>

#include <cstring>

#include "platform/FontSmoothing.h"
#include "platform/XDisplay.h"

namespace {

bool isTrue(const char* v) {
    return !std::strcmp(v, "1") || !strcasecmp(v, "true") || !strcasecmp(v, "yes") || !strcasecmp(v, "on");
}

}  // namespace

// Xft.antialias plays the part of the smoothing switch (on unless it says
// otherwise, as fontconfig assumes) and Xft.rgba the smoothing type and
// subpixel order. Vertical subpixel orders get grey text: the filter runs
// across the line.
Platform::FontSmoothing Platform::readFontSmoothing() {
    FontSmoothing s;
    Display* display = openDisplayBounded();
    if (!display) return s;
    const char* antialias = XGetDefault(display, "Xft", "antialias");
    if (!antialias || isTrue(antialias)) {
        s.smoothingOn = true;
        s.typeRead = true;
        const char* rgba = XGetDefault(display, "Xft", "rgba");
        if (rgba && (!strcasecmp(rgba, "rgb") || !strcasecmp(rgba, "bgr"))) {
            s.clearType = true;
            s.orientationRead = true;
            s.orientationRGB = !strcasecmp(rgba, "rgb");
        }
    }
    ::Window root, child;
    int rootX, rootY, x, y;
    unsigned mask = 0;
    if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask)) {
        const unsigned all = ShiftMask | ControlMask | Mod1Mask;
        s.shiftCtrlAltDown = (mask & all) == all;
    }
    XCloseDisplay(display);
    return s;
}
