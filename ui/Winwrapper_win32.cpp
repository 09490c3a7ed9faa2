// The Win32 half of Winwrapper: the "ZarvexWinwrapper" window class, the
// window procedure, the timer, capture, mouse tracking and the GDI fill.
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <exception>

#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "ui/Cursor.h"
#include "ui/WinMenu.h"
#include "ui/Winwrapper.h"

namespace Zarvex {

struct Winwrapper::Native {
    HWND window = nullptr;
    int depth = 0;         // nesting of our own message handling
    bool closing = false;  // destruction asked for inside it: done when it unwinds
    bool destroyed = false;  // destroyed by the system inside it: the wrapper goes when it unwinds
};

namespace {

// What callOwnerLater posts to the window.
constexpr UINT kCallLater = WM_APP + 0x20;

HINSTANCE instance() { return static_cast<HINSTANCE>(Platform::moduleHandle()); }

// The module's own activation context, made from its manifest (resource 2,
// which asks for version 6 of the common controls) once and kept, so that
// the window class belongs to the same side-by-side context whatever the host uses.
class ActivationContext {
public:
    ~ActivationContext() {
        if (context != INVALID_HANDLE_VALUE) ReleaseActCtx(context);
    }
    HANDLE get() {
        if (context == INVALID_HANDLE_VALUE && !tried) {
            tried = true;
            ACTCTXA request{};
            request.cbSize = sizeof request;
            request.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
            request.hModule = instance();
            request.lpResourceName = MAKEINTRESOURCEA(2);
            context = CreateActCtxA(&request);
        }
        return context;
    }

private:
    HANDLE context = INVALID_HANDLE_VALUE;
    bool tried = false;
};

ActivationContext activationContext;

// Runs call inside the module's activation context; false (and no call) when
// the context cannot be activated.
template <class Call>
bool inModuleContext(Call call) {
    const HANDLE context = activationContext.get();
    ULONG_PTR cookie = 0;
    if (context == INVALID_HANDLE_VALUE || !ActivateActCtx(context, &cookie)) return false;
    call();
    DeactivateActCtx(0, cookie);
    return true;
}

ATOM classAtom = 0;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void registerClass() {
    bool registered = false;
    inModuleContext([&] {
        WNDCLASSEXA c{};
        c.cbSize = sizeof c;
        c.style = CS_DBLCLKS;
        c.lpfnWndProc = windowProcedure;
        c.hInstance = instance();
        c.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
        c.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
        c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        c.lpszClassName = "ZarvexWinwrapper";
        classAtom = RegisterClassExA(&c);
        registered = classAtom != 0;
    });
    if (!registered)
        Platform::showMessageBox("Couldn't create a wrapper windowclass.", "Error!", Platform::kMbIconWarning);
    inModuleContext([] {
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof controls;
        controls.dwICC = 0xFF;
        InitCommonControlsEx(&controls);
    });
}

// When the library goes, its class goes with it.
struct ClassRegistration {
    ~ClassRegistration() {
        if (classAtom) inModuleContext([] { UnregisterClassA(MAKEINTATOM(classAtom), instance()); });
        classAtom = 0;
    }
} classRegistration;

unsigned modifiersOf(WPARAM wParam) { return static_cast<unsigned>((wParam >> 2) & 3); }

Winwrapper* wrapperOf(HWND window) {
    return reinterpret_cast<Winwrapper*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// Decodes one message into the wrapper's handlers; false for messages left to DefWindowProcA.
bool handle(Winwrapper& w, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    using P = Winwrapper::Pointer;
    switch (message) {
    case WM_PAINT:
        // Validated before rendering, so a failing render cannot loop.
        ValidateRect(window, nullptr);
        w.onPaint();
        return true;
    case WM_DESTROY:
    case WM_MOVE:
    case WM_SIZE: return true;
    case WM_CLOSE: w.onClose(); return true;
    case WM_NCDESTROY:
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        w.onDestroyed();
        return true;
    case WM_COMMAND: w.onCommand(static_cast<int>(static_cast<std::uint32_t>(wParam))); return true;
    case WM_TIMER: w.onTimer(); return true;
    case kCallLater: w.onCalledLater(); return true;
    case WM_MOUSEMOVE: {
        w.onPointer(P::Move, x, y, 0, modifiersOf(wParam));
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = window;
        track.dwHoverTime = 0;
        TrackMouseEvent(&track);
        return true;
    }
    case WM_LBUTTONDOWN: w.onPointer(P::Down, x, y, 1, modifiersOf(wParam)); return true;
    case WM_LBUTTONUP: w.onPointer(P::Up, x, y, 1, modifiersOf(wParam)); return true;
    case WM_LBUTTONDBLCLK: w.onPointer(P::DoubleClick, x, y, 1, modifiersOf(wParam)); return true;
    case WM_RBUTTONDOWN: w.onPointer(P::Down, x, y, 2, modifiersOf(wParam)); return true;
    case WM_RBUTTONUP: w.onPointer(P::Up, x, y, 2, modifiersOf(wParam)); return true;
    case WM_RBUTTONDBLCLK: w.onPointer(P::DoubleClick, x, y, 2, modifiersOf(wParam)); return true;
    case WM_MOUSEWHEEL: {
        // Screen coordinates, for real turns and for the ones the plug-in posts.
        RECT r{};
        GetWindowRect(window, &r);
        const short delta = static_cast<short>(HIWORD(wParam));
        w.onWheel(x - r.left, y - r.top, static_cast<float>(delta) * 0.008333334f, modifiersOf(wParam));
        return true;
    }
    case WM_CAPTURECHANGED:
        // Taking the capture again for this same window (a second control,
        // or the menu loop for its owner) does not take it from us.
        if (reinterpret_cast<HWND>(lParam) != window) w.onCaptureChanged();
        return true;
    case WM_MOUSELEAVE: w.onLeave(); return true;
    default: return false;
    }
}

}  // namespace

struct WinwrapperEvents {
    static LRESULT dispatch(Winwrapper& w, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        bool handled = true;
        Winwrapper::Native& n = *w.native;
        if (message == WM_NCDESTROY) {
            if (n.depth > 0) {
                // A host that destroyed its window from a callback made inside
                // our handling: the owner hears it now, the handlers on the
                // stack still use the wrapper, which goes when they are done.
                SetWindowLongPtrA(window, GWLP_USERDATA, 0);
                n.window = nullptr;
                n.destroyed = true;
                if (IFrameController* told = w.owner) {
                    w.owner = nullptr;
                    told->windowDestroyed();
                }
                return 0;
            }
            // The wrapper is gone when this returns.
            handle(w, window, message, wParam, lParam);
            return 0;
        }
        ++n.depth;
        // Nothing may unwind into the host's message loop.
        try {
            handled = handle(w, window, message, wParam, lParam);
        } catch (...) {
        }
        if (--n.depth == 0 && n.destroyed) {
            w.onDestroyed();
            return 0;
        }
        if (n.depth == 0 && n.closing) {
            // Asked for from inside (a host that closed and reopened the
            // editor in a callback): the handlers on the stack are done now.
            DestroyWindow(window);
            return 0;
        }
        return handled ? 0 : DefWindowProcA(window, message, wParam, lParam);
    }
};

namespace {

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Winwrapper* w = wrapperOf(window);
    if (!w) return DefWindowProcA(window, message, wParam, lParam);
    return WinwrapperEvents::dispatch(*w, window, message, wParam, lParam);
}

}  // namespace

void Winwrapper::createWindow(Platform::NativeWindow parentWindow) {
    native = new Native;
    if (!classAtom) registerClass();
    HWND parent = reinterpret_cast<HWND>(parentWindow);
    HWND created = nullptr;
    if (classAtom) {
        inModuleContext([&] {
            created = CreateWindowExA(0, MAKEINTATOM(classAtom), "control",
                                      parent ? WS_CHILD | WS_VISIBLE : WS_VISIBLE, 0, 0, static_cast<int>(width),
                                      static_cast<int>(height), parent, nullptr, instance(), nullptr);
        });
    }
    if (!created) {
        Platform::showMessageBox("Failed to create a control.", "Error!", Platform::kMbIconError);
        return;
    }
    native->window = created;
    SetWindowLongPtrA(created, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void Winwrapper::destroyNative() noexcept {
    delete native;
    native = nullptr;
}

void Winwrapper::destroyNativeWindow() {
    if (!native || !native->window) return;
    if (native->depth > 0) {
        native->closing = true;
        ShowWindow(native->window, SW_HIDE);
        return;
    }
    DestroyWindow(native->window);
}

Platform::NativeWindow Winwrapper::window() const {
    return native ? reinterpret_cast<Platform::NativeWindow>(native->window) : 0;
}

bool Winwrapper::startTimer() { return native->window && SetTimer(native->window, 0, 10, nullptr) != 0; }

void Winwrapper::stopTimer() {
    if (native && native->window) KillTimer(native->window, 0);
}

void Winwrapper::invalidate() {
    if (native->window) RedrawWindow(native->window, nullptr, nullptr, RDW_INVALIDATE);
}

void Winwrapper::postCall() { PostMessageA(native->window, kCallLater, 0, 0); }

void Winwrapper::resizeNative() {
    SetWindowPos(native->window, nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Winwrapper::setSystemCapture() {
    if (native->window) SetCapture(native->window);
}

void Winwrapper::releaseSystemCapture() { ReleaseCapture(); }

bool Winwrapper::systemHasCapture() const { return native->window && GetCapture() == native->window; }

void* Winwrapper::deviceDisplay() const { return nullptr; }

void Winwrapper::fillBlack() {
    HDC dc = GetDC(native->window);
    if (!dc) return;
    RECT r{};
    GetClientRect(native->window, &r);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(native->window, dc);
}

int Winwrapper::showMenu(WinMenu& menu, int x, int y) {
    RECT r{};
    GetWindowRect(native->window, &r);
    const int result = TrackPopupMenu(static_cast<HMENU>(menu.nativeMenu()),
                                      TPM_CENTERALIGN | TPM_RIGHTBUTTON | TPM_VERPOSANIMATION, r.left + x, r.top + y, 0,
                                      native->window, nullptr);
    onMenuClosed();
    return result;
}

// Only reachable from inside the menu's loop (a host timer closing the editor).
void Winwrapper::closeMenu() {
    if (menuOpen) EndMenu();
}

Winwrapper::DeviceGuard::DeviceGuard() : state(nullptr) {}
Winwrapper::DeviceGuard::~DeviceGuard() = default;

// The host's message loop delivers everything.
void Winwrapper::pumpEvents() {}
void Winwrapper::refresh() {}
void Winwrapper::showChanges() {}

void setCursor(CursorShape shape) {
    const char* id = shape == CursorShape::VerticalResize ? IDC_SIZENS
                     : shape == CursorShape::Hand         ? IDC_HAND
                                                          : IDC_ARROW;
    SetCursor(LoadCursorA(nullptr, id));
}

}  // namespace Zarvex
