/*
 * Decides whether a host gets an instance and which kind: pluginMain turns away a host that
 * reports no version, then lets createEffect choose by the SSE2 flag and hands back the AEffect of
 * the chosen object.
 */
#include "plugin/Create.h"

#include <new>

#include "core/NullPlug.h"
#include "platform/Cpu.h"
#include "platform/MessageBox.h"
#include "reverb/Reverb.h"

namespace PlugCore {

static_assert(alignof(Reverb) >= 16 && alignof(NullPlug) >= 16, "effects are 16-byte aligned");

Plug* createEffect(audioMasterCallback audioMaster, bool hasSse2) {
    if (hasSse2) return new (std::nothrow) Reverb(audioMaster);
    Platform::showMessageBox(
        "This plugin requires SSE2, which your CPU doesn't support.\nUnfortunately you will need a more recent "
        "system. Sorry.",
        "Error", Platform::kMbTaskModal | Platform::kMbIconError);
    return new (std::nothrow) NullPlug(audioMaster);
}

AEffect* pluginMain(audioMasterCallback audioMaster) {
    // The null test must come first, since the callback itself is called to ask for the version.
    if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    try {
        Plug* effect = createEffect(audioMaster, Platform::cpuHasSse2());
        return effect ? effect->getAeffect() : nullptr;
    } catch (...) {
        return nullptr;  // a failed allocation inside construction
    }
}

}  // namespace PlugCore
