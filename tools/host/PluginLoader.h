// Loads a plug-in binary and looks up its exported names. One implementation
// per system (PluginLoader_linux.cpp, PluginLoader_win32.cpp).
#pragma once

#include <string>

namespace vsthost {

class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Replaces any library held before. On failure returns false and error()
    // tells why, naming the path.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return handle_ != nullptr; }

    // Null when the name is not exported.
    void* symbol(const char* name) const;

    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
};

// Makes stdout binary so text output is byte-identical on every system.
void setStdoutBinary();

}  // namespace vsthost
