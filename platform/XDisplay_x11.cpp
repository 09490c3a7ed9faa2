#include <X11/Xlib.h>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/XDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for events on fd until the deadline; false when it passed first.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, msLeft(deadline));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

// absent: nobody listens there, try the next address; silent: a server that
// does not serve; otherwise the connection's descriptor, answered.
enum Probe : int { absent = -1, silent = -2 };

// One address the client library would try: connected without blocking,
// then a connection setup (little-endian, protocol 11.0, no authorisation)
// whose answer, accepted or refused, proves the server serves.
int probe(int family, const sockaddr* address, socklen_t length, Clock::time_point deadline) {
    const int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Probe::absent;
    if (connect(fd, address, length) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) {
            // A full backlog (EAGAIN) is a server that does not take connections.
            const int result = errno == EAGAIN ? Probe::silent : Probe::absent;
            close(fd);
            return result;
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (!waitFor(fd, POLLOUT, deadline)) {
            close(fd);
            return Probe::silent;
        }
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            close(fd);
            return Probe::absent;
        }
    }
    const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (send(fd, setup, sizeof setup, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof setup) &&
        waitFor(fd, POLLIN, deadline)) {
        unsigned char answer[8192];
        ssize_t n;
        do n = recv(fd, answer, sizeof answer, 0);
        while (n < 0 && errno == EINTR);
        if (n > 0) return fd;
    }
    close(fd);
    return Probe::silent;
}

int probeUnix(const std::string& path, bool abstract, Clock::time_point deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) return Probe::absent;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                                    (abstract ? 0 : 1));
    return probe(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length, deadline);
}

int probeTcp(const std::string& host, int port, Clock::time_point deadline) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return Probe::absent;
    int result = Probe::absent;
    for (addrinfo* a = found; a && result == Probe::absent; a = a->ai_next)
        result = probe(a->ai_family, a->ai_addr, a->ai_addrlen, deadline);
    freeaddrinfo(found);
    return result;
}

// The addresses of a display name ([protocol/][host]:number[.screen]) in the
// order the client library tries them: the local socket (abstract, then in
// the file system), and TCP for a host or as the local fallback. The
// descriptor of the answered connection, unchecked for names we do not know,
// else a Probe value.
constexpr int kUnchecked = -3;

int answeredConnection(const char* name, int timeoutMs) {
    if (!name) name = std::getenv("DISPLAY");
    if (!name || !name[0]) return Probe::absent;
    const std::string display = name;
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) return Probe::absent;
    std::string host = display.substr(0, colon);
    const char* digits = display.c_str() + colon + 1;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(digits, &end, 10);
    // DECnet and forms we do not know: left to the library, unchecked.
    if (end == digits || (*end && *end != '.') || errno || number < 0 || number > 59535 ||
        (!host.empty() && host.back() == ':'))
        return kUnchecked;
    std::string protocol;
    if (const std::size_t slash = host.find('/'); slash != std::string::npos) {
        protocol = host.substr(0, slash);
        host = host.substr(slash + 1);
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    const bool local = host.empty() || host == "unix";
    if (local && (protocol.empty() || protocol == "unix" || protocol == "local")) {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        for (const bool abstract : {true, false}) {
            const int p = probeUnix(path, abstract, deadline);
            if (p != Probe::absent) return p;
        }
        if (!protocol.empty() || host == "unix") return Probe::absent;
        host = "localhost";
    }
    return probeTcp(host, 6000 + static_cast<int>(number), deadline);
}

}  // namespace

_XDisplay* Platform::openDisplayBounded(const char* name, int timeoutMs) {
    const int fd = answeredConnection(name, timeoutMs);
    if (fd < 0 && fd != kUnchecked) return nullptr;
    // The checking connection stays open until Xlib has its own: an X server
    // can drop a connection that arrives just as another one closes.
    _XDisplay* display = XOpenDisplay(name);
    if (fd >= 0) close(fd);
    return display;
}
