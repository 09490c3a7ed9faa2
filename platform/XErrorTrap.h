// The one X error trap of the plug-in, for every connection it makes (the
// editor's, its renderer's, its dialogs'). Xlib's handlers are process-wide
// and the host has its own: while a trap lives, errors of our requests and a
// lost connection of ours are taken here instead of ending the host, and the
// host's handlers are back when the last trap ends. Linux only; the Xlib
// types stay opaque here.
#pragma once

struct _XDisplay;

namespace Platform {

// While it lives, X errors of the display's requests are recorded instead of
// reaching the default handler (which ends the process); errors of other
// connections go to the handler that was installed before. Traps nest.
class ErrorTrap {
public:
    explicit ErrorTrap(_XDisplay* display);
    ~ErrorTrap();  // syncs the display if requests were made, then restores the previous handler
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Waits for the server; true when no error arrived since the trap was made.
    bool clean();
    // The display is being closed inside the trap: no sync at the end.
    void closing() { display = nullptr; }

private:
    _XDisplay* display;
    _XDisplay* watchedDisplay;
    int errorsBefore;
    unsigned long firstRequest;
};

// While it lives, X errors raised on the calling thread are swallowed, for
// any connection (requests on a window the host may have destroyed already).
class ThreadErrorTrap {
public:
    ThreadErrorTrap();
    ~ThreadErrorTrap();
    ThreadErrorTrap(const ThreadErrorTrap&) = delete;
    ThreadErrorTrap& operator=(const ThreadErrorTrap&) = delete;
};

// A connection of ours: when the server goes away, *lost becomes true and
// every later request on it does nothing, instead of ending the host. Only
// requests made inside a trap are ours to judge; lost may be null.
void watchConnection(_XDisplay* display, bool* lost);

// Errors recorded for display so far (for tests and clean()).
int errorCount(_XDisplay* display);

}  // namespace Platform
