// The frame loop for processors with AVX; CMake sets the instruction set of this file.
// First, so that the steps' templates find its operations by ordinary lookup.
#include "reverb/PairLanesAvx.h"

#include "reverb/EnginePaths.h"
#include "reverb/FrameLoop.h"

namespace {

struct Isa {
    using Truncate = PlugCore::Sse41Truncate;
    using Lanes = AvxLanes;
};

}  // namespace

void runFramesAvx(ReverbEngine& engine, PlugCore::NoiseSource& noise, char* memory, const FrameArrays& arrays,
                 std::int32_t frames) noexcept {
    FrameLoop::run<Isa>(engine, noise, memory, arrays, frames);
}
