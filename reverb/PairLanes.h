// Four lanes of two diffuser lines side by side, as the frame loop processes
// them: a stereo frame of each line, (line 2k left, line 2k right, line 2k + 1
// left, line 2k + 1 right), so that the lines' reads and writes of their
// regions move whole frames.
//
// In memory they are PairLanes; in registers two SSE2 registers (SplitLanes,
// here) or one AVX register (PairLanesAvx.h), with the same IEEE operations
// per lane either way.
#pragma once

#include "reverb/Stereo.h"

// 16-byte aligned like every engine value: the AVX forms load and store them
// unaligned, so that the effect object needs no wider alignment than 16.
struct alignas(16) PairLanes {
    double lane[4];
};

// Each line's frame in an SSE2 register.
struct SplitLanes {
    Stereo first, second;
};

[[gnu::always_inline]] inline SplitLanes operator+(SplitLanes x, SplitLanes y) noexcept {
    return {x.first + y.first, x.second + y.second};
}
[[gnu::always_inline]] inline SplitLanes operator-(SplitLanes x, SplitLanes y) noexcept {
    return {x.first - y.first, x.second - y.second};
}
[[gnu::always_inline]] inline SplitLanes operator*(SplitLanes x, SplitLanes y) noexcept {
    return {x.first * y.first, x.second * y.second};
}
// Each line's channels swapped.
[[gnu::always_inline]] inline SplitLanes otherChannel(SplitLanes x) noexcept {
    return {swapped(x.first), swapped(x.second)};
}
[[gnu::always_inline]] inline void load(SplitLanes& x, const PairLanes& m) noexcept {
    x = {_mm_load_pd(m.lane), _mm_load_pd(m.lane + 2)};
}
[[gnu::always_inline]] inline void store(PairLanes& m, SplitLanes x) noexcept {
    _mm_store_pd(m.lane, x.first);
    _mm_store_pd(m.lane + 2, x.second);
}
// From a stereo value of each line, and back.
[[gnu::always_inline]] inline void fromFrames(SplitLanes& x, Stereo first, Stereo second) noexcept {
    x = {first, second};
}
[[gnu::always_inline]] inline void toFrames(SplitLanes x, Stereo& first, Stereo& second) noexcept {
    first = x.first;
    second = x.second;
}
