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
#include "platform/HostChange.h"
#include "platform/WheelForward.h"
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
    Atom wmProtocols = 0, wmDelete = 0, commandAtom = 0;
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
};

namespace {

std::mutex registryMutex;
std::vector<Winwrapper::Native*>* registry() {
    static auto* list = new std::vector<Winwrapper::Native*>;  // outlives every static destructor
    return list;
}

// Which threads own an editor, readable from any thread without a lock or
// the heap: the host-change hook runs on the audio thread too and must find
// nothing there at the cost of a few loads.
constexpr int kThreadSlots = 32;
std::atomic<std::thread::id> editorThreads[kThreadSlots];

void claimThreadSlot(std::thread::id thread) {
    for (auto& slot : editorThreads) {
        std::thread::id empty;
        if (slot.compare_exchange_strong(empty, thread)) return;
    }
}

void releaseThreadSlot(std::thread::id thread) {
    for (auto& slot : editorThreads) {
        std::thread::id expected = thread;
        if (slot.compare_exchange_strong(expected, std::thread::id())) return;
    }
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

bool showDialog(const char* text, const char* caption, std::uint32_t style, Platform::NativeWindow owner,
                int* answer) {
    return showMessageDialog(text, caption, style, owner, answer);
}

void onHostChange();

// The Linux services the editor layer provides to the rest of the plug-in.
const bool installed = [] {
    Platform::setWheelForwarder(&forwardWheel);
    Platform::setSystemMessageBoxProvider(&showDialog);
    Platform::setHostChangeHook(&onHostChange);
    return true;
}();

// The menu's modal loop leaves the editor window's own events to us.
class MenuClient : public X11::ModalClient {
public:
    MenuClient(Winwrapper& wrapper, Winwrapper::Native& native, void (*decode)(Winwrapper&, XEvent&, bool))
        : wrapper(wrapper), native(native), decode(decode) {}
    void otherEvent(void* e) override { decode(wrapper, *static_cast<XEvent*>(e), true); }
    int msUntilDue() override {
        if (native.paintPending) return 0;
        if (!native.timerRunning) return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(native.deadline - Clock::now());
        return left.count() < 0 ? 0 : static_cast<int>(left.count());
    }
    void serviceDue() override;
    bool abandoned() override { return native.gone || native.closing; }

private:
    Winwrapper& wrapper;
    Winwrapper::Native& native;
    void (*decode)(Winwrapper&, XEvent&, bool);
};

}  // namespace

// Everything between the X event and the portable handlers.
struct WinwrapperEvents {
    static void decode(Winwrapper& w, XEvent& e, bool inMenu) {
        Winwrapper::Native& n = *w.native;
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
            if (n.grabbed) {
                n.grabbed = false;
                w.onCaptureChanged();
            }
            break;
        case ClientMessage:
            if (e.xclient.message_type == n.commandAtom) {
                w.onCommand(static_cast<int>(e.xclient.data.l[0]));
            } else if (e.xclient.message_type == n.wmProtocols &&
                       static_cast<Atom>(e.xclient.data.l[0]) == n.wmDelete) {
                w.onClose();
            }
            break;
        case MotionNotify: {
            if (inMenu) break;
            // Like WM_MOUSEMOVE, motion is coalesced: only the latest position counts.
            while (XCheckTypedWindowEvent(n.display, n.window, MotionNotify, &e)) {
            }
            n.lastTime = e.xmotion.time;
            pointer(w, P::Move, e.xmotion.x, e.xmotion.y, 0, e.xmotion.state);
            break;
        }
        case ButtonPress: {
            if (inMenu) break;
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
            if (inMenu) break;
            n.lastTime = e.xbutton.time;
            const unsigned b = e.xbutton.button;
            if (b != Button1 && b != Button3) break;
            pointer(w, P::Up, e.xbutton.x, e.xbutton.y, b == Button1 ? 1 : 2, e.xbutton.state);
            break;
        }
        case LeaveNotify:
            if (inMenu) break;
            if (e.xcrossing.mode == NotifyGrab) {
                // Another client took the pointer: our capture is gone.
                if (n.grabbed) {
                    n.grabbed = false;
                    w.onCaptureChanged();
                }
                w.onLeave();
            } else if (e.xcrossing.mode == NotifyUngrab && n.grabbed) {
                // The server ended our grab (the window became unviewable).
                n.grabbed = false;
                w.onCaptureChanged();
                w.onLeave();
            } else if (!n.grabbed) {
                // While we hold the capture the pointer is still ours, as on Windows.
                w.onLeave();
            }
            break;
        default: break;
        }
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

void MenuClient::serviceDue() { WinwrapperEvents::serviceDue(wrapper); }

void Winwrapper::createWindow(Platform::NativeWindow parentWindow) {
    native = new Native;
    native->wrapper = this;
    native->thread = std::this_thread::get_id();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        Platform::showMessageBox("Failed to create a control.", "Error!", Platform::kMbIconError);
        return;
    }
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
        if (!trap.clean()) created = 0;
    }
    if (!created) {
        XCloseDisplay(display);
        Platform::showMessageBox("Failed to create a control.", "Error!", Platform::kMbIconError);
        return;
    }
    native->display = display;
    native->window = created;
    native->topLevel = !parentWindow;
    native->wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
    native->wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
    native->commandAtom = XInternAtom(display, "_ZARVEX_COMMAND", False);
    if (native->topLevel) XSetWMProtocols(display, created, &native->wmDelete, 1);
    XSync(display, False);
    // The first paint does not wait for an Expose: a host that never lets us
    // read events still sees the editor once it is mapped at open.
    native->paintPending = true;
    claimThreadSlot(native->thread);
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
        releaseThreadSlot(native->thread);
        // Closing destroys whatever of ours is left on the server.
        X11::ErrorTrap trap(native->display);
        if (native->grabbed) XUngrabPointer(native->display, CurrentTime);
        if (native->window && !native->gone) XDestroyWindow(native->display, native->window);
        XSync(native->display, False);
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

void Winwrapper::fillBlack() {
    Native& n = *native;
    if (!n.window || n.gone) return;
    X11::ErrorTrap trap(n.display);
    GC gc = XCreateGC(n.display, n.window, 0, nullptr);
    XSetForeground(n.display, gc, BlackPixel(n.display, DefaultScreen(n.display)));
    XFillRectangle(n.display, n.window, gc, 0, 0, width, height);
    XFreeGC(n.display, gc);
}

int Winwrapper::showMenu(WinMenu& menu, int x, int y) {
    Native& n = *native;
    if (!n.window || n.gone) return 0;
    std::vector<X11::MenuEntry> entries;
    for (const WinMenu::Item& item : menu.items()) entries.push_back({item.text, item.id, item.enabled, item.separator});
    int rootX = x, rootY = y;
    int chosen = -1;
    {
        X11::ErrorTrap trap(n.display);
        ::Window child = 0;
        XTranslateCoordinates(n.display, n.window, DefaultRootWindow(n.display), x, y, &rootX, &rootY, &child);
        // The capture goes to the menu, as to the system's menu loop.
        if (n.grabbed) {
            XUngrabPointer(n.display, CurrentTime);
            n.grabbed = false;
        }
        ++n.depth;
        MenuClient client(*this, n, &WinwrapperEvents::decode);
        chosen = X11::runPopupMenu(n.display, entries, rootX, rootY, client);
        --n.depth;
        if (chosen >= 0 && !n.gone) {
            // Queued like the system's WM_COMMAND: it arrives after show returns.
            XEvent command{};
            command.xclient.type = ClientMessage;
            command.xclient.window = n.window;
            command.xclient.message_type = n.commandAtom;
            command.xclient.format = 32;
            command.xclient.data.l[0] = chosen;
            XSendEvent(n.display, n.window, False, NoEventMask, &command);
        }
    }
    return 1;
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
            if (!n.gone && pointerOver(n, x, y, modifiers)) {
                const DispatchScope scope(&n);
                onWheel(x, y, distance, modifiers);
            }
        }
        while (!n.gone && !n.closing && XPending(n.display)) {
            XEvent e;
            XNextEvent(n.display, &e);
            WinwrapperEvents::decode(*this, e, false);
        }
        if (n.grabbed && !n.gone && !n.closing) {
            // A window that stopped being viewable (the host hid an ancestor)
            // has lost its grab without telling us.
            XWindowAttributes a{};
            if (!XGetWindowAttributes(n.display, n.window, &a) || a.map_state != IsViewable) {
                n.grabbed = false;
                onCaptureChanged();
            }
        }
        WinwrapperEvents::serviceDue(*this);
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

namespace {

// A host that changed a parameter, program or chunk on an editor's thread
// sees the change drawn before its call returns, even if it never calls
// effEditIdle: the editors of this thread poll and paint now. Only drawing:
// input stays queued for the editor's own time, so no edit or menu starts
// inside the host's call.
void onHostChange() {
    const std::thread::id self = std::this_thread::get_id();
    bool owner = false;
    for (const auto& slot : editorThreads) owner = owner || slot.load(std::memory_order_relaxed) == self;
    if (!owner) return;
    std::vector<Winwrapper*> mine;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        for (Winwrapper::Native* n : *registry())
            if (n->thread == self) mine.push_back(n->wrapper);
    }
    for (Winwrapper* w : mine) w->showChanges();
}

}  // namespace

void Winwrapper::showChanges() {
    Native& n = *native;
    if (!n.display || n.depth > 0 || n.gone || n.closing) return;
    ++n.depth;
    try {
        X11::ErrorTrap trap(n.display);
        XEvent e;
        while (XCheckTypedWindowEvent(n.display, n.window, Expose, &e)) WinwrapperEvents::decode(*this, e, false);
        if (XCheckTypedWindowEvent(n.display, n.window, DestroyNotify, &e)) n.gone = true;
        if (!n.gone) {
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
