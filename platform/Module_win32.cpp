/*
 * Keeps the module handle, or finds it by address when none is stored.
 */
#include <windows.h>

#include "platform/Module.h"

namespace {
HMODULE storedModule = nullptr;
}

void Platform::setModuleHandle(void* module) { storedModule = static_cast<HMODULE>(module); }

void* Platform::moduleHandle() {
    if (storedModule) return storedModule;
    HMODULE self = nullptr;
    // A variable's address identifies the module holding it. The reference count is unchanged, so
    // callers must not free the handle.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&storedModule), &self);
    return self;
}
