// The engine's floating-point setting for the duration of a scope: denormal
// results flushed to zero, denormal inputs read as zero, every exception
// masked, rounding toward zero. On leaving, the caller's setting comes back
// without the exception flags the engine raised.
#pragma once

#include <xmmintrin.h>

struct EngineFloatScope {
    static constexpr unsigned kEngineControl = 0xFFC0;
    static constexpr unsigned kExceptionFlags = 0x3F;

    EngineFloatScope() noexcept : saved(_mm_getcsr()) { _mm_setcsr(kEngineControl); }
    ~EngineFloatScope() { _mm_setcsr(saved & ~kExceptionFlags); }
    EngineFloatScope(const EngineFloatScope&) = delete;
    EngineFloatScope& operator=(const EngineFloatScope&) = delete;

    const unsigned saved;
};
