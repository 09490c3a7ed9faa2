// The frame loop for processors with AVX2; CMake sets the instruction set of this file.
#include "reverb/EnginePaths.h"
#include "reverb/FrameLoop.h"

void runFramesAvx2(ReverbEngine& engine, PlugCore::NoiseSource& noise, char* memory, const FrameArrays& arrays,
                 std::int32_t frames) noexcept {
    FrameLoop::run<PlugCore::Sse41Truncate>(engine, noise, memory, arrays, frames);
}
