// Creating the effect instance a host asked for.
#pragma once

#include "core/Plug.h"

namespace PlugCore {

// The reverb when the processor has SSE2, else the silent NullPlug after
// telling the user. Null when the allocation fails.
Plug* createEffect(audioMasterCallback audioMaster, bool hasSse2);

// The entry point's work: asks the host's version (none: no instance) and
// creates the effect for this processor.
AEffect* pluginMain(audioMasterCallback audioMaster);

}  // namespace PlugCore
