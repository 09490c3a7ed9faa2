/*
 * Provides the per-user folder, folder listing and save failure for tests on Windows. Unlike a
 * private temporary folder, the root is the one the platform layer reports, so a reset deletes
 * only the named entries and leaves the rest.
 */
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/UserFolder.h"
#include "tests/TestSupport.h"

// Under Wine the application-data folder lies in the prefix inside the build
// folder; each reset empties our part of it.
std::string TestSupport::resetUserFolder() {
    std::string root;
    Platform::userDataFolder(root);
    const std::string maker = root + "\\Norvekraft";
    DeleteFileA((maker + "\\Brisolen Caverns.defaults").c_str());
    DeleteFileA((maker + "\\Brisolen Caverns.settings").c_str());
    // The settings path may also be a folder, which DeleteFileA does not remove. Both folder
    // removals succeed only on empty folders.
    RemoveDirectoryA((maker + "\\Brisolen Caverns.settings").c_str());
    RemoveDirectoryA(maker.c_str());
    return root;
}

void TestSupport::removeFolder(const std::string& path) { RemoveDirectoryA(path.c_str()); }

std::vector<std::string> TestSupport::filesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name != "." && name != "..") names.push_back(name);
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TestSupport::SaveBlocker::SaveBlocker(const std::string& path) {
    // Another program reading the file without letting it be replaced.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    // The open handle is the block: it shares reading but neither writing nor deletion. If the
    // file does not exist, OPEN_EXISTING fails, nothing is held, and the destructor skips the
    // invalid handle.
    state[0] = reinterpret_cast<std::uintptr_t>(h);
}

TestSupport::SaveBlocker::~SaveBlocker() {
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(state[0]));
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}
