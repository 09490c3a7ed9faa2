// The system's scale for windows, as a factor of 96 dots per inch (1.0 is
// the designed size). Read on the editor's thread when the editor chooses
// its size.
#pragma once

#include "platform/NativeWindow.h"

namespace Platform {

// For windows shown in parent (0: before there is one). Windows: the
// parent's DPI (GetDpiForWindow where the system has it; the system's DPI
// before there is a parent), 96 otherwise, so a host that is not
// DPI-aware sees 1.0. Linux: the display's Xft.dpi resource, else GDK_SCALE;
// 1.0 when neither says anything usable or there is no display.
double displayScaleFactor(NativeWindow parent);

// The factor of a DPI value; 0 for none.
double scaleOfDpi(double dpi);
// The factor that an Xft.dpi resource text (96 is 1.0) or else a GDK_SCALE
// text (a whole factor) gives; either may be null. 0 when neither is usable.
double scaleOfX11Settings(const char* xftDpi, const char* gdkScale);

// Windows only: replaces the system's DPI lookup (window 0: the system's
// DPI) for tests; null restores it. An answer of 0 means "not known".
using WindowDpiQuery = unsigned (*)(NativeWindow window);
void setWindowDpiQuery(WindowDpiQuery query);

}  // namespace Platform
