// The plug-in's LV2 names and its port layout.
#pragma once

#include <cstdint>

#include "lv2/ParamPorts.h"

namespace Lv2 {

#define BRISOLEN_LV2_URI "https://norvekraft.example/plugins/brisolen-caverns"
constexpr const char* kPluginUri = BRISOLEN_LV2_URI;
constexpr const char* kUiUri = BRISOLEN_LV2_URI "#ui";
// The state key and type of the bank chunk.
constexpr const char* kStateBankKey = BRISOLEN_LV2_URI "#bank";

// Port indices: the audio pair in and out, the MIDI input, then one control
// port per parameter in the plug-in's parameter order.
enum PortIndex : std::uint32_t {
    kPortInLeft = 0,
    kPortInRight = 1,
    kPortOutLeft = 2,
    kPortOutRight = 3,
    kPortMidiIn = 4,
    kPortFirstParam = 5,
};
constexpr std::uint32_t kPortCount = kPortFirstParam + kParamPortCount;

}  // namespace Lv2
