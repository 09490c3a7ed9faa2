#include "platform/WebPage.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

bool Platform::openSystemWebPage(const char* address) {
    // No shell: the address is one argument whatever characters it holds.
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(address), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return false;
    // Reap xdg-open (it exits once the browser runs) so no zombie stays in the host.
    try {
        std::thread([child] {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // Without a thread the child stays a zombie until the host exits; harmless.
    }
    return true;
}
