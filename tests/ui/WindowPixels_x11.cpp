#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>

#include "tests/ui/WindowPixels.h"
#include "tests/ui/WindowTestSupport.h"

namespace WindowTest {

namespace {

std::mutex readMutex;

// A connection of its own for reading, so the other helpers' input and
// watcher keep theirs to themselves.
Display* reader() {
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

int shift(unsigned long mask) { return mask ? __builtin_ctzl(mask) : 0; }

}  // namespace

Picture grabScreen(int x, int y, int width, int height) {
    std::lock_guard<std::mutex> lock(readMutex);
    Picture p;
    Display* d = reader();
    if (!d) {
        p.error = "cannot open the display";
        return p;
    }
    // XGetImage fails with an X error, which ends the program, where the
    // rectangle leaves the screen.
    const int screenWidth = DisplayWidth(d, DefaultScreen(d)), screenHeight = DisplayHeight(d, DefaultScreen(d));
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > screenWidth || y + height > screenHeight) {
        p.error = "the rectangle is not on the screen";
        return p;
    }
    XSync(d, False);
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, width, height, AllPlanes, ZPixmap);
    if (!image) {
        p.error = "cannot read the screen there";
        return p;
    }
    p.width = width;
    p.height = height;
    p.pixels.resize(static_cast<std::size_t>(width) * height);
    const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const unsigned long v = XGetPixel(image, col, row);
            std::uint32_t rgb = 0;
            for (unsigned long m : masks) {
                const unsigned long top = m >> shift(m);
                rgb = (rgb << 8) | static_cast<std::uint32_t>(top ? ((v & m) >> shift(m)) * 255 / top : 0);
            }
            p.pixels[static_cast<std::size_t>(row) * width + col] = rgb;
        }
    XDestroyImage(image);
    return p;
}

// Mesa's GLX draws into the window on the screen: what the screen shows there.
Picture grabWindow(Platform::NativeWindow window) {
    int x = 0, y = 0, width = 0, height = 0;
    clientOrigin(window, x, y);
    clientSize(window, width, height);
    if (width <= 0 || height <= 0) {
        Picture p;
        p.error = "no such window";
        return p;
    }
    return grabScreen(x, y, width, height);
}

}  // namespace WindowTest
