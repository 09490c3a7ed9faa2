/*
 * Drives real windows through Win32: a plain popup plays the host, input is injected into the
 * system, and pixels and window positions are read back. Queued messages take effect only when the
 * owning thread dispatches them, so the helpers that change a window mostly drain the queue
 * afterwards, and pump does so repeatedly. The search for a window only sleeps between looks,
 * which suits a second thread while a modal loop holds the first. Captured debug text passes
 * through one process-wide string under a mutex.
 */
#include <windows.h>
#include <shlobj.h>

#include <mutex>

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/ui/WindowTestSupport.h"
#include "tools/xgrab/XGrabClient.h"

namespace WindowTest {

const char* const kMenuWindowName = "#32768";

namespace {

// The static's initializer registers the class on the first call only, since a second registration
// of the same name would fail.
const char* parentClass() {
    static const char* name = [] {
        WNDCLASSA c{};
        c.lpfnWndProc = DefWindowProcA;
        c.hInstance = GetModuleHandleA(nullptr);
        c.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        c.lpszClassName = "NorvekraftTestHost";
        RegisterClassA(&c);
        return "NorvekraftTestHost";
    }();
    return name;
}

// Empties the queue without waiting. A null window means every window of the calling thread, so
// this has to run on the thread that created them.
void dispatchPending() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

void send(INPUT input) { SendInput(1, &input, sizeof input); }

WORD virtualKey(const char* name) {
    if (!std::strcmp(name, "Escape")) return VK_ESCAPE;
    if (!std::strcmp(name, "Return")) return VK_RETURN;
    if (!std::strcmp(name, "Down")) return VK_DOWN;
    if (!std::strcmp(name, "Up")) return VK_UP;
    if (!std::strcmp(name, "Shift")) return VK_SHIFT;
    if (!std::strcmp(name, "Control")) return VK_CONTROL;
    // The high byte of VkKeyScanA holds the shift state; the mask drops it, so "a" and "A" name
    // the same key.
    return static_cast<WORD>(VkKeyScanA(name[0]) & 0xFF);
}

}  // namespace

Platform::NativeWindow createParent(int x, int y, unsigned width, unsigned height) {
    // A popup: Wine need not wait for a window manager to frame it.
    HWND w = CreateWindowExA(WS_EX_TOPMOST, parentClass(), "test host", WS_POPUP | WS_CLIPCHILDREN, x, y,
                             static_cast<int>(width), static_cast<int>(height), nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    // Shown without activation, so the focus stays where it was; UpdateWindow then paints without
    // waiting for the queue.
    ShowWindow(w, SW_SHOWNOACTIVATE);
    UpdateWindow(w);
    dispatchPending();
    return reinterpret_cast<Platform::NativeWindow>(w);
}

// Windows lets only the creating thread destroy a window, so call this where createParent ran.
void destroyParent(Platform::NativeWindow window) {
    DestroyWindow(reinterpret_cast<HWND>(window));
    dispatchPending();
}

void resizeParent(Platform::NativeWindow window, unsigned width, unsigned height) {
    // SWP_NOMOVE and SWP_NOZORDER make the call ignore the null and the two zeros; only the size
    // changes.
    SetWindowPos(reinterpret_cast<HWND>(window), nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::uintptr_t makeOwnContextCurrent(Platform::NativeWindow window) {
    HDC dc = GetDC(reinterpret_cast<HWND>(window));
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    // The pixel format must be set before wglCreateContext, and a window accepts one only once,
    // hence the need for a window no device draws into.
    SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd);
    HGLRC context = wglCreateContext(dc);
    wglMakeCurrent(dc, context);
    return reinterpret_cast<std::uintptr_t>(context);
}

void deleteOwnContext(std::uintptr_t context) {
    // Clears whatever context the calling thread has current, even when it is not the one being
    // deleted.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(reinterpret_cast<HGLRC>(context));
}

std::uintptr_t currentContext() { return reinterpret_cast<std::uintptr_t>(wglGetCurrentContext()); }

void hideParent(Platform::NativeWindow window) {
    ShowWindow(reinterpret_cast<HWND>(window), SW_HIDE);
    dispatchPending();
}

void showParent(Platform::NativeWindow window) {
    ShowWindow(reinterpret_cast<HWND>(window), SW_SHOWNOACTIVATE);
    dispatchPending();
}

void pump(int ms, const std::function<void()>& idle) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The body runs at least once, so even 0 ms dispatches messages and calls idle.
    do {
        dispatchPending();
        if (idle) idle();
        // With no handles given, this waits for new messages alone: it wakes when one arrives, or
        // after 3 ms so that idle keeps being called.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 3, QS_ALLINPUT);
    } while (std::chrono::steady_clock::now() < end);
    // Takes what arrived during the last wait or was posted by the last idle.
    dispatchPending();
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs, const std::function<void()>& idle) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so one that comes true during the last wait still
    // counts. If it holds at the start, nothing is dispatched.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        dispatchPending();
        if (idle) idle();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 3, QS_ALLINPUT);
    }
    return true;
}

void clientOrigin(Platform::NativeWindow window, int& x, int& y) {
    POINT p{0, 0};
    ClientToScreen(reinterpret_cast<HWND>(window), &p);
    x = p.x;
    y = p.y;
}

Platform::NativeWindow parentOf(Platform::NativeWindow window) {
    // For a popup GetParent reports the owner; windows from createParent have none and give 0.
    return reinterpret_cast<Platform::NativeWindow>(GetParent(reinterpret_cast<HWND>(window)));
}

Platform::NativeWindow firstChild(Platform::NativeWindow window) {
    // First means topmost in the z-order, not first created.
    return reinterpret_cast<Platform::NativeWindow>(GetWindow(reinterpret_cast<HWND>(window), GW_CHILD));
}

void clientSize(Platform::NativeWindow window, int& width, int& height) {
    // The rectangle starts zeroed, so a window that no longer exists reports 0 by 0.
    RECT r{};
    GetClientRect(reinterpret_cast<HWND>(window), &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
}

void moveTo(int x, int y) {
    SetCursorPos(x, y);
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Absolute input runs from 0 to 65535 across the primary screen. On one 1920 wide, x = 960
    // becomes 960 * 65535 / 1919 = 32784, and the last column, 1919, becomes exactly 65535.
    input.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    send(input);
}

void button(int which, bool press) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Any number other than 2 counts as the left button.
    input.mi.dwFlags = which == 2 ? (press ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP)
                                  : (press ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
    send(input);
}

void click(int which) {
    button(which, true);
    button(which, false);
}

void wheel(int detents) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_WHEEL;
    // One detent is 120. Minus one wraps to 0xFFFFFF88 in the unsigned field, which the system
    // reads back as -120.
    input.mi.mouseData = static_cast<DWORD>(detents * WHEEL_DELTA);
    send(input);
}

void key(const char* name, bool press) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey(name);
    input.ki.dwFlags = press ? 0 : KEYEVENTF_KEYUP;
    send(input);
}

void tap(const char* name) {
    key(name, true);
    key(name, false);
}

// Wine draws GL child windows into X windows of their own, which neither
// GDI nor a second GL context can read back: brisolen-xgrab reads them.
std::uint32_t windowPixel(Platform::NativeWindow window, int x, int y) {
    // Each call fetches the whole surface for one pixel; to examine many points, grabWindow once
    // is cheaper.
    const XGrab::Image image = XGrab::glSurface(window);
    // Tested against the image that came back, so one of zero size also ends as kUnreadable.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return kUnreadable;
    return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

bool blackFillShowsOnGlWindows() { return false; }

// SetCapture works for windows of the calling thread, so this belongs on the parent's thread. The
// window that loses the capture is told by WM_CAPTURECHANGED.
void takeCaptureAway(Platform::NativeWindow parent) { SetCapture(reinterpret_cast<HWND>(parent)); }

void menuKey(Platform::NativeWindow owner, const char* name) {
    HWND w = reinterpret_cast<HWND>(owner);
    const WORD vk = virtualKey(name);
    // The 1 is the repeat count. The messages are posted, so the call returns before the menu has
    // acted on them.
    PostMessageA(w, WM_KEYDOWN, vk, 1);
    // A single letter also brings its character, which menus match against their mnemonics; a name
    // such as "Down" sends only the key messages.
    if (std::strlen(name) == 1) PostMessageA(w, WM_CHAR, static_cast<WPARAM>(name[0]), 1);
    // Besides the repeat count, the two top bits say that the key was down before and is now being
    // released.
    PostMessageA(w, WM_KEYUP, vk, 0xC0000001);
}

std::uint32_t screenPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    // The same value as kUnreadable, which no real pixel can have because its top byte is 0.
    if (c == CLR_INVALID) return 0xFFFFFFFF;
    // A COLORREF keeps red in the low byte, so pure red, 0x000000FF, has to become 0x00FF0000.
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

bool waitForWindow(const char* name, int timeoutMs, Found& found) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A timeout of 0 returns false without looking. On false, found keeps its old contents.
    while (std::chrono::steady_clock::now() < end) {
        // The name is tried as a class and then as a title, among top-level windows only.
        HWND w = FindWindowA(name, nullptr);
        if (!w) w = FindWindowA(nullptr, name);
        if (w && IsWindowVisible(w)) {
            RECT r{};
            GetWindowRect(w, &r);
            found.window = reinterpret_cast<Platform::NativeWindow>(w);
            found.x = r.left;
            found.y = r.top;
            found.width = r.right - r.left;
            found.height = r.bottom - r.top;
            return true;
        }
        // Nothing is dispatched here, so a window of the calling thread would stand still during
        // the wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void answerMessageBox(const Found& found, bool ok) {
    PostMessageA(reinterpret_cast<HWND>(found.window), WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
}

// The system's dialog class, so the caption plays no part and another open dialog would match as
// well.
std::string messageBoxName(const std::string&) { return "#32770"; }

std::string userDefaultsFile(const std::string& product) {
    char folder[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, folder);
    return std::string(folder) + "\\Norvekraft\\" + product + ".defaults";
}

std::string userSettingsFile(const std::string& product) {
    const std::string defaults = userDefaultsFile(product);
    // Nine is the length of ".defaults": "Reverb.defaults" loses it and becomes "Reverb.settings".
    return defaults.substr(0, defaults.size() - 9) + ".settings";
}

namespace {
// Without a debugger, OutputDebugStringA raises this exception first, with
// the length and the text as its arguments.
std::mutex captureMutex;
// Set while a capture lives and guarded by captureMutex. There is one pointer for the process, so
// captures must not overlap.
std::string* captured = nullptr;
LONG CALLBACK onException(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    // The count is checked before the second argument, the text, is read.
    if (r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2) {
        std::lock_guard<std::mutex> lock(captureMutex);
        if (captured) captured->append(reinterpret_cast<const char*>(r->ExceptionInformation[1]));
    }
    // The handler only listens; the search goes on so that OutputDebugStringA's own handling still
    // receives its exception.
    return EXCEPTION_CONTINUE_SEARCH;
}
}  // namespace

DebugOutputCapture::DebugOutputCapture() : state(nullptr) {
    {
        std::lock_guard<std::mutex> lock(captureMutex);
        // The string exists before the handler is registered, so the first message already has a
        // place to go.
        captured = new std::string;
    }
    // A nonzero first argument puts the handler ahead of those already registered.
    state = AddVectoredExceptionHandler(1, onException);
}

DebugOutputCapture::~DebugOutputCapture() {
    // Removed first so that no new message starts; the lock then waits for one still being
    // appended, and the null stops any late one.
    RemoveVectoredExceptionHandler(state);
    std::lock_guard<std::mutex> lock(captureMutex);
    delete captured;
    captured = nullptr;
}

// Returns a copy made under the lock, since another thread may be appending.
std::string DebugOutputCapture::text() {
    std::lock_guard<std::mutex> lock(captureMutex);
    return captured ? *captured : std::string();
}

// Drains only the calling thread's queue, so call it on the thread that owns the windows.
void settle() { dispatchPending(); }

}  // namespace WindowTest
