/*
 * Drives a real X server for the UI tests: it creates and changes host windows, injects pointer
 * and keyboard input through XTest, finds windows by title and reads pixels back from the screen.
 * X requests go over one connection that display() opens on first use, with a recursive mutex
 * around them so that helpers may call each other and run on two threads. Helpers that change a
 * window or send input finish with XSync, so the server has handled the request when they return.
 * The waiting helpers sleep without the lock. The rest redirects stderr into a file and builds the
 * paths of settings files.
 */
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "tests/ui/WindowTestSupport.h"

namespace WindowTest {

const char* const kMenuWindowName = "Brisolen menu";

namespace {

// The tests' own connection; XTest input and the watcher use it, so it is
// guarded (the watcher runs on another thread while the editor's loop waits).
std::recursive_mutex connectionMutex;
// Null until display() has opened the connection; onTestError compares against it to tell our
// requests from those of other connections.
Display* testDisplay = nullptr;
XErrorHandler defaultHandler = nullptr;

// The watcher walks windows that the plug-in may destroy at any moment: its
// own requests on a window that went are no fault. Anyone else's error still
// ends the program, as Xlib's default does.
int onTestError(Display* d, XErrorEvent* event) {
    // Xlib goes on after the handler returns, so the failed request shows up only as a zero
    // result, which findNamed and titleOf check for.
    if (d == testDisplay) return 0;
    return defaultHandler ? defaultHandler(d, event) : 0;
}

// The static local opens the connection once, even if two threads come here first together. It
// stays open until the process ends.
Display* display() {
    static Display* d = [] {
        Display* opened = XOpenDisplay(nullptr);
        if (!opened) {
            std::fprintf(stderr, "these tests need an X display: set DISPLAY or run them through scripts/with-display\n");
            std::abort();
        }
        // Set before the handler is installed, so that the handler can already recognise this
        // connection.
        testDisplay = opened;
        // An Xlib error handler holds for the whole process, so the earlier one is kept and gets
        // the errors of other connections.
        defaultHandler = XSetErrorHandler(onTestError);
        // Keeps Mesa's driver loaded while editors open and close their own
        // connections, so that the leak checker can still name the blocks
        // the driver keeps (tests/render/lsan.supp) at exit.
        int attributes[] = {GLX_RGBA, None};
        if (XVisualInfo* v = glXChooseVisual(opened, DefaultScreen(opened), attributes)) XFree(v);
        return opened;
    }();
    return d;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// Empty when the window has no name or is already gone. XFetchName allocates the name, so it is
// copied and then freed.
std::string titleOf(Display* d, ::Window w) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(d, w, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

::Window findNamed(Display* d, ::Window under, const char* name) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // The window can vanish between being listed and being queried; that counts as not found.
    if (!XQueryTree(d, under, &root, &parent, &children, &count)) return 0;
    ::Window found = 0;
    // XQueryTree lists children from bottom to top, so counting down meets the topmost first. With
    // count 3 this visits 2, 1, 0; with count 0 the unsigned index never enters the loop.
    for (unsigned i = count; i-- > 0 && !found;) {
        XWindowAttributes a;
        // A window that is unmapped or has another title is not a match itself, but its children
        // are still searched.
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && titleOf(d, children[i]) == name)
            found = children[i];
        else
            found = findNamed(d, children[i], name);
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

Platform::NativeWindow createParent(int x, int y, unsigned width, unsigned height) {
    Lock lock(connectionMutex);
    Display* d = display();
    XSetWindowAttributes a{};
    // Keeps a window manager from moving or framing the window, so that x and y are its true
    // screen position; the tests compute pointer positions from them.
    a.override_redirect = True;
    a.background_pixel = 0x808080;
    ::Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, width, height, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XStoreName(d, w, "test host");
    XMapRaised(d, w);
    // The window must exist on the server before its id is used over another connection, since
    // requests of separate connections have no order between them.
    XSync(d, False);
    return w;
}

// The server destroys the children along with it, including those another connection created.
void destroyParent(Platform::NativeWindow window) {
    Lock lock(connectionMutex);
    XDestroyWindow(display(), window);
    XSync(display(), False);
}

void resizeParent(Platform::NativeWindow window, unsigned width, unsigned height) {
    Lock lock(connectionMutex);
    XResizeWindow(display(), window, width, height);
    XSync(display(), False);
}

std::uintptr_t makeOwnContextCurrent(Platform::NativeWindow window) {
    Lock lock(connectionMutex);
    Display* d = display();
    XWindowAttributes attributes;
    XGetWindowAttributes(d, static_cast<::Window>(window), &attributes);
    XVisualInfo pattern{};
    // A GLX context can only be made current on a window with a compatible visual, so the context
    // is built from the window's own.
    pattern.visualid = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    XVisualInfo* visual = XGetVisualInfo(d, VisualIDMask, &pattern, &count);
    GLXContext context = glXCreateContext(d, visual, nullptr, True);
    XFree(visual);
    glXMakeCurrent(d, static_cast<::Window>(window), context);
    return reinterpret_cast<std::uintptr_t>(context);
}

void deleteOwnContext(std::uintptr_t context) {
    Lock lock(connectionMutex);
    // A context that is still current is not freed until it is let go. This releases the calling
    // thread's context, so call it on the thread that made it current.
    glXMakeCurrent(display(), None, nullptr);
    glXDestroyContext(display(), reinterpret_cast<GLXContext>(context));
}

// Zero when the calling thread has no current context; otherwise comparable with the value from
// makeOwnContextCurrent().
std::uintptr_t currentContext() { return reinterpret_cast<std::uintptr_t>(glXGetCurrentContext()); }

void hideParent(Platform::NativeWindow window) {
    Lock lock(connectionMutex);
    XUnmapWindow(display(), window);
    XSync(display(), False);
}

void showParent(Platform::NativeWindow window) {
    Lock lock(connectionMutex);
    XMapRaised(display(), window);
    XSync(display(), False);
}

// Runs idle at least once, even for 0 ms, and holds no lock while it does.
void pump(int ms, const std::function<void()>& idle) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        if (idle) idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    } while (std::chrono::steady_clock::now() < end);
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0, and one that came true during the last sleep still counts.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs, const std::function<void()>& idle) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (idle) idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return true;
}

void clientOrigin(Platform::NativeWindow window, int& x, int& y) {
    Lock lock(connectionMutex);
    ::Window child = 0;
    XTranslateCoordinates(display(), window, DefaultRootWindow(display()), 0, 0, &x, &y, &child);
}

Platform::NativeWindow parentOf(Platform::NativeWindow window) {
    Lock lock(connectionMutex);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display(), window, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return parent;
}

Platform::NativeWindow firstChild(Platform::NativeWindow window) {
    Lock lock(connectionMutex);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display(), window, &root, &parent, &children, &count)) return 0;
    // The first entry is the bottommost child, and 0 stands for no children. It has to be read
    // before the list is freed.
    const ::Window first = count ? children[0] : 0;
    if (children) XFree(children);
    return first;
}

void clientSize(Platform::NativeWindow window, int& width, int& height) {
    Lock lock(connectionMutex);
    // Zeroed so that a failed query gives a size of 0 x 0 and not stray values.
    XWindowAttributes a{};
    XGetWindowAttributes(display(), window, &a);
    width = a.width;
    height = a.height;
}

void moveTo(int x, int y) {
    Lock lock(connectionMutex);
    XTestFakeMotionEvent(display(), DefaultScreen(display()), x, y, CurrentTime);
    XSync(display(), False);
}

void button(int which, bool press) {
    Lock lock(connectionMutex);
    // X numbers the right button 3 and the middle one 2, so the tests' 2 becomes 3; other values
    // press the left button.
    XTestFakeButtonEvent(display(), which == 2 ? 3 : 1, press ? True : False, CurrentTime);
    XSync(display(), False);
}

void click(int which) {
    button(which, true);
    button(which, false);
}

void wheel(int detents) {
    Lock lock(connectionMutex);
    // X reports a wheel notch as a press and release of button 4 (up) or 5 (down): wheel(-2)
    // clicks button 5 twice, and wheel(0) sends nothing.
    for (int i = 0; i < std::abs(detents); ++i) {
        XTestFakeButtonEvent(display(), detents > 0 ? 4 : 5, True, CurrentTime);
        XTestFakeButtonEvent(display(), detents > 0 ? 4 : 5, False, CurrentTime);
    }
    XSync(display(), False);
}

void key(const char* name, bool press) {
    Lock lock(connectionMutex);
    KeySym sym = NoSymbol;
    // These two are not keysym names, so they are mapped by hand; other names, such as "Return" or
    // "f", go to Xlib as they are.
    if (!std::strcmp(name, "Shift"))
        sym = XK_Shift_L;
    else if (!std::strcmp(name, "Control"))
        sym = XK_Control_L;
    else
        sym = XStringToKeysym(name);
    const KeyCode code = XKeysymToKeycode(display(), sym);
    XTestFakeKeyEvent(display(), code, press ? True : False, CurrentTime);
    XSync(display(), False);
}

void tap(const char* name) {
    key(name, true);
    key(name, false);
}

// Reads the screen at the window's place, so a window lying on top is what gets read.
std::uint32_t windowPixel(Platform::NativeWindow window, int x, int y) {
    int sx = 0, sy = 0;
    clientOrigin(window, sx, sy);
    return screenPixel(sx + x, sy + y);
}

bool blackFillShowsOnGlWindows() { return true; }

// The server ends a pointer grab when the grab window stops being viewable, and unmapping the
// parent does that to its children.
void takeCaptureAway(Platform::NativeWindow parent) { hideParent(parent); }

// XTest keys go to whichever client has the focus or a keyboard grab, so the window is not needed
// here.
void menuKey(Platform::NativeWindow, const char* name) { tap(name); }

std::uint32_t screenPixel(int x, int y) {
    Lock lock(connectionMutex);
    XImage* image = XGetImage(display(), DefaultRootWindow(display()), x, y, 1, 1, AllPlanes, ZPixmap);
    // Real pixels are masked to 24 bits, so this value cannot be mistaken for a colour.
    if (!image) return 0xFFFFFFFF;
    const std::uint32_t pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

bool waitForWindow(const char* name, int timeoutMs, Found& found) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        {
            // Locked for one search only; holding it through the sleep would block the other
            // thread's helpers. The result is filled in only on success.
            Lock lock(connectionMutex);
            Display* d = display();
            if (::Window w = findNamed(d, DefaultRootWindow(d), name)) {
                XWindowAttributes a{};
                XGetWindowAttributes(d, w, &a);
                ::Window child = 0;
                XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &found.x, &found.y, &child);
                found.window = w;
                found.width = a.width;
                found.height = a.height;
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void answerMessageBox(const Found&, bool ok) { tap(ok ? "Return" : "Escape"); }

std::string messageBoxName(const std::string& caption) { return caption; }

std::string userDefaultsFile(const std::string& product) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative or unset XDG_CONFIG_HOME is passed over in favour of .config in the home
    // directory.
    std::string base = config && config[0] == '/' ? config : std::string(std::getenv("HOME")) + "/.config";
    return base + "/Norvekraft/" + product + ".defaults";
}

std::string userSettingsFile(const std::string& product) {
    const std::string defaults = userDefaultsFile(product);
    // Cuts the 9 characters of ".defaults", so "X.defaults" becomes "X.settings" in the same
    // directory.
    return defaults.substr(0, defaults.size() - 9) + ".settings";
}

namespace {
struct Capture {
    // A duplicate of the original stderr descriptor, needed to put it back.
    int saved = -1;
    std::string path;
};
}  // namespace

DebugOutputCapture::DebugOutputCapture() : state(new Capture) {
    auto* c = static_cast<Capture*>(state);
    char pattern[] = "/tmp/brisolen-debug-XXXXXX";
    const int fd = mkstemp(pattern);
    // mkstemp has written the real name into the array by now, so it must be copied after that
    // call.
    c->path = pattern;
    // Text buffered before the capture belongs to the old stderr, so it goes out before the
    // switch.
    std::fflush(stderr);
    c->saved = dup(2);
    // Switching descriptor 2 itself also catches code that writes to it without going through the
    // C library's stream.
    dup2(fd, 2);
    close(fd);
}

DebugOutputCapture::~DebugOutputCapture() {
    auto* c = static_cast<Capture*>(state);
    // Pending text has to reach the file before descriptor 2 points to the old stderr again.
    std::fflush(stderr);
    dup2(c->saved, 2);
    close(c->saved);
    unlink(c->path.c_str());
    delete c;
}

// Opens the file anew on each call, so writing goes on undisturbed and the result is the whole
// text since the capture began.
std::string DebugOutputCapture::text() {
    std::fflush(stderr);
    std::ifstream in(static_cast<Capture*>(state)->path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void settle() {
    Lock lock(connectionMutex);
    XSync(display(), False);
}

}  // namespace WindowTest
