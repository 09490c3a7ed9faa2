/*
 * Asks the shell for the user's roaming application-data folder; a failed call leaves path
 * untouched.
 */
#include <windows.h>
#include <shlobj.h>

#include "platform/UserFolder.h"

const char Platform::kPathSeparator = '\\';

bool Platform::userDataFolder(std::string& path) {
    char folder[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) return false;
    path = folder;
    return !path.empty();
}
