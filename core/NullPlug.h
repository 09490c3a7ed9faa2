// The stand-by effect for processors without SSE2: loads, saves and automates
// like an effect with one parameter and one program, and is silent.
#pragma once

#include "core/Plug.h"

namespace PlugCore {

class NullPlug : public Plug {
public:
    explicit NullPlug(audioMasterCallback audioMaster) : Plug(audioMaster, 1, 1, "Error") {}

    void setupForSampleRate() override {}
    void resetState() override {}
    bool processBlock(bool changed, const TransportInfo& transport, double** inputs, double** outputs,
                      std::int32_t frames) noexcept override;
    void formatDisplay(std::int32_t index, char* text, float value) override;
};

}  // namespace PlugCore
