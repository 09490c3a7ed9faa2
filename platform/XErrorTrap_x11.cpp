#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/XErrorTrap.h"

namespace Platform {

namespace {

// The handlers are process-wide: one list of trapped connections, guarded,
// since editors of several hosts' threads may trap at once.
struct Watched {
    Display* display;
    int depth;
    int errors;
};
std::mutex trapMutex;
std::vector<Watched> watched;
XErrorHandler previousHandler = nullptr;
XIOErrorHandler previousIoHandler = nullptr;
int installed = 0;

thread_local int threadTraps = 0;
thread_local int anyTraps = 0;  // traps of either kind open on this thread

int onXError(Display* display, XErrorEvent* event) {
    if (threadTraps > 0) return 0;
    XErrorHandler forward = nullptr;
    {
        std::lock_guard<std::mutex> lock(trapMutex);
        for (Watched& w : watched) {
            if (w.display == display) {
                ++w.errors;
                return 0;
            }
        }
        forward = previousHandler;
    }
    return forward ? forward(display, event) : 0;
}

// Only our own code runs X requests inside a trap on this thread, so a lost
// connection seen here is ours: returning hands it to the connection's exit
// handler (watchConnection), which lets it fall quiet.
int onIoError(Display* display) {
    if (anyTraps > 0) return 0;
    XIOErrorHandler forward = nullptr;
    {
        std::lock_guard<std::mutex> lock(trapMutex);
        forward = previousIoHandler;
    }
    return forward ? forward(display) : 0;
}

void connectionLost(Display*, void* lost) {
    if (lost) *static_cast<bool*>(lost) = true;
}

void install() {
    ++anyTraps;
    if (installed++ == 0) {
        previousHandler = XSetErrorHandler(onXError);
        previousIoHandler = XSetIOErrorHandler(onIoError);
    }
}

void uninstall() {
    --anyTraps;
    if (--installed == 0) {
        XSetErrorHandler(previousHandler);
        XSetIOErrorHandler(previousIoHandler);
        previousHandler = nullptr;
        previousIoHandler = nullptr;
    }
}

}  // namespace

ErrorTrap::ErrorTrap(Display* display)
    : display(display), watchedDisplay(display), errorsBefore(0), firstRequest(NextRequest(display)) {
    std::lock_guard<std::mutex> lock(trapMutex);
    auto it = std::find_if(watched.begin(), watched.end(), [&](const Watched& w) { return w.display == display; });
    if (it == watched.end())
        watched.push_back({display, 1, 0});
    else {
        ++it->depth;
        errorsBefore = it->errors;
    }
    install();
}

ErrorTrap::~ErrorTrap() {
    // Errors of our requests made so far must arrive while we still listen;
    // a trap that made no request needs no round trip.
    if (display && NextRequest(display) != firstRequest) XSync(display, False);
    std::lock_guard<std::mutex> lock(trapMutex);
    auto it =
        std::find_if(watched.begin(), watched.end(), [&](const Watched& w) { return w.display == watchedDisplay; });
    if (it != watched.end() && --it->depth == 0) watched.erase(it);
    uninstall();
}

ThreadErrorTrap::ThreadErrorTrap() {
    ++threadTraps;
    std::lock_guard<std::mutex> lock(trapMutex);
    install();
}

ThreadErrorTrap::~ThreadErrorTrap() {
    --threadTraps;
    std::lock_guard<std::mutex> lock(trapMutex);
    uninstall();
}

bool ErrorTrap::clean() {
    XSync(display, False);
    return errorCount(display) == errorsBefore;
}

void watchConnection(Display* display, bool* lost) { XSetIOErrorExitHandler(display, connectionLost, lost); }

int errorCount(Display* display) {
    std::lock_guard<std::mutex> lock(trapMutex);
    for (const Watched& w : watched)
        if (w.display == display) return w.errors;
    return 0;
}

}  // namespace Platform
