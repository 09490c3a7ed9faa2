// The compiled forms of the frame loop and the choice among them by what the
// processor offers. Every path gives the same numbers; SSE2 is the floor.
#pragma once

#include <cstdint>

#include "core/NoiseSource.h"
#include "reverb/ReverbEngine.h"

enum class EnginePath : std::int32_t { Sse2, Sse41, Avx, Avx2 };
constexpr std::int32_t kEnginePathCount = 4;

// "SSE2", "SSE4.1", "AVX", "AVX2".
const char* enginePathName(EnginePath path) noexcept;
// Whether this processor (and system) can run the path.
bool processorRuns(EnginePath path) noexcept;
// The last path the processor runs.
EnginePath fastestEnginePath() noexcept;

struct FrameArrays {
    const double* inL;
    const double* inR;
    double* outL;
    double* outR;
};

// Runs `frames` frames through the network under the engine's floating-point setting.
using FrameLoopFunction = void (*)(ReverbEngine& engine, PlugCore::NoiseSource& noise, char* memory,
                                   const FrameArrays& arrays, std::int32_t frames) noexcept;
FrameLoopFunction frameLoopFor(EnginePath path) noexcept;
