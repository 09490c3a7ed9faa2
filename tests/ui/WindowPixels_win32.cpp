/*
 * Fetches images through the XGrab client and repacks them as pictures, passing its error text
 * along with the size and pixels.
 */
#include "tests/ui/WindowPixels.h"

#include "tools/xgrab/XGrabClient.h"

namespace WindowTest {

namespace {
// Taken by value so the pixel buffer can be moved out, not copied.
Picture fromImage(XGrab::Image image) {
    Picture p;
    p.width = image.width;
    p.height = image.height;
    p.pixels = std::move(image.pixels);
    p.error = std::move(image.error);
    return p;
}
}  // namespace

Picture grabWindow(Platform::NativeWindow window) { return fromImage(XGrab::glSurface(window)); }

Picture grabScreen(int x, int y, int width, int height) { return fromImage(XGrab::screen(x, y, width, height)); }

}  // namespace WindowTest
