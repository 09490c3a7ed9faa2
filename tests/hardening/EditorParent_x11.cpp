#include "tests/hardening/EditorParent.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdint>

struct EditorParent::Native {
    Display* display;
    ::Window window;
};

EditorParent::EditorParent() {
    // Mesa unloads its driver with the last context, and the few blocks it
    // keeps for the process would then be reported from an unknown module,
    // which no leak suppression can name. Held, they are named by the driver.
    static void* const driver = dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_GLOBAL);
    (void)driver;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    const ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 600, 150, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    native = new Native{display, window};
}

EditorParent::~EditorParent() {
    if (!native) return;
    XDestroyWindow(native->display, native->window);
    XCloseDisplay(native->display);
    delete native;
}

void* EditorParent::handle() const {
    return native ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(native->window)) : nullptr;
}

void EditorParent::pump() {
    if (native) XSync(native->display, False);
}
