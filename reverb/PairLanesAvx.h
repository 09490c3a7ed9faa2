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
[[gnu::always_inline]] inline AvxLanes otherChannel(AvxLanes x) noexcept { return {_mm256_permute_pd(x.v, 0x5)}; }
[[gnu::always_inline]] inline void load(AvxLanes& x, const PairLanes& m) noexcept { x.v = _mm256_loadu_pd(m.lane); }
[[gnu::always_inline]] inline void store(PairLanes& m, AvxLanes x) noexcept { _mm256_storeu_pd(m.lane, x.v); }
[[gnu::always_inline]] inline void fromFrames(AvxLanes& x, Stereo first, Stereo second) noexcept {
    x.v = _mm256_insertf128_pd(_mm256_castpd128_pd256(first), second, 1);
}
[[gnu::always_inline]] inline void toFrames(AvxLanes x, Stereo& first, Stereo& second) noexcept {
    first = _mm256_castpd256_pd128(x.v);
    second = _mm256_extractf128_pd(x.v, 1);
}
