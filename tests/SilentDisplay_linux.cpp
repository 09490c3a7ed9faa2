#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "tests/SilentDisplay.h"

// Numbers far above those X servers pick for themselves (-displayfd starts at
// 0), in the file-system socket folder every X client looks in.
TestSupport::SilentDisplay::SilentDisplay() {
    mkdir("/tmp/.X11-unix", 01777);
    for (int n = 4000 + static_cast<int>(getpid() % 2000); n < 7000 && fd < 0; n += 7) {
        const std::string candidate = "/tmp/.X11-unix/X" + std::to_string(n);
        struct stat info {};
        if (lstat(candidate.c_str(), &info) == 0) continue;
        // The abstract name too, which clients try first: a server that has
        // only that one (its file removed) must not be taken for ours.
        const int a = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (a < 0 || s < 0) {
            if (a >= 0) close(a);
            if (s >= 0) close(s);
            return;
        }
        sockaddr_un abstractAddress{};
        abstractAddress.sun_family = AF_UNIX;
        std::memcpy(abstractAddress.sun_path + 1, candidate.data(), candidate.size());
        const socklen_t abstractLength =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + candidate.size());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, candidate.c_str(), sizeof address.sun_path - 1);
        if (bind(a, reinterpret_cast<sockaddr*>(&abstractAddress), abstractLength) == 0 && listen(a, 16) == 0 &&
            bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(s, 16) == 0) {
            fd = s;
            abstractFd = a;
            path = candidate;
            displayName = ":" + std::to_string(n);
        } else {
            close(a);
            close(s);
        }
    }
}

TestSupport::SilentDisplay::~SilentDisplay() {
    if (fd < 0) return;
    close(fd);
    close(abstractFd);
    unlink(path.c_str());
}

TestSupport::DisplayVariable::DisplayVariable(const std::string& value) {
    if (const char* old = std::getenv("DISPLAY")) {
        had = true;
        previous = old;
    }
    setenv("DISPLAY", value.c_str(), 1);
}

TestSupport::DisplayVariable::~DisplayVariable() {
    if (had)
        setenv("DISPLAY", previous.c_str(), 1);
    else
        unsetenv("DISPLAY");
}
