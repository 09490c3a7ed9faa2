// A stereo value as one SSE2 register: lane 0 left, lane 1 right. Every
// lane-wise operation on it is the IEEE operation of each channel, so a packed
// step gives exactly the result of the two scalar steps it stands for.
//
// The helpers here and the blocks' per-frame steps are always inlined: the
// frame loop is compiled once per instruction set (FrameLoop*.cpp), and no
// out-of-line copy compiled for one set may stand in for another's.
#pragma once

#include <emmintrin.h>

using Stereo = __m128d;

[[gnu::always_inline]] inline Stereo stereo(double left, double right) noexcept { return _mm_set_pd(right, left); }
[[gnu::always_inline]] inline Stereo both(double value) noexcept { return _mm_set1_pd(value); }
[[gnu::always_inline]] inline Stereo zeroStereo() noexcept { return _mm_setzero_pd(); }
[[gnu::always_inline]] inline double leftOf(Stereo v) noexcept { return _mm_cvtsd_f64(v); }
[[gnu::always_inline]] inline double rightOf(Stereo v) noexcept { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
// The lane moves as pshufd, which writes a register other than its source and
// so spares the copy that unpcklpd, unpckhpd and shufpd need when the source
// lives on.
[[gnu::always_inline]] inline Stereo leftInBoth(Stereo v) noexcept {
    return _mm_castsi128_pd(_mm_shuffle_epi32(_mm_castpd_si128(v), 0x44));
}
[[gnu::always_inline]] inline Stereo rightInBoth(Stereo v) noexcept {
    return _mm_castsi128_pd(_mm_shuffle_epi32(_mm_castpd_si128(v), 0xEE));
}
[[gnu::always_inline]] inline Stereo swapped(Stereo v) noexcept { return _mm_castsi128_pd(_mm_shuffle_epi32(_mm_castpd_si128(v), 0x4E)); }
[[gnu::always_inline]] inline Stereo absolute(Stereo v) noexcept {
    return _mm_and_pd(v, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll)));
}
