// The shared object's LV2 entry: the plug-in descriptor and its extensions.
#include <cstring>

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>

#include "lv2/Lv2Effect.h"

namespace {

using Lv2::Lv2Effect;

// Forwards the host's C calls to the Lv2Effect behind each handle. The handle is the pointer
// instantiate returned, so the callbacks need it non-null and not yet cleaned up. The tables here
// are constant; what changes lives in the Lv2Effect.
Lv2Effect* self(LV2_Handle h) { return static_cast<Lv2Effect*>(h); }

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
    return Lv2Effect::create(rate, features);
}

void connectPort(LV2_Handle h, uint32_t port, void* data) { self(h)->connect(port, data); }
void activate(LV2_Handle h) { self(h)->activate(); }
void run(LV2_Handle h, uint32_t frames) { self(h)->run(frames); }
void deactivate(LV2_Handle h) { self(h)->deactivate(); }
// The destructor deactivates an instance that is still active before closing the plug-in.
void cleanup(LV2_Handle h) { delete self(h); }

LV2_State_Status save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                      const LV2_Feature* const*) {
    return self(h)->save(store, handle);
}

LV2_State_Status restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                         const LV2_Feature* const*) {
    return self(h)->restore(retrieve, handle);
}

uint32_t optionsGet(LV2_Handle, LV2_Options_Option*) { return LV2_OPTIONS_ERR_BAD_KEY; }

// Entries readOptions does not accept are skipped, and the host still gets success.
uint32_t optionsSet(LV2_Handle h, const LV2_Options_Option* options) {
    self(h)->readOptions(options);
    return LV2_OPTIONS_SUCCESS;
}

const LV2_State_Interface kState = {save, restore};
const LV2_Options_Interface kOptions = {optionsGet, optionsSet};

const void* extensionData(const char* uri) {
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &kState;
    if (std::strcmp(uri, LV2_OPTIONS__interface) == 0) return &kOptions;
    return nullptr;
}

// Filled by position: activate and deactivate have the same signature, so swapping them would
// still compile.
const LV2_Descriptor kDescriptor = {
    Lv2::kPluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData,
};

}  // namespace

// Hosts count up from 0 until they get null, so a second plug-in would need index 1.
extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
