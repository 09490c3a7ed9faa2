// The module (DLL) that holds the plug-in: its resources and windows belong to it.
#pragma once

namespace Platform {

// Stored when the library is attached to a process; other calls leave it unchanged.
void setModuleHandle(void* module);
// The stored handle, or the module that contains this code when none was stored
// (the plug-in's code linked into a test program).
void* moduleHandle();

}  // namespace Platform
