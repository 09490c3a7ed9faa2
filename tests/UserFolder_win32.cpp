#include <windows.h>

#include "platform/UserFolder.h"
#include "tests/TestSupport.h"

// Under Wine the application-data folder lies in the prefix inside the build
// folder; each reset empties our part of it.
std::string TestSupport::resetUserFolder() {
    std::string root;
    Platform::userDataFolder(root);
    const std::string maker = root + "\\Norvekraft";
    DeleteFileA((maker + "\\Brisolen Caverns.defaults").c_str());
    RemoveDirectoryA(maker.c_str());
    return root;
}

void TestSupport::removeFolder(const std::string& path) { RemoveDirectoryA(path.c_str()); }
