// The X11 half of Winwrapper. Each editor has its own display connection,
// used only by the thread that opened it; hosts do not pump it, so the
// events are read whenever the editor is given the thread (refresh, from
// effEditIdle and the editor's own operations). The 10 ms timer is a deadline
// checked at each of those; capture is a pointer grab; double clicks are
// told by time and distance, as Windows does for a class with CS_DBLCLKS.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
// X.h names a query class CursorShape; ours is the enum of ui/Cursor.h.
#undef CursorShape

#include <chrono>
#include <cstdlib>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/WheelForward.h"
#include "platform/XDisplay.h"
#include "ui/Cursor.h"
#include "ui/MessageDialog.h"
#include "ui/WinMenu.h"
#include "ui/Winwrapper.h"
#include "ui/X11Support.h"

namespace Zarvex {

using Clock = std::chrono::steady_clock;

namespace {

// The system's defaults for a double click: 500 ms, within a 4 x 4 pixel box.
constexpr Time kDoubleClickMs = 500;
constexpr int kDoubleClickDistance = 2;
constexpr auto kTimerPeriod = std::chrono::milliseconds(10);

constexpr long kEventMask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | LeaveWindowMask;

unsigned modifiersOf(unsigned state) {
    return ((state & ShiftMask) ? 1u : 0u) | ((state & ControlMask) ? 2u : 0u);
}

}  // namespace

struct Winwrapper::Native {
    Winwrapper* wrapper = nullptr;
    Display* display = nullptr;
    ::Window window = 0;
    bool topLevel = false;
    std::thread::id thread;
    Atom wmProtocols = 0, wmDelete = 0, commandAtom = 0, callAtom = 0;
    bool timerRunning = false;
    Clock::time_point deadline;
    bool paintPending = false;
    bool grabbed = false;
    bool gone = false;     // the server destroyed the window (the host destroyed its own)
    bool closing = false;  // our destruction was asked for inside our own event handling
    int depth = 0;  // nesting of our own event handling
    Time lastTime = CurrentTime;
    // The last press, for double clicks.
    bool havePress = false, pressWasDouble = false;
    Time pressTime = 0;
    int pressX = 0, pressY = 0, pressButton = 0;
    // Cursors: the one shown and the one the controls asked for during this event.
    Cursor cursors[3] = {};
    CursorShape shown = CursorShape::Arrow, wanted = CursorShape::Arrow;
    // Wheel turns forwarded by the host, waiting for the next pump (guarded by registryMutex).
    std::vector<float> forwardedWheels;
    bool lost = false;  // the server dropped the connection: the editor falls quiet
    X11::PopupMenu* menu = nullptr;  // the open popup menu, served by the pumps
};

namespace {

std::mutex registryMutex;
std::vector<Winwrapper::Native*>* registry() {
    static auto* list = new std::vector<Winwrapper::Native*>;  // outlives every static destructor
    return list;
}

// The wrapper whose event is being handled on this thread, for setCursor.
thread_local Winwrapper::Native* dispatching = nullptr;

struct DispatchScope {
    Winwrapper::Native* previous;
    explicit DispatchScope(Winwrapper::Native* n) : previous(dispatching) { dispatching = n; }
    ~DispatchScope() { dispatching = previous; }
};

void applyCursor(Winwrapper::Native& n) {
    if (n.wanted == n.shown || !n.window) return;
    const int index = static_cast<int>(n.wanted);
    if (!n.cursors[index]) {
        static const unsigned shapes[3] = {XC_left_ptr, XC_sb_v_double_arrow, XC_hand2};
        n.cursors[index] = XCreateFontCursor(n.display, shapes[index]);
    }
    XDefineCursor(n.display, n.window, n.cursors[index]);
    n.shown = n.wanted;
}

// True when the deepest window under the pointer is ours; also its position and modifiers.
bool pointerOver(Winwrapper::Native& n, int& x, int& y, unsigned& modifiers) {
    ::Window root = 0, child = 0, current = DefaultRootWindow(n.display);
    int rootX = 0, rootY = 0;
    unsigned state = 0;
    ::Window deepest = 0;
    for (int depth = 0; depth < 64 && current; ++depth) {
        if (!XQueryPointer(n.display, current, &root, &child, &rootX, &rootY, &x, &y, &state)) return false;
        deepest = current;
        current = child;
    }
    if (deepest != n.window) return false;
    modifiers = modifiersOf(state);
    return true;
}

// The host forwards a wheel turn it received (vendorSpecific): the editor
// under the pointer takes it at its next pump, on its own thread, which is
// the only one that may use its display connection.
bool forwardWheel(float distance) {
    std::lock_guard<std::mutex> lock(registryMutex);
    bool taken = false;
    for (Winwrapper::Native* n : *registry()) {
        if (n->gone || !n->window) continue;
        if (n->thread == std::this_thread::get_id()) {
            int x = 0, y = 0;
            unsigned modifiers = 0;
            X11::ErrorTrap trap(n->display);
            if (!pointerOver(*n, x, y, modifiers)) continue;
        }
        n->forwardedWheels.push_back(distance);
        taken = true;
    }
    return taken;
}

// The size of the editor whose window owns a dialog; 100 % for any other owner.
EditorScale scaleOfOwner(Platform::NativeWindow owner) {
    if (!owner) return EditorScale::Percent100;
    std::lock_guard<std::mutex> lock(registryMutex);
    for (Winwrapper::Native* n : *registry())
        if (n->window == static_cast<::Window>(owner) && n->wrapper && n->thread == std::this_thread::get_id() &&
            !n->wrapper->children.empty())
            return n->wrapper->children.front()->editorScale();
    return EditorScale::Percent100;
}

bool showDialog(const char* text, const char* caption, std::uint32_t style, Platform::NativeWindow owner,
                int* answer) {
    return showMessageDialog(text, caption, style, owner, answer, scaleOfOwner(owner));
}

// The Linux services the editor layer provides to the rest of the plug-in.
const bool installed = [] {
    Platform::setWheelForwarder(&forwardWheel);
    Platform::setSystemMessageBoxProvider(&showDialog);
    return true;
}();

}  // namespace

// Everything between the X event and the portable handlers.
struct WinwrapperEvents {
    static void decode(Winwrapper& w, XEvent& e) {
        Winwrapper::Native& n = *w.native;
        if (n.menu && menuEvent(w, e)) return;
        if (e.xany.window != n.window) return;
        using P = Winwrapper::Pointer;
        switch (e.type) {
        case Expose:
            if (e.xexpose.count == 0) n.paintPending = true;
            break;
        case DestroyNotify:
            if (e.xdestroywindow.window == n.window) n.gone = true;
            break;
        case UnmapNotify:
            // An unviewable window loses its grab.
            n.grabbed = false;
            endCapture(w);
            break;
        case ClientMessage:
            if (e.xclient.message_type == n.commandAtom) {
                w.onCommand(static_cast<int>(e.xclient.data.l[0]));
            } else if (e.xclient.message_type == n.callAtom) {
                w.onCalledLater();
            } else if (e.xclient.message_type == n.wmProtocols &&
                       static_cast<Atom>(e.xclient.data.l[0]) == n.wmDelete) {
                w.onClose();
            }
            break;
        case MotionNotify: {
            // Like WM_MOUSEMOVE, motion is coalesced, but only up to the next
            // event of another kind: a press or release keeps its place.
            while (XEventsQueued(n.display, QueuedAfterReading) > 0) {
                XEvent next;
                XPeekEvent(n.display, &next);
                if (next.type != MotionNotify || next.xany.window != n.window) break;
                XNextEvent(n.display, &e);
            }
            n.lastTime = e.xmotion.time;
            pointer(w, P::Move, e.xmotion.x, e.xmotion.y, 0, e.xmotion.state);
            break;
        }
        case ButtonPress: {
            n.lastTime = e.xbutton.time;
            const unsigned b = e.xbutton.button;
            const unsigned modifiers = modifiersOf(e.xbutton.state);
            if (b == Button4 || b == Button5) {
                // One press per detent; button 4 turns away from the user.
                const DispatchScope scope(&n);
                w.onWheel(e.xbutton.x, e.xbutton.y, b == Button4 ? 1.0f : -1.0f, modifiers);
                break;
            }
            if (b != Button1 && b != Button3) break;
            const int button = b == Button1 ? 1 : 2;
            const bool isDouble = n.havePress && !n.pressWasDouble && n.pressButton == button &&
                                  e.xbutton.time - n.pressTime <= kDoubleClickMs &&
                                  std::abs(e.xbutton.x - n.pressX) <= kDoubleClickDistance &&
                                  std::abs(e.xbutton.y - n.pressY) <= kDoubleClickDistance;
            n.havePress = true;
            n.pressWasDouble = isDouble;
            n.pressTime = e.xbutton.time;
            n.pressX = e.xbutton.x;
            n.pressY = e.xbutton.y;
            n.pressButton = button;
            pointer(w, isDouble ? P::DoubleClick : P::Down, e.xbutton.x, e.xbutton.y, button, e.xbutton.state);
            break;
        }
        case ButtonRelease: {
            n.lastTime = e.xbutton.time;
            const unsigned b = e.xbutton.button;
            if (b != Button1 && b != Button3) break;
            pointer(w, P::Up, e.xbutton.x, e.xbutton.y, b == Button1 ? 1 : 2, e.xbutton.state);
            break;
        }
        case LeaveNotify:
            if (e.xcrossing.mode == NotifyGrab || e.xcrossing.mode == NotifyUngrab) {
                // Another client took the pointer, or the server ended our
                // grab (the window became unviewable): our capture is gone.
                n.grabbed = false;
                endCapture(w);
                w.onLeave();
            } else if (!w.captured) {
                // While we hold the capture the pointer is still ours, as on Windows.
                w.onLeave();
            }
            break;
        default: break;
        }
    }

    // The open menu's share of the events: its own window's, the keys, and
    // the editor window's pointer events, which belong to the menu while it
    // is open (a press there dismisses it). true when the event was taken.
    static bool menuEvent(Winwrapper& w, XEvent& e) {
        Winwrapper::Native& n = *w.native;
        const bool forMenu = n.menu->owns(e.xany.window) || e.type == KeyPress;
        const bool pointerHere = e.xany.window == n.window &&
                                 (e.type == ButtonPress || e.type == ButtonRelease || e.type == MotionNotify ||
                                  e.type == LeaveNotify || e.type == EnterNotify);
        if (!forMenu && !pointerHere) return false;
        if (pointerHere && e.type != ButtonPress) return true;
        const X11::PopupMenu::Outcome outcome = n.menu->handle(&e);
        if (outcome != X11::PopupMenu::Outcome::Open)
            closePopup(w, outcome == X11::PopupMenu::Outcome::Chosen ? n.menu->chosen() : -1);
        return true;
    }

    static void closePopup(Winwrapper& w, int chosen) {
        Winwrapper::Native& n = *w.native;
        if (!n.menu) return;
        delete n.menu;
        n.menu = nullptr;
        if (chosen >= 0 && !n.gone) {
            // Queued like the system's WM_COMMAND: it arrives after the menu is gone.
            XEvent command{};
            command.xclient.type = ClientMessage;
            command.xclient.window = n.window;
            command.xclient.message_type = n.commandAtom;
            command.xclient.format = 32;
            command.xclient.data.l[0] = chosen;
            XSendEvent(n.display, n.window, False, NoEventMask, &command);
        }
        const DispatchScope scope(&n);
        w.onMenuClosed();
        applyCursor(n);
    }

    // The capture ends without a release reaching us: the drag ends.
    static void endCapture(Winwrapper& w) {
        if (!w.captured) return;
        const DispatchScope scope(w.native);
        w.captureMouse(nullptr);
    }

    // A drag whose release never came (the host hid the window and stopped
    // pumping; the grab failed or was lost) ends at the first pump that sees
    // no button held or the window unviewable. Only while capturing.
    static void checkCapture(Winwrapper& w) {
        Winwrapper::Native& n = *w.native;
        if (!w.captured || n.gone || n.closing) return;
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned state = 0;
        XWindowAttributes a{};
        const bool viewable = XGetWindowAttributes(n.display, n.window, &a) && a.map_state == IsViewable;
        const bool held = XQueryPointer(n.display, n.window, &root, &child, &rootX, &rootY, &x, &y, &state) &&
                          (state & (Button1Mask | Button3Mask)) != 0;
        if (viewable && held) return;
        if (n.grabbed && !viewable) n.grabbed = false;  // the server ended it
        endCapture(w);
    }

    static void pointer(Winwrapper& w, Winwrapper::Pointer kind, int x, int y, int button, unsigned state) {
        Winwrapper::Native& n = *w.native;
        const DispatchScope scope(&n);
        // The class cursor shows unless the control sets another; under a
        // capture the cursor stays what the capturing control made it.
        if (!w.captured) n.wanted = CursorShape::Arrow;
        w.onPointer(kind, x, y, button, modifiersOf(state));
        applyCursor(n);
    }

    static void serviceDue(Winwrapper& w) {
        Winwrapper::Native& n = *w.native;
        if (n.gone || n.closing) return;
        if (n.timerRunning && Clock::now() >= n.deadline) {
            // Like WM_TIMER: at most one tick per pump, however late.
            n.deadline = Clock::now() + kTimerPeriod;
            w.onTimer();
        }
        if (n.paintPending && !n.gone) {
            n.paintPending = false;
            w.onPaint();
        }
    }
};

void Winwrapper::createWindow(Platform::NativeWindow parentWindow) {
    native = new Native;
    native->wrapper = this;
    native->thread = std::this_thread::get_id();
    // A server that takes the connection and never answers costs a bounded wait.
    Display* display = Platform::openDisplayBounded();
    if (!display) {
        Platform::showMessageBox("Failed to create a control.", "Error!", Platform::kMbIconError);
        return;
    }
    X11::watchConnection(display, &native->lost);
    ::Window created = 0;
    {
        X11::ErrorTrap trap(display);
        const ::Window parent = parentWindow ? static_cast<::Window>(parentWindow) : DefaultRootWindow(display);
        created = X11::createGLWindow(display, parent, 0, 0, width, height, false, kEventMask);
        if (created && !parentWindow) {
            // A window of its own: a fixed-size top-level that the window manager may close.
            XStoreName(display, created, "control");
            XSizeHints hints{};
            hints.flags = PMinSize | PMaxSize;
            hints.min_width = hints.max_width = static_cast<int>(width);
            hints.min_height = hints.max_height = static_cast<int>(height);
            XSetWMNormalHints(display, created, &hints);
        }
        if (created) XMapWindow(display, created);
        if (!trap.clean() || native->lost) created = 0;
    }
    if (!created) {
        XCloseDisplay(display);
        Platform::showMessageBox("Failed to create a control.", "Error!", Platform::kMbIconError);
        return;
    }
    native->display = display;
    native->window = created;
    native->topLevel = !parentWindow;
    {
        X11::ErrorTrap trap(display);
        native->wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
        native->wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
        native->commandAtom = XInternAtom(display, "_ZARVEX_COMMAND", False);
        native->callAtom = XInternAtom(display, "_ZARVEX_CALL", False);
        if (native->topLevel) XSetWMProtocols(display, created, &native->wmDelete, 1);
    }
    // The first paint does not wait for an Expose: a host that never lets us
    // read events still sees the editor once it is mapped at open.
    native->paintPending = true;
    std::lock_guard<std::mutex> lock(registryMutex);
    registry()->push_back(native);
}

void Winwrapper::destroyNative() noexcept {
    if (!native) return;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        auto* list = registry();
        for (auto it = list->begin(); it != list->end(); ++it) {
            if (*it == native) {
                list->erase(it);
                break;
            }
        }
    }
    if (native->display) {
        // Closing destroys whatever of ours is left on the server.
        X11::ErrorTrap trap(native->display);
        delete native->menu;
        native->menu = nullptr;
        if (!native->lost) {
            if (native->grabbed) XUngrabPointer(native->display, CurrentTime);
            if (native->window && !native->gone) XDestroyWindow(native->display, native->window);
            XSync(native->display, False);
        }
        trap.closing();
        XCloseDisplay(native->display);
    }
    if (dispatching == native) dispatching = nullptr;
    delete native;
    native = nullptr;
}

// The X window goes last, in destroyNative, as an HWND outlives its
// WM_NCDESTROY: the tree and the device are released while it still exists.
void Winwrapper::destroyNativeWindow() {
    if (!native || !native->window) return;
    if (native->depth > 0) {
        native->closing = true;  // the pump finishes it when our handling unwinds
        return;
    }
    const X11::ThreadErrorTrap trap;
    onDestroyed();
}

Platform::NativeWindow Winwrapper::window() const {
    return native ? static_cast<Platform::NativeWindow>(native->window) : 0;
}

bool Winwrapper::startTimer() {
    if (!native->window) return false;
    native->timerRunning = true;
    native->deadline = Clock::now() + kTimerPeriod;
    return true;
}

void Winwrapper::stopTimer() {
    if (native) native->timerRunning = false;
}

void Winwrapper::invalidate() {
    if (native->window) native->paintPending = true;
}

void Winwrapper::postCall() {
    Native& n = *native;
    if (!n.window || n.gone || n.lost) return;
    X11::ErrorTrap trap(n.display);
    XEvent call{};
    call.xclient.type = ClientMessage;
    call.xclient.window = n.window;
    call.xclient.message_type = n.callAtom;
    call.xclient.format = 32;
    XSendEvent(n.display, n.window, False, NoEventMask, &call);
    XFlush(n.display);
}

void Winwrapper::resizeNative() {
    Native& n = *native;
    if (!n.window || n.gone || n.lost) return;
    X11::ErrorTrap trap(n.display);
    if (n.topLevel) {
        // A window of its own stays fixed in size, at the new one.
        XSizeHints hints{};
        hints.flags = PMinSize | PMaxSize;
        hints.min_width = hints.max_width = static_cast<int>(width);
        hints.min_height = hints.max_height = static_cast<int>(height);
        XSetWMNormalHints(n.display, n.window, &hints);
    }
    XResizeWindow(n.display, n.window, width, height);
    XFlush(n.display);
}

void Winwrapper::setSystemCapture() {
    Native& n = *native;
    if (!n.window || n.gone) return;
    X11::ErrorTrap trap(n.display);
    n.grabbed = XGrabPointer(n.display, n.window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                             GrabModeAsync, GrabModeAsync, None, None, n.lastTime) == GrabSuccess;
}

void Winwrapper::releaseSystemCapture() {
    Native& n = *native;
    if (!n.grabbed) return;
    {
        X11::ErrorTrap trap(n.display);
        XUngrabPointer(n.display, n.lastTime);
    }
    n.grabbed = false;
    // ReleaseCapture tells the window at once.
    onCaptureChanged();
}

bool Winwrapper::systemHasCapture() const { return native->grabbed; }

void* Winwrapper::deviceDisplay() const { return native ? native->display : nullptr; }

void Winwrapper::fillBlack() {
    Native& n = *native;
    if (!n.window || n.gone) return;
    X11::ErrorTrap trap(n.display);
    GC gc = XCreateGC(n.display, n.window, 0, nullptr);
    XSetForeground(n.display, gc, BlackPixel(n.display, DefaultScreen(n.display)));
    XFillRectangle(n.display, n.window, gc, 0, 0, width, height);
    XFreeGC(n.display, gc);
}

namespace {

std::vector<X11::MenuEntry> menuEntries(const WinMenu& menu) {
    std::vector<X11::MenuEntry> entries;
    for (const WinMenu::Item& item : menu.items()) {
        X11::MenuEntry entry;
        entry.text = item.text;
        entry.id = item.id;
        entry.enabled = item.enabled;
        entry.separator = item.separator;
        entry.checked = item.checked;
        if (item.submenu) {
            entry.opensSubmenu = true;
            entry.submenu = menuEntries(*item.submenu);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

int Winwrapper::showMenu(WinMenu& menu, int x, int y) {
    Native& n = *native;
    if (!n.window || n.gone || n.lost) {
        onMenuClosed();
        return 0;
    }
    const std::vector<X11::MenuEntry> entries = menuEntries(menu);
    X11::ErrorTrap trap(n.display);
    int rootX = x, rootY = y;
    ::Window child = 0;
    XTranslateCoordinates(n.display, n.window, DefaultRootWindow(n.display), x, y, &rootX, &rootY, &child);
    // The capture goes to the menu, as to the system's menu loop.
    if (n.grabbed) {
        XUngrabPointer(n.display, CurrentTime);
        n.grabbed = false;
    }
    const EditorScale scale = menu.menuOwner() ? menu.menuOwner()->editorScale() : EditorScale::Percent100;
    n.menu = new X11::PopupMenu(n.display, entries, rootX, rootY, scale);
    if (!n.menu->window()) WinwrapperEvents::closePopup(*this, -1);
    return 1;
}

void Winwrapper::closeMenu() {
    if (!native || !native->menu) return;
    X11::ErrorTrap trap(native->display);
    WinwrapperEvents::closePopup(*this, -1);
}

void Winwrapper::pumpEvents() {
    Native& n = *native;
    if (!n.display || n.depth > 0) return;
    ++n.depth;
    try {
        X11::ErrorTrap trap(n.display);
        std::vector<float> wheels;
        {
            std::lock_guard<std::mutex> lock(registryMutex);
            wheels.swap(n.forwardedWheels);
        }
        for (float distance : wheels) {
            int x = 0, y = 0;
            unsigned modifiers = 0;
            if (!n.gone && !n.lost && pointerOver(n, x, y, modifiers)) {
                const DispatchScope scope(&n);
                onWheel(x, y, distance, modifiers);
            }
        }
        if (n.menu) n.menu->retryGrabs();
        while (!n.gone && !n.closing && !n.lost && XPending(n.display)) {
            XEvent e;
            XNextEvent(n.display, &e);
            WinwrapperEvents::decode(*this, e);
        }
        if (!n.lost) {
            WinwrapperEvents::checkCapture(*this);
            WinwrapperEvents::serviceDue(*this);
        }
    } catch (...) {
        // Nothing may unwind into the host.
    }
    --n.depth;
    if (n.gone || n.closing) {
        const X11::ThreadErrorTrap trap;
        onDestroyed();
    }
}

Winwrapper::DeviceGuard::DeviceGuard() : state(new X11::ThreadErrorTrap) {}
Winwrapper::DeviceGuard::~DeviceGuard() { delete static_cast<X11::ThreadErrorTrap*>(state); }

void Winwrapper::refresh() {
    if (native && native->thread == std::this_thread::get_id()) pumpEvents();
}

void Winwrapper::showChanges() {
    Native& n = *native;
    if (!n.display || n.depth > 0 || n.gone || n.closing || n.lost) return;
    if (n.thread != std::this_thread::get_id()) return;
    ++n.depth;
    try {
        X11::ErrorTrap trap(n.display);
        XEvent e;
        while (XCheckTypedWindowEvent(n.display, n.window, Expose, &e)) WinwrapperEvents::decode(*this, e);
        if (XCheckTypedWindowEvent(n.display, n.window, DestroyNotify, &e)) n.gone = true;
        if (!n.gone && !n.lost) {
            onTimer();
            if (n.paintPending) {
                n.paintPending = false;
                onPaint();
            }
        }
    } catch (...) {
    }
    --n.depth;
}

void setCursor(CursorShape shape) {
    if (dispatching) dispatching->wanted = shape;
}

}  // namespace Zarvex
