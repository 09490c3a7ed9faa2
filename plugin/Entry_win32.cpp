// The exported entry of the DLL (the other two names come from the .def file)
// and the library entry that keeps the module handle.
#include <windows.h>

#include "platform/Module.h"
#include "plugin/Create.h"

extern "C" {

AEffect* VSTPluginMain(audioMasterCallback audioMaster) { return PlugCore::pluginMain(audioMaster); }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) Platform::setModuleHandle(instance);
    return TRUE;
}
}
