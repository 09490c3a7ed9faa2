// Mesa unloads its GL driver when the last display that used it closes. The
// few blocks the driver keeps for the life of the process are then reported
// by the leak checker from "<unknown module>", which no suppression can name.
// Kept loaded, the driver's frames symbolise (tests/render/lsan.supp names
// them) and its own data still points at what it keeps; leaks of ours are
// reported as before.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/TestSupport.h"

namespace {

int collectDrivers(dl_phdr_info* info, std::size_t, void* data) {
    const char* name = info->dlpi_name;
    const std::size_t length = name ? std::strlen(name) : 0;
    constexpr const char kSuffix[] = "_dri.so";
    constexpr std::size_t kSuffixLength = sizeof kSuffix - 1;
    if (length > kSuffixLength && std::strcmp(name + length - kSuffixLength, kSuffix) == 0)
        static_cast<std::vector<std::string>*>(data)->push_back(name);
    return 0;
}

}  // namespace

void TestSupport::keepGLDriverLoaded() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    // Asking for a screen's configurations loads the driver of the screen.
    int count = 0;
    if (GLXFBConfig* configs = glXGetFBConfigs(display, DefaultScreen(display), &count)) XFree(configs);
    std::vector<std::string> drivers;
    dl_iterate_phdr(&collectDrivers, &drivers);
    // One more reference that is never given back, and no unloading at all.
    for (const std::string& path : drivers) dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    XCloseDisplay(display);
}
