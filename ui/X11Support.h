// What the X11 halves of the editor share: an error trap around our own
// requests and windows that GLX can draw into. Linux only; the X11 types stay
// opaque here so that no Xlib macro leaks into the files that include this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace DXBlit {
class Device;
struct Font;
}  // namespace DXBlit

namespace Zarvex::X11 {

using XDisplay = _XDisplay;
using XId = unsigned long;

// While a trap lives, X errors of the display's requests are recorded instead
// of reaching the default handler (which ends the process); errors of other
// connections go to the handler that was installed before. Traps nest.
class ErrorTrap {
public:
    explicit ErrorTrap(XDisplay* display);
    ~ErrorTrap();  // syncs the display, then restores the previous handler
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Waits for the server; true when no error arrived since the trap was made.
    bool clean();
    // The display is being closed inside the trap: no sync at the end.
    void closing() { display = nullptr; }

private:
    XDisplay* display;
    XDisplay* watchedDisplay;
    int errorsBefore;
};

// While it lives, X errors raised on the calling thread are swallowed, for
// any connection: the rendering device has a connection of its own, and its
// requests fail when the host destroyed the window under it.
class ThreadErrorTrap {
public:
    ThreadErrorTrap();
    ~ThreadErrorTrap();
    ThreadErrorTrap(const ThreadErrorTrap&) = delete;
    ThreadErrorTrap& operator=(const ThreadErrorTrap&) = delete;
};

// Errors recorded for display so far (for tests and clean()).
int errorCount(XDisplay* display);

// A window whose visual GLX can draw into double-buffered in RGBA, with the
// given event mask, no background (nothing is erased before painting) and
// the arrow cursor; not mapped. 0 on failure. overrideRedirect: a popup
// that window managers leave alone.
XId createGLWindow(XDisplay* display, XId parent, int x, int y, unsigned width, unsigned height,
                   bool overrideRedirect, long eventMask);

// Waits until the display has input or timeoutMs passed (-1: no limit).
void waitForInput(XDisplay* display, int timeoutMs);

struct MenuEntry {
    std::string text;  // with its ampersands
    int id = 0;
    bool enabled = true;
    bool separator = false;
};

// One thing to draw on a popup of ours: a filled rectangle, or a text run
// with its baseline at y (underlined when asked).
struct DrawOp {
    bool text = false;
    int x = 0, y = 0, width = 0, height = 0;
    std::string string;
    std::uint32_t colour = 0xFF000000;  // 0xAARRGGBB
    bool underline = false;
};

// A window of ours drawn with the renderer and the embedded Vera at 8 points,
// or with the server's core font when the renderer cannot serve.
class PopupSurface {
public:
    PopupSurface(XDisplay* display, XId window);
    ~PopupSurface();  // the font, then the device
    PopupSurface(const PopupSurface&) = delete;
    PopupSurface& operator=(const PopupSurface&) = delete;

    // Width of text in pixels, in the font paint will use.
    int textWidth(const std::string& text);
    void paint(const std::vector<DrawOp>& ops);

private:
    bool ensureFont();
    XDisplay* display;
    XId window;
    DXBlit::Device* device = nullptr;
    DXBlit::Font* font = nullptr;
    bool failed = false;
    void* coreFont = nullptr;  // XFontStruct*
};

// What a modal loop of ours (a popup menu) leaves to the window it belongs
// to: its own events, its timer and paints, and whether it went away.
class ModalClient {
public:
    virtual ~ModalClient() = default;
    virtual void otherEvent(void* xEvent) = 0;  // an XEvent not meant for the popup
    virtual int msUntilDue() = 0;                // -1: nothing scheduled
    virtual void serviceDue() = 0;               // the timer when due, a pending paint
    virtual bool abandoned() = 0;                // the window is gone: close the popup
};

// Shows the menu's items in an override-redirect popup of ours centred on
// root point (x, y), modal until an enabled item is chosen (its id is the
// answer) or the menu is dismissed by a click outside or Escape (-1).
int runPopupMenu(XDisplay* display, const std::vector<MenuEntry>& items, int x, int y, ModalClient& client);

// The screen's size in pixels.
void screenSize(XDisplay* display, int& width, int& height);

}  // namespace Zarvex::X11
