// PairLanes in one AVX register. Only the frame loops compiled for AVX include this.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "core/NoiseSource.h"
#include "reverb/PairLanes.h"

struct AvxLanes {
    __m256d v;
};
template <>
inline constexpr bool kPairInOneRegister<AvxLanes> = true;

[[gnu::always_inline]] inline AvxLanes operator+(AvxLanes x, AvxLanes y) noexcept { return {x.v + y.v}; }
[[gnu::always_inline]] inline AvxLanes operator-(AvxLanes x, AvxLanes y) noexcept { return {x.v - y.v}; }
[[gnu::always_inline]] inline AvxLanes operator*(AvxLanes x, AvxLanes y) noexcept { return {x.v * y.v}; }
[[gnu::always_inline]] inline AvxLanes otherChannel(AvxLanes x) noexcept { return {_mm256_permute_pd(x.v, 0x5)}; }
[[gnu::always_inline]] inline void load(AvxLanes& x, const PairLanes& m) noexcept { x.v = _mm256_loadu_pd(m.lane); }
[[gnu::always_inline]] inline void store(PairLanes& m, AvxLanes x) noexcept { _mm256_storeu_pd(m.lane, x.v); }
// As they are in registers, which is as in memory.
[[gnu::always_inline]] inline void keep(PairLanes& m, AvxLanes x) noexcept { store(m, x); }
[[gnu::always_inline]] inline void takeKept(AvxLanes& x, const PairLanes& m) noexcept { load(x, m); }
[[gnu::always_inline]] inline void fromFrames(AvxLanes& x, Stereo first, Stereo second) noexcept {
    x.v = _mm256_insertf128_pd(_mm256_castpd128_pd256(first), second, 1);
}
[[gnu::always_inline]] inline void toFrames(AvxLanes x, Stereo& first, Stereo& second) noexcept {
    first = _mm256_castpd256_pd128(x.v);
    second = _mm256_extractf128_pd(x.v, 1);
}

[[gnu::always_inline]] inline AvxLanes atLeastZero(AvxLanes x) noexcept {
    return {_mm256_max_pd(x.v, _mm256_setzero_pd())};
}
// The AVX paths truncate as SSE4.1 does, with round.
template <class Truncate>
[[gnu::always_inline]] inline AvxLanes wholeParts(AvxLanes t, std::uint32_t n[4]) noexcept {
    static_assert(std::is_same_v<Truncate, PlugCore::Sse41Truncate>);
    // One store: the read loops take them from memory on the integer side.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(n), _mm256_cvttpd_epi32(t.v));
    return {_mm256_round_pd(t.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)};
}
// The same, with n holding each read's byte distance from the chunk's first
// write position instead, for frame j of the chunk (in every lane of `frame`):
// 16 (j + whole part).
[[gnu::always_inline]] inline AvxLanes wholePartsAhead(AvxLanes t, __m128i frame, std::uint32_t n[4]) noexcept {
    const __m128i ahead = _mm_slli_epi32(_mm_add_epi32(_mm256_cvttpd_epi32(t.v), frame), 4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(n), ahead);
    return {_mm256_round_pd(t.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)};
}
[[gnu::always_inline]] inline void spreadOverChannels(AvxLanes x, AvxLanes& first, AvxLanes& second) noexcept {
    const __m256d low = _mm256_unpacklo_pd(x.v, x.v),
                  high = _mm256_unpackhi_pd(x.v, x.v);  // (x0 x0 x2 x2), (x1 x1 x3 x3)
    first.v = _mm256_permute2f128_pd(low, high, 0x20);
    second.v = _mm256_permute2f128_pd(low, high, 0x31);
}

// Each line's two frames in one load.
[[gnu::always_inline]] inline void adjacentFrames(AvxLanes& A, AvxLanes& B, const char* memory, std::uint32_t a,
                                                  std::uint32_t b) noexcept {
    const __m256d first = _mm256_loadu_pd(reinterpret_cast<const double*>(memory + a));
    const __m256d second = _mm256_loadu_pd(reinterpret_cast<const double*>(memory + b));
    A.v = _mm256_permute2f128_pd(first, second, 0x20);
    B.v = _mm256_permute2f128_pd(first, second, 0x31);
}
