/*
 * Maps each engine path to its name, its processor test and its compiled frame loop. A caller
 * takes a path from fastestEnginePath or checks one with processorRuns, then passes it to
 * frameLoopFor, which tests nothing itself. A value outside the enumeration yields "?", false or
 * the SSE2 loop.
 */
#include "reverb/EnginePaths.h"

#include "platform/Cpu.h"

// One per FrameLoop*.cpp.
void runFramesSse2(ReverbEngine&, PlugCore::NoiseSource&, char*, const FrameArrays&, std::int32_t) noexcept;
void runFramesSse41(ReverbEngine&, PlugCore::NoiseSource&, char*, const FrameArrays&, std::int32_t) noexcept;
void runFramesAvx(ReverbEngine&, PlugCore::NoiseSource&, char*, const FrameArrays&, std::int32_t) noexcept;
void runFramesAvx2(ReverbEngine&, PlugCore::NoiseSource&, char*, const FrameArrays&, std::int32_t) noexcept;

const char* enginePathName(EnginePath path) noexcept {
    switch (path) {
        case EnginePath::Sse2: return "SSE2";
        case EnginePath::Sse41: return "SSE4.1";
        case EnginePath::Avx: return "AVX";
        case EnginePath::Avx2: return "AVX2";
    }
    return "?";
}

bool processorRuns(EnginePath path) noexcept {
    switch (path) {
        case EnginePath::Sse2: return Platform::cpuHasSse2();
        case EnginePath::Sse41: return Platform::cpuHasSse41();
        // With AVX reported but not SSE4.1, the choice falls to SSE2.
        case EnginePath::Avx: return Platform::cpuHasAvx() && Platform::cpuHasSse41();
        case EnginePath::Avx2: return Platform::cpuHasAvx2() && Platform::cpuHasSse41();
    }
    return false;
}

EnginePath fastestEnginePath() noexcept {
    // Counts down, so the enumeration must stay in rising order of preference: with AVX but no
    // AVX2, 3 fails and 2 is returned. Path 0 is the untested fallback.
    for (std::int32_t p = kEnginePathCount - 1; p > 0; --p)
        if (processorRuns(EnginePath(p))) return EnginePath(p);
    return EnginePath::Sse2;
}

FrameLoopFunction frameLoopFor(EnginePath path) noexcept {
    switch (path) {
        case EnginePath::Sse2: return runFramesSse2;
        case EnginePath::Sse41: return runFramesSse41;
        case EnginePath::Avx: return runFramesAvx;
        case EnginePath::Avx2: return runFramesAvx2;
    }
    return runFramesSse2;
}
