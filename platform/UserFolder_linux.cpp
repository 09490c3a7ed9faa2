/*
 * Works out the configuration folder from the environment or the password database, without
 * checking that it exists or creating it.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/UserFolder.h"

const char Platform::kPathSeparator = '/';

// The freedesktop rule for per-user configuration: $XDG_CONFIG_HOME, else
// ~/.config, the home folder taken from the password database when $HOME is unset.
bool Platform::userDataFolder(std::string& path) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty value is passed over as if unset; the same test applies to HOME.
    if (xdg && xdg[0] == '/') {
        path = xdg;
    } else {
        const char* home = std::getenv("HOME");
        std::string homeFolder;
        if (home && home[0] == '/') {
            homeFolder = home;
        } else {
            long size = sysconf(_SC_GETPW_R_SIZE_MAX);
            // sysconf may return -1 for no fixed limit, hence the fallback size. The entry's
            // strings live in this buffer, so pw_dir is copied before it goes.
            std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
            passwd entry{};
            passwd* found = nullptr;
            if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
                !found->pw_dir || found->pw_dir[0] != '/')
                return false;
            homeFolder = found->pw_dir;
        }
        path = homeFolder + "/.config";
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return true;
}
