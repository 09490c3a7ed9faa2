#include <X11/Xlib.h>

#include <cstdlib>

#include "platform/DisplayScale.h"
#include "platform/XDisplay.h"

// Desktops publish their scale as Xft.dpi (96 at 100 %); GDK_SCALE is the
// user's own setting for GTK programs, taken when the resource says nothing.
double Platform::displayScaleFactor(NativeWindow) {
    const char* gdkScale = std::getenv("GDK_SCALE");
    double factor = 0.0;
    if (Display* display = openDisplayBounded()) {
        factor = scaleOfX11Settings(XGetDefault(display, "Xft", "dpi"), gdkScale);
        XCloseDisplay(display);
    } else {
        factor = scaleOfX11Settings(nullptr, gdkScale);
    }
    return factor > 0.0 ? factor : 1.0;
}

void Platform::setWindowDpiQuery(WindowDpiQuery) {}
