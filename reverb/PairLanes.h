// Four lanes of two diffuser lines side by side, as the frame loop processes
// them: a stereo frame of each line, (line 2k left, line 2k right, line 2k + 1
// left, line 2k + 1 right), so that the lines' reads and writes of their
// regions move whole frames.
//
// In memory they are PairLanes; in registers two SSE2 registers (SplitLanes
// or ChannelLanes, here) or one AVX register (PairLanesAvx.h), with the same
// IEEE operations per lane either way.
#pragma once

#include <cstdint>
#include <type_traits>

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

// Whether a register type holds a pair's four lanes in one register.
template <class V>
inline constexpr bool kPairInOneRegister = false;

// The same lanes channel by channel: (line 2k left, line 2k + 1 left) and
// (line 2k right, line 2k + 1 right). A value that both channels of a line
// share, such as a coefficient, is then one Stereo for the two lines
// (PerLine), so that a pair's recurrence fits in the sixteen SSE registers.
struct ChannelLanes {
    Stereo left, right;
};
struct PerLine {
    Stereo v;  // (line 2k, line 2k + 1)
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

[[gnu::always_inline]] inline ChannelLanes operator+(ChannelLanes x, ChannelLanes y) noexcept {
    return {x.left + y.left, x.right + y.right};
}
[[gnu::always_inline]] inline ChannelLanes operator-(ChannelLanes x, ChannelLanes y) noexcept {
    return {x.left - y.left, x.right - y.right};
}
[[gnu::always_inline]] inline ChannelLanes operator*(ChannelLanes x, ChannelLanes y) noexcept {
    return {x.left * y.left, x.right * y.right};
}
[[gnu::always_inline]] inline ChannelLanes operator*(PerLine c, ChannelLanes x) noexcept {
    return {c.v * x.left, c.v * x.right};
}
[[gnu::always_inline]] inline ChannelLanes operator*(ChannelLanes x, PerLine c) noexcept {
    return {x.left * c.v, x.right * c.v};
}
[[gnu::always_inline]] inline ChannelLanes otherChannel(ChannelLanes x) noexcept { return {x.right, x.left}; }
// PerLine also holds one channel of both lines, where a pair's recurrence
// runs channel by channel.
[[gnu::always_inline]] inline PerLine operator+(PerLine x, PerLine y) noexcept { return {x.v + y.v}; }
[[gnu::always_inline]] inline PerLine operator-(PerLine x, PerLine y) noexcept { return {x.v - y.v}; }
[[gnu::always_inline]] inline PerLine operator*(PerLine x, PerLine y) noexcept { return {x.v * y.v}; }
// From each line's stereo value, and back.
[[gnu::always_inline]] inline void fromFrames(ChannelLanes& x, Stereo first, Stereo second) noexcept {
    x = {_mm_unpacklo_pd(first, second), _mm_unpackhi_pd(first, second)};
}
[[gnu::always_inline]] inline void toFrames(ChannelLanes x, Stereo& first, Stereo& second) noexcept {
    first = _mm_unpacklo_pd(x.left, x.right);
    second = _mm_unpackhi_pd(x.left, x.right);
}
[[gnu::always_inline]] inline void load(ChannelLanes& x, const PairLanes& m) noexcept {
    fromFrames(x, _mm_load_pd(m.lane), _mm_load_pd(m.lane + 2));
}
[[gnu::always_inline]] inline void store(PairLanes& m, ChannelLanes x) noexcept {
    Stereo first, second;
    toFrames(x, first, second);
    _mm_store_pd(m.lane, first);
    _mm_store_pd(m.lane + 2, second);
}
// From each line's stereo value, where both channels hold the same value.
[[gnu::always_inline]] inline void fromFrames(PerLine& x, Stereo first, Stereo second) noexcept {
    x.v = _mm_unpacklo_pd(first, second);
}
// Each line's left lane, where both of its lanes hold the same value.
[[gnu::always_inline]] inline void load(PerLine& x, const PairLanes& m) noexcept {
    x.v = _mm_unpacklo_pd(_mm_load_pd(m.lane), _mm_load_pd(m.lane + 2));
}
// ChannelLanes kept as they are in registers, in arrays that only the loops
// working channel by channel use.
[[gnu::always_inline]] inline void keep(PairLanes& m, ChannelLanes x) noexcept {
    _mm_store_pd(m.lane, x.left);
    _mm_store_pd(m.lane + 2, x.right);
}
[[gnu::always_inline]] inline void takeKept(ChannelLanes& x, const PairLanes& m) noexcept {
    x = {_mm_load_pd(m.lane), _mm_load_pd(m.lane + 2)};
}

// The two pairs' frames of the chunk's arrays between the stages, as the line
// stages keep them: in the lanes of their registers, so with SplitLanes
// channel by channel.
template <class Lanes>
[[gnu::always_inline]] inline void keepFrames(PairLanes& m, Stereo first, Stereo second) noexcept {
    if constexpr (std::is_same_v<Lanes, SplitLanes>) {
        ChannelLanes x;
        fromFrames(x, first, second);
        keep(m, x);
    } else {
        _mm_store_pd(m.lane, first);
        _mm_store_pd(m.lane + 2, second);
    }
}
template <class Lanes>
[[gnu::always_inline]] inline void takeFrames(const PairLanes& m, Stereo& first, Stereo& second) noexcept {
    if constexpr (std::is_same_v<Lanes, SplitLanes>) {
        ChannelLanes x;
        takeKept(x, m);
        toFrames(x, first, second);
    } else {
        first = _mm_load_pd(m.lane);
        second = _mm_load_pd(m.lane + 2);
    }
}

// The register types of a pair's step on a pair's register type: the lanes,
// and what holds a value both channels of a line share.
template <class Lanes>
struct PairStepTypes {
    using V = Lanes;
    using Shared = Lanes;
};
template <>
struct PairStepTypes<SplitLanes> {
    using V = ChannelLanes;
    using Shared = PerLine;
};

// The same register types also hold one value of each of four lines, 2k to
// 2k + 3 (a group of two pairs), where the lines' read offsets are worked out.

// Each lane, or 0 where it is less.
[[gnu::always_inline]] inline SplitLanes atLeastZero(SplitLanes x) noexcept {
    return {_mm_max_pd(x.first, zeroStereo()), _mm_max_pd(x.second, zeroStereo())};
}
// The whole part of each lane in [0, 2^31), as a double and in n.
template <class Truncate>
[[gnu::always_inline]] inline SplitLanes wholeParts(SplitLanes t, std::uint32_t n[4]) noexcept {
    const __m128i first = _mm_cvttpd_epi32(t.first), second = _mm_cvttpd_epi32(t.second);
    n[0] = std::uint32_t(_mm_cvtsi128_si32(first));
    n[1] = std::uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(first, 1)));
    n[2] = std::uint32_t(_mm_cvtsi128_si32(second));
    n[3] = std::uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(second, 1)));
    return {Truncate::whole(t.first), Truncate::whole(t.second)};
}
// The four lines' values spread over their frames' two channels, as the
// two pairs' lanes: (x0, x0, x1, x1) and (x2, x2, x3, x3).
[[gnu::always_inline]] inline void spreadOverChannels(SplitLanes x, SplitLanes& first, SplitLanes& second) noexcept {
    first = {leftInBoth(x.first), rightInBoth(x.first)};
    second = {leftInBoth(x.second), rightInBoth(x.second)};
}

// The frames at byte offsets a and a + 16 of one line, and b and b + 16 of
// the other: A holds the first of each, B the second.
[[gnu::always_inline]] inline void adjacentFrames(ChannelLanes& A, ChannelLanes& B, const char* memory, std::uint32_t a,
                                                  std::uint32_t b) noexcept {
    const auto frame = [memory](std::uint32_t at) { return _mm_load_pd(reinterpret_cast<const double*>(memory + at)); };
    fromFrames(A, frame(a), frame(b));
    fromFrames(B, frame(a + 16), frame(b + 16));
}
[[gnu::always_inline]] inline void adjacentFrames(SplitLanes& A, SplitLanes& B, const char* memory, std::uint32_t a,
                                                  std::uint32_t b) noexcept {
    const auto frame = [memory](std::uint32_t at) { return _mm_load_pd(reinterpret_cast<const double*>(memory + at)); };
    A = {frame(a), frame(b)};
    B = {frame(a + 16), frame(b + 16)};
}
