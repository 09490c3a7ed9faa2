// The frame loop for processors with SSE4.1; CMake sets the instruction set of this file.
#include "reverb/EnginePaths.h"
#include "reverb/FrameLoop.h"

namespace {

struct Isa {
    using Truncate = PlugCore::Sse41Truncate;
    using Lanes = SplitLanes;
};

}  // namespace

void runFramesSse41(ReverbEngine& engine, PlugCore::NoiseSource& noise, char* memory, const FrameArrays& arrays,
                 std::int32_t frames) noexcept {
    FrameLoop::run<Isa>(engine, noise, memory, arrays, frames);
}
