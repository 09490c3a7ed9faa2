// What the X11 halves of the editor share: windows that GLX can draw into,
// popups and their drawing. Linux only; the X11 types stay
// opaque here so that no Xlib macro leaks into the files that include this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/XErrorTrap.h"
#include "ui/EditorScale.h"

struct _XDisplay;

namespace DXBlit {
class Device;
struct Font;
}  // namespace DXBlit

namespace Zarvex::X11 {

using XDisplay = _XDisplay;
using XId = unsigned long;

// The one error trap (platform/XErrorTrap.h), under the names the editor uses.
using Platform::ErrorTrap;
using Platform::ThreadErrorTrap;
using Platform::watchConnection;
using Platform::errorCount;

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
    bool checked = false;
    bool opensSubmenu = false;
    std::vector<MenuEntry> submenu;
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

// A window of ours drawn with the renderer and the embedded Vera at 8 points
// times the scale, or with the server's core font when the renderer cannot serve.
class PopupSurface {
public:
    PopupSurface(XDisplay* display, XId window, EditorScale scale = EditorScale::Percent100);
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
    EditorScale scale;
    DXBlit::Device* device = nullptr;
    DXBlit::Font* font = nullptr;
    bool failed = false;
    void* coreFont = nullptr;  // XFontStruct*
};

// One of our popup menus: shown at once, then served by the pumps of the
// window it belongs to, on that window's connection (no loop of its own, so
// the host's thread keeps running while it is open). It takes the pointer
// and the keyboard; when another client holds the pointer, it tries again
// at the next pumps for a moment, and without a grab it still closes at
// Escape and at any click it sees. A submenu opens beside its item when the
// pointer rests on it, or by Right, Return or its access key; Left and
// Escape close it again.
class PopupMenu {
public:
    // Centred on root point (x, y), laid out and lettered at scale. window()
    // is 0 when it could not be made.
    PopupMenu(XDisplay* display, const std::vector<MenuEntry>& items, int x, int y, EditorScale scale);
    ~PopupMenu();  // releases the grabs and destroys the window
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    XId window() const { return popup; }
    // The window is the menu's or one of its open submenus'.
    bool owns(XId window) const;
    // The grabs it could not get yet, tried again (each pump while open).
    void retryGrabs();
    enum class Outcome { Open, Dismissed, Chosen };
    // An XEvent for the popup's window, or a key that reached another window of ours.
    Outcome handle(void* xEvent);
    int chosen() const { return result; }  // the id of the chosen item
    bool hasPointer() const { return pointerGrabbed; }

private:
    struct State;
    XDisplay* display;
    XId popup = 0;
    State* state = nullptr;
    int result = -1;
    bool pointerGrabbed = false, keyboardGrabbed = false;
    int grabTries = 0;
};

// The screen's size in pixels.
void screenSize(XDisplay* display, int& width, int& height);

}  // namespace Zarvex::X11
