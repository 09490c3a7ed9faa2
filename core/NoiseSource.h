// The chaotic noise sequence the engine draws its dither and LFO jitter from,
// in -1..1. Its state belongs to the plug-in base and is never cleared.
#pragma once

#include <cstdint>

#include <emmintrin.h>
#include <smmintrin.h>

namespace PlugCore {

// The whole part of a non-negative double below 2^31, the same number either
// way: by conversion to a 32-bit integer and back (SSE2), or by roundsd
// (SSE4.1, a third of the latency on common cores). Only code compiled for
// SSE4.1 instantiates the second.
struct Sse2Truncate {
    [[gnu::always_inline]] static __m128d whole(__m128d x) noexcept { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(x)); }
    [[gnu::always_inline]] static double whole(double x) noexcept { return double(std::int32_t(x)); }
};
struct Sse41Truncate {
    [[gnu::always_inline]] static __m128d whole(__m128d x) noexcept {
        return _mm_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    }
    // roundsd where SSE4.1 is enabled, which is the only place this is used.
    [[gnu::always_inline]] static double whole(double x) noexcept { return __builtin_trunc(x); }
};

struct NoiseSource {
    double phase = 0.0;
    double step = 0.0;
    std::uint32_t counter = 0;

    // The next value.
    template <class Truncate>
    [[gnu::always_inline]] double draw() noexcept {
        return value(drawPhase<Truncate>());
    }
    // The next phase in 0..1, of which the value is value(phase); for callers
    // that turn several phases into values at once.
    template <class Truncate>
    [[gnu::always_inline]] double drawPhase() noexcept {
        counter += 1;
        if ((counter & 0xFFFu) == 0) step = 1.0 / (double((counter >> 12) & 0xFFFu) + 2.0);
        const double s = phase + step;
        step = s;
        // Positive and under 4098 (the step restarts every 4096 draws), so
        // truncation is its floor.
        const double x = s * phase + 0.5;
        phase = x - Truncate::whole(x);
        return phase;
    }
    [[gnu::always_inline]] static double value(double phase) noexcept { return phase * 2.0 - 1.0; }
    // The same for two phases at once, lane by lane.
    [[gnu::always_inline]] static __m128d values(__m128d phases) noexcept {
        return _mm_sub_pd(_mm_mul_pd(phases, _mm_set1_pd(2.0)), _mm_set1_pd(1.0));
    }
};

}  // namespace PlugCore
