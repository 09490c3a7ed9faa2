/*
 * Provides the per-user folder, folder listing and save failure for tests on Linux. The folder is
 * chosen on the first reset and passed on through XDG_CONFIG_HOME, so a reset must come before
 * code that looks the folder up.
 */
#include <dirent.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/TestSupport.h"

// One temporary folder per test program; each reset empties our part of it.
std::string TestSupport::resetUserFolder() {
    static std::string root = [] {
        char pattern[] = "/tmp/brisolen-tests-XXXXXX";
        const char* made = mkdtemp(pattern);
        std::string path = made ? made : "/tmp";
        setenv("XDG_CONFIG_HOME", path.c_str(), 1);
        return path;
    }();
    const std::string maker = root + "/Norvekraft";
    unlink((maker + "/Brisolen Caverns.defaults").c_str());
    unlink((maker + "/Brisolen Caverns.settings").c_str());
    // The settings path may also be a folder; unlink does not remove one, and rmdir does so only
    // when it is empty.
    rmdir((maker + "/Brisolen Caverns.settings").c_str());
    rmdir(maker.c_str());
    return root;
}

void TestSupport::removeFolder(const std::string& path) { rmdir(path.c_str()); }

std::vector<std::string> TestSupport::filesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TestSupport::SaveBlocker::SaveBlocker(const std::string&) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    state[0] = limit.rlim_cur;
    // Only the soft limit drops, to 16 bytes; the hard limit stays, so the destructor can raise it
    // again. The limit covers the whole process, not just the given path.
    limit.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &limit);
}

TestSupport::SaveBlocker::~SaveBlocker() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(state[0]);
    setrlimit(RLIMIT_FSIZE, &limit);
}
