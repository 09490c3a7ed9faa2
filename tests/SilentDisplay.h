// An X display that takes connections and never answers them, as a hung or
// stopped X server does. Linux only (SilentDisplay_linux.cpp).
#pragma once

#include <string>

namespace TestSupport {

class SilentDisplay {
public:
    SilentDisplay();   // listens on a free local display number, both local sockets
    ~SilentDisplay();  // removes its socket
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;

    bool listening() const { return fd >= 0; }
    const std::string& name() const { return displayName; }  // ":N"

private:
    int fd = -1, abstractFd = -1;
    std::string path, displayName;
};

// Sets DISPLAY while it lives, then restores it.
class DisplayVariable {
public:
    explicit DisplayVariable(const std::string& value);
    ~DisplayVariable();
    DisplayVariable(const DisplayVariable&) = delete;
    DisplayVariable& operator=(const DisplayVariable&) = delete;

private:
    bool had = false;
    std::string previous;
};

}  // namespace TestSupport
