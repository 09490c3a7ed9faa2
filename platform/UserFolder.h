// The per-user folder for application data, where the maker's folder of
// settings lives.
#pragma once

#include <string>

namespace Platform {

// The folder's path without a trailing separator; false when the system has none.
bool userDataFolder(std::string& path);

// The separator of path components on this system.
extern const char kPathSeparator;

}  // namespace Platform
