#include "core/NullPlug.h"

namespace PlugCore {

// The host's double outputs reach the engine untouched, so silence is written here.
bool NullPlug::processBlock(bool, const TransportInfo&, double**, double** outputs, std::int32_t frames) noexcept {
    for (int ch = 0; ch < 2; ++ch)
        for (std::int32_t j = 0; j < frames; ++j) outputs[ch][j] = 0.0;
    return false;
}

void NullPlug::formatDisplay(std::int32_t, char* text, float) { text[0] = 0; }

}  // namespace PlugCore
