/*
 * Implements PluginLibrary with the Windows loader and turns its error codes into text. open()
 * first releases the library held before, and the destructor releases whatever is still held.
 */
#include "tools/host/PluginLoader.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace vsthost {

namespace {

// Windows allocates the message, so it is copied and then freed with LocalFree. A code without a
// system message becomes "error" and its number.
std::string lastErrorText(DWORD code) {
    char* text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = n && text ? std::string(text, n) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out;
}

}  // namespace

PluginLibrary::~PluginLibrary() { close(); }

bool PluginLibrary::open(const std::string& path) {
    close();
    path_ = path;
    error_.clear();
    // Build systems hand us forward slashes (Unix paths under Wine); LoadLibrary wants backslashes.
    std::string native = path;
    for (char& c : native)
        if (c == '/') c = '\\';
    // No "missing DLL" dialog boxes in unattended runs.
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(native.c_str());
    // Read before the error mode is restored, since a further system call may overwrite the
    // thread's last error.
    DWORD code = GetLastError();
    SetErrorMode(oldMode);
    if (!module) {
        error_ = "cannot load " + path + ": " + lastErrorText(code);
        return false;
    }
    handle_ = reinterpret_cast<void*>(module);
    return true;
}

void PluginLibrary::close() {
    if (handle_) FreeLibrary(reinterpret_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

void* PluginLibrary::symbol(const char* name) const {
    if (!handle_) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

void setStdoutBinary() {
    // Text already buffered has to leave under the old mode before the switch.
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace vsthost
