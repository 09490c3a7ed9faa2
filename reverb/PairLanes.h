// Four lanes of two diffuser lines side by side, as the frame loop processes
// them: (line 2k left, line 2k + 1 left, line 2k right, line 2k + 1 right).
// The reflection mixes the two channels of a line, which here is the same
// operation on the other half of the lanes, so no lane moves are needed, and
// one register of each coefficient serves both lines and both channels.
//
// In memory they are PairLanes; in registers two SSE2 registers (SplitLanes,
// here) or one AVX register (PairLanesAvx.h), with the same IEEE operations
// per lane either way.
#pragma once

#include "reverb/Stereo.h"

struct alignas(32) PairLanes {
    double lane[4];
};

// The left lanes and the right lanes in one SSE2 register each.
struct SplitLanes {
    Stereo left, right;
};

[[gnu::always_inline]] inline SplitLanes operator+(SplitLanes x, SplitLanes y) noexcept {
    return {x.left + y.left, x.right + y.right};
}
[[gnu::always_inline]] inline SplitLanes operator-(SplitLanes x, SplitLanes y) noexcept {
    return {x.left - y.left, x.right - y.right};
}
[[gnu::always_inline]] inline SplitLanes operator*(SplitLanes x, SplitLanes y) noexcept {
    return {x.left * y.left, x.right * y.right};
}
// The same lines' other channels.
[[gnu::always_inline]] inline SplitLanes otherChannel(SplitLanes x) noexcept { return {x.right, x.left}; }
[[gnu::always_inline]] inline void load(SplitLanes& x, const PairLanes& m) noexcept {
    x = {_mm_load_pd(m.lane), _mm_load_pd(m.lane + 2)};
}
[[gnu::always_inline]] inline void store(PairLanes& m, SplitLanes x) noexcept {
    _mm_store_pd(m.lane, x.left);
    _mm_store_pd(m.lane + 2, x.right);
}
// From a stereo frame of each line, and back.
[[gnu::always_inline]] inline void fromFrames(SplitLanes& x, Stereo first, Stereo second) noexcept {
    x = {_mm_unpacklo_pd(first, second), _mm_unpackhi_pd(first, second)};
}
[[gnu::always_inline]] inline void toFrames(SplitLanes x, Stereo& first, Stereo& second) noexcept {
    first = _mm_unpacklo_pd(x.left, x.right);
    second = _mm_unpackhi_pd(x.left, x.right);
}
