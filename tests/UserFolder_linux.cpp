#include <stdlib.h>
#include <unistd.h>

#include <string>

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
    rmdir(maker.c_str());
    return root;
}

void TestSupport::removeFolder(const std::string& path) { rmdir(path.c_str()); }
