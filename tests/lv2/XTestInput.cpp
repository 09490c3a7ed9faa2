// What a user's hand does, through XTest:
//   xtest-input drag WIDTH HEIGHT X Y DY   waits (up to 20 s) for a window of
//     WIDTH x HEIGHT, then drags with the left button from (X, Y) inside it by
//     DY pixels vertically; prints the window it found
//   xtest-input key [ctrl+]KEYSYM          presses and releases a key
//   xtest-input type TEXT                  types TEXT (letters, digits, / - _ .)
//   xtest-input wait TITLE                 waits (up to 20 s) for a window named
//     TITLE and puts the pointer on its top edge, which gives it the keyboard
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Depth-first search that returns the first viewable window of exactly this size with no children
// of its own, or 0. A window of the right size that does have children is not returned itself; the
// search goes on inside it.
Window findWindow(Display* d, Window w, unsigned width, unsigned height) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && unsigned(a.width) == width &&
        unsigned(a.height) == height) {
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        // The innermost one: hosts wrap the plug-in's window in frames of the same size.
        if (XQueryTree(d, w, &root, &parent, &children, &n) && n == 0) {
            if (children) XFree(children);
            return w;
        }
        if (children) XFree(children);
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    // The loop stops at the first hit, and the child list is freed afterwards on both outcomes.
    if (XQueryTree(d, w, &root, &parent, &children, &n))
        for (unsigned i = 0; i < n && !found; ++i) found = findWindow(d, children[i], width, height);
    if (children) XFree(children);
    return found;
}

// Compares the whole WM_NAME, case included. Unlike findWindow it tests a window before its
// children and accepts one that has children, so the outermost match wins.
Window findTitled(Display* d, Window w, const char* title) {
    char* name = nullptr;
    XWindowAttributes a;
    const bool match = XFetchName(d, w, &name) && name && std::strcmp(name, title) == 0 &&
                       XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    if (name) XFree(name);
    if (match) return w;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n))
        for (unsigned i = 0; i < n && !found; ++i) found = findTitled(d, children[i], title);
    if (children) XFree(children);
    return found;
}

// Takes root-window coordinates; screen -1 means the screen the pointer is already on. XSync makes
// the server handle the motion before the pause starts, so successive calls arrive as separate
// movements.
void moveTo(Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
    usleep(30000);
}

// The modifiers go down before the key and come up after it, in reverse order, so both key events
// fall inside them and none stays held for the next call.
void tap(Display* d, KeySym sym, bool control) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    // Shifted characters on the keyboard map (the second column).
    const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
    if (control) XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
    // On a US layout, for example, XK_underscore shares its key with XK_minus: the first column
    // gives minus, which differs from sym, so Shift is held. A capital letter takes the same path.
    if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
    if (control) XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
    XSync(d, False);
    usleep(20000);
}

// Returns 0 when done and 1 when a name has no keysym. Typing stops at the first such character,
// with those before it already sent.
int keys(Display* d, const char* what, bool typing) {
    if (typing) {
        for (const char* c = what; *c; ++c) {
            // XStringToKeysym takes keysym names. A letter or digit is its own name, but "/" is
            // called "slash", hence the four replacements below.
            const char name[2] = {*c, 0};
            KeySym sym = XStringToKeysym(name);
            if (*c == '/') sym = XK_slash;
            if (*c == '-') sym = XK_minus;
            if (*c == '_') sym = XK_underscore;
            if (*c == '.') sym = XK_period;
            if (sym == NoSymbol) return 1;
            tap(d, sym, false);
        }
        return 0;
    }
    const bool control = std::strncmp(what, "ctrl+", 5) == 0;
    const KeySym sym = XStringToKeysym(control ? what + 5 : what);
    if (sym == NoSymbol) return 1;
    tap(d, sym, control);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // argc is tested first, so argv[1] is read only when it exists.
    const bool drag = argc == 7 && std::strcmp(argv[1], "drag") == 0;
    const bool key = argc == 3 && std::strcmp(argv[1], "key") == 0;
    const bool type = argc == 3 && std::strcmp(argv[1], "type") == 0;
    const bool wait = argc == 3 && std::strcmp(argv[1], "wait") == 0;
    if (!drag && !key && !type && !wait) {
        std::fprintf(stderr, "usage: xtest-input drag WIDTH HEIGHT X Y DY | key [ctrl+]KEYSYM | type TEXT | wait TITLE\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    int event, error, major, minor;
    if (!d || !XTestQueryExtension(d, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "xtest-input: no display with XTest\n");
        return 1;
    }
    if (wait) {
        Window w = 0;
        // 200 tries with 100 ms between them make the 20 seconds.
        for (int tries = 0; tries < 200 && !w; ++tries) {
            w = findTitled(d, DefaultRootWindow(d), argv[2]);
            if (!w) usleep(100000);
        }
        XWindowAttributes a;
        int rx = 0, ry = 0;
        Window child;
        // The middle of the width and 4 pixels below the top, turned into the root coordinates
        // that moveTo needs.
        if (w && XGetWindowAttributes(d, w, &a))
            XTranslateCoordinates(d, w, DefaultRootWindow(d), a.width / 2, 4, &rx, &ry, &child);
        if (w) moveTo(d, rx, ry);
        usleep(300000);
        XCloseDisplay(d);
        if (!w) std::fprintf(stderr, "xtest-input: no window \"%s\" appeared\n", argv[2]);
        return w ? 0 : 1;
    }
    if (!drag) {
        const int status = keys(d, argv[2], type);
        XCloseDisplay(d);
        if (status) std::fprintf(stderr, "xtest-input: cannot type %s\n", argv[2]);
        return status;
    }
    const unsigned width = unsigned(std::atoi(argv[2])), height = unsigned(std::atoi(argv[3]));
    const int x = std::atoi(argv[4]), y = std::atoi(argv[5]), dy = std::atoi(argv[6]);
    Window w = 0;
    for (int tries = 0; tries < 200 && !w; ++tries) {
        w = findWindow(d, DefaultRootWindow(d), width, height);
        if (!w) usleep(100000);
    }
    if (!w) {
        std::fprintf(stderr, "xtest-input: no %ux%u window appeared\n", width, height);
        return 1;
    }
    std::printf("window 0x%lx\n", w);
    usleep(500000);  // the first paint
    int rx = 0, ry = 0;
    Window child;
    // Translated once: the drag then follows fixed screen positions, even if the window moves
    // under it.
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
    moveTo(d, rx, ry);
    // The press is synced and given 100 ms of its own, so that it comes before the first movement
    // of the drag.
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    usleep(100000);
    const int steps = 10;
    // Multiplying before dividing makes the last step land exactly on dy. With dy = -45 the
    // offsets run -4, -9, -13 and so on to -45; ten steps of dy / steps would end at -40.
    for (int i = 1; i <= steps; ++i) moveTo(d, rx, ry + dy * i / steps);
    usleep(100000);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    usleep(300000);
    XCloseDisplay(d);
    return 0;
}
