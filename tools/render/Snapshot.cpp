/*
 * Opens the plug-in's editor in a window of its own, lets it paint, and saves the pixels as a PNG.
 * The size is requested before the editor's rectangle is read, and the window is made from that
 * rectangle. The pixels are fetched while the editor is still open, then copied into a cairo
 * surface for encoding.
 */
#include "tools/render/Snapshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tools/render/Host.h"

namespace Render {

// Needs an X display and a host whose plug-in is already loaded. percent matters to the plug-in
// alone; the picture takes whatever size the editor then reports.
void writeSnapshot(Host& host, const std::string& path, int percent) {
    if (!(host.effect()->flags & effFlagsHasEditor)) throw Failure("--snapshot: the plug-in has no editor");
    // Asked at 100 % too, so a size chosen elsewhere does not apply; a
    // plug-in that does not know the request has only that size.
    if (!host.dispatch(effVendorSpecific, kEditorSizeRequest, percent) && percent != 100)
        throw Failure("--scale " + std::to_string(percent) + ": the plug-in has no editor of that size");
    ERect* rect = nullptr;
    if (!host.dispatch(effEditGetRect, 0, 0, &rect) || !rect)
        throw Failure("--snapshot: the plug-in gives no editor size");
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        throw Failure("--snapshot: the editor size " + std::to_string(width) + " x " + std::to_string(height) +
                      " is not sensible");
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw Failure("--snapshot: cannot open the display (is DISPLAY set?)");

    // The host's window: a plain top-level of the editor's size.
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0);
    XStoreName(display, parent, "Brisolen Caverns");
    // Selected before the window is mapped, or the MapNotify awaited below could be missed.
    XSelectInput(display, parent, ExposureMask | StructureNotifyMask);
    XMapRaised(display, parent);
    XSync(display, False);
    // XGetImage fails on a window that is not viewable, so nothing goes on until the server
    // reports it mapped.
    for (XEvent e;;) {
        XNextEvent(display, &e);
        if (e.type == MapNotify) break;
    }

    host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)));
    // As a host does: idle calls for a while, here 200 ms at 60 Hz, enough
    // for the first paint and for the poll to deliver every value.
    for (int i = 0; i < 12; ++i) {
        host.dispatch(effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    XSync(display, False);
    // Copies the pixels to this process, so editor and window can go before they are converted.
    XImage* image = XGetImage(display, parent, 0, 0, width, height, AllPlanes, ZPixmap);
    // The editor closes before its parent window is destroyed, as it lives inside that window.
    host.dispatch(effEditClose);
    XDestroyWindow(display, parent);
    XSync(display, False);
    if (!image) {
        XCloseDisplay(display);
        throw Failure("--snapshot: cannot read the window's pixels");
    }

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Rows are reached by the stride, in bytes, because cairo may pad them.
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // Each mask picks one channel and the shift brings it down to bit 0. With a red mask
            // of 0xff0000, pixel 0x123456 gives red 0x12. The channels are then packed in the
            // order CAIRO_FORMAT_RGB24 expects, whatever the order in the window.
            const std::uint32_t r = (p & image->red_mask) >> __builtin_ctzl(image->red_mask);
            const std::uint32_t g = (p & image->green_mask) >> __builtin_ctzl(image->green_mask);
            const std::uint32_t b = (p & image->blue_mask) >> __builtin_ctzl(image->blue_mask);
            row[x] = (r << 16) | (g << 8) | b;
        }
    }
    // Cairo has to be told that the pixels were changed without its drawing calls.
    cairo_surface_mark_dirty(surface);
    XDestroyImage(image);
    XCloseDisplay(display);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        throw Failure("--snapshot " + path + ": " + cairo_status_to_string(status));
}

}  // namespace Render
