// PairLanes in one AVX register. Only the frame loops compiled for AVX include this.
#pragma once

#include <immintrin.h>

#include "reverb/PairLanes.h"

struct AvxLanes {
    __m256d v;
};

[[gnu::always_inline]] inline AvxLanes operator+(AvxLanes x, AvxLanes y) noexcept { return {x.v + y.v}; }
[[gnu::always_inline]] inline AvxLanes operator-(AvxLanes x, AvxLanes y) noexcept { return {x.v - y.v}; }
[[gnu::always_inline]] inline AvxLanes operator*(AvxLanes x, AvxLanes y) noexcept { return {x.v * y.v}; }
[[gnu::always_inline]] inline AvxLanes otherChannel(AvxLanes x) noexcept { return {_mm256_permute2f128_pd(x.v, x.v, 1)}; }
[[gnu::always_inline]] inline void load(AvxLanes& x, const PairLanes& m) noexcept { x.v = _mm256_load_pd(m.lane); }
[[gnu::always_inline]] inline void store(PairLanes& m, AvxLanes x) noexcept { _mm256_store_pd(m.lane, x.v); }
[[gnu::always_inline]] inline void fromFrames(AvxLanes& x, Stereo first, Stereo second) noexcept {
    x.v = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_unpacklo_pd(first, second)), _mm_unpackhi_pd(first, second),
                               1);
}
[[gnu::always_inline]] inline void toFrames(AvxLanes x, Stereo& first, Stereo& second) noexcept {
    const Stereo left = _mm256_castpd256_pd128(x.v), right = _mm256_extractf128_pd(x.v, 1);
    first = _mm_unpacklo_pd(left, right);
    second = _mm_unpackhi_pd(left, right);
}
