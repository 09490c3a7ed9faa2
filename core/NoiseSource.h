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
};
struct Sse41Truncate {
    [[gnu::always_inline]] static __m128d whole(__m128d x) noexcept {
        return _mm_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    }
};

struct NoiseSource {
    double phase = 0.0;
    double step = 0.0;
    std::uint32_t counter = 0;

    // The next value. x below stays positive and under 4098 (the step
    // restarts every 4096 draws), so truncation is its floor.
    template <class Truncate>
    [[gnu::always_inline]] double draw() noexcept {
        counter += 1;
        if ((counter & 0xFFFu) == 0) step = 1.0 / (double((counter >> 12) & 0xFFFu) + 2.0);
        const double s = phase + step;
        step = s;
        const double x = s * phase + 0.5;
        phase = x - _mm_cvtsd_f64(Truncate::whole(_mm_set_sd(x)));
        return phase * 2.0 - 1.0;
    }
};

}  // namespace PlugCore
