/*
 * Looks up a resource in the plug-in's own module and returns a pointer to its bytes, not a copy.
 */
#include <windows.h>

#include "platform/Module.h"
#include "platform/Resources.h"

bool Platform::findResource(const char* type, const char* name, Resource& out) {
    HMODULE module = static_cast<HMODULE>(moduleHandle());
    // FindResourceA takes the name before the type, the reverse of this method's order.
    HRSRC info = FindResourceA(module, name, type);
    if (!info) return false;
    HGLOBAL loaded = LoadResource(module, info);
    if (!loaded) return false;
    out.data = static_cast<const std::uint8_t*>(LockResource(loaded));
    out.size = SizeofResource(module, info);
    return out.data != nullptr;
}
