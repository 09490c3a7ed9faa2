// The exported entry of the shared object, under the three names hosts look up.
#include "plugin/Create.h"

extern "C" {

__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
    return PlugCore::pluginMain(audioMaster);
}

__attribute__((visibility("default"), alias("VSTPluginMain"))) AEffect* MAIN(audioMasterCallback audioMaster);

// C++ does not allow a function named main that returns a pointer, so the
// third name is the assembler's.
__attribute__((visibility("default"), alias("VSTPluginMain"))) AEffect* mainEntry(audioMasterCallback audioMaster)
    asm("main");
}
