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
    // The host's descriptors (its files, sockets, audio devices) are not the
    // browser's: everything above standard error is closed in the child.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    if (posix_spawn_file_actions_addclosefrom_np(&actions, 3) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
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
