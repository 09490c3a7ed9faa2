// A stereo value as one SSE2 register: lane 0 left, lane 1 right. Every
// lane-wise operation on it is the IEEE operation of each channel, so a packed
// step gives exactly the result of the two scalar steps it stands for.
#pragma once

#include <emmintrin.h>

using Stereo = __m128d;

inline Stereo stereo(double left, double right) noexcept { return _mm_set_pd(right, left); }
inline Stereo both(double value) noexcept { return _mm_set1_pd(value); }
inline Stereo zeroStereo() noexcept { return _mm_setzero_pd(); }
inline double leftOf(Stereo v) noexcept { return _mm_cvtsd_f64(v); }
inline double rightOf(Stereo v) noexcept { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
// The lane moves as pshufd, which writes a register other than its source and
// so spares the copy that unpcklpd, unpckhpd and shufpd need when the source
// lives on.
inline Stereo leftInBoth(Stereo v) noexcept {
    return _mm_castsi128_pd(_mm_shuffle_epi32(_mm_castpd_si128(v), 0x44));
}
inline Stereo rightInBoth(Stereo v) noexcept {
    return _mm_castsi128_pd(_mm_shuffle_epi32(_mm_castpd_si128(v), 0xEE));
}
inline Stereo swapped(Stereo v) noexcept { return _mm_castsi128_pd(_mm_shuffle_epi32(_mm_castpd_si128(v), 0x4E)); }
inline Stereo absolute(Stereo v) noexcept {
    return _mm_and_pd(v, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll)));
}
