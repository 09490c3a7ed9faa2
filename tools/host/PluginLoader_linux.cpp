/*
 * Implements PluginLibrary on the dynamic loader: open() first drops the library held before, and
 * the destructor closes whatever is still held.
 */
#include "tools/host/PluginLoader.h"

#include <dlfcn.h>

namespace vsthost {

PluginLibrary::~PluginLibrary() { close(); }

bool PluginLibrary::open(const std::string& path) {
    close();
    path_ = path;
    error_.clear();
    // RTLD_LOCAL keeps two loaded plug-ins from resolving each other's symbols.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // Read once and kept, because dlerror() clears its message when it returns it.
        const char* why = dlerror();
        error_ = "cannot load " + path + ": " + (why ? why : "unknown error");
        return false;
    }
    return true;
}

void PluginLibrary::close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

void* PluginLibrary::symbol(const char* name) const {
    if (!handle_) return nullptr;
    dlerror();
    return dlsym(handle_, name);
}

void setStdoutBinary() {}

}  // namespace vsthost
