// The delay regions inside the one delay memory of 16-byte stereo frames, and
// their positions kept as byte offsets in SSE2 integer lanes, four regions per
// register, so that the wrap of every position is a compare and a masked
// subtract for four regions at once.
#pragma once

#include <cstdint>

#include "reverb/Stereo.h"

struct DelayRegion {
    std::int32_t start = 0;   // first frame in the delay memory
    std::int32_t length = 0;  // frames
};

// Region numbers, which are also lane numbers: lines first, for the grouping of
// their read offsets; lane 19 is unused.
constexpr int kDiffuserLineCount = 16;
constexpr int kLoopA = 16;
constexpr int kLoopB = 17;
constexpr int kPreDelay = 18;
constexpr int kRegionCount = 19;
constexpr int kLaneCount = 20;
constexpr int kLaneGroups = kLaneCount / 4;

// Byte offsets are 32-bit: the memory holds at most 2^27 frames (2 GiB).
constexpr std::int64_t kMaxTotalFrames = std::int64_t(1) << 27;
constexpr int kFrameBytes = 16;

struct DelayLayout {
    DelayRegion regions[kRegionCount];
    std::int32_t totalFrames = 0;
};

// The highest rate served: twice the highest rate hosts offer, 14 MB of
// delay memory. Above it a typing error (1e8) would ask for gigabytes.
constexpr double kMaxSampleRate = 768000.0;

// The regions for a sample rate, back to back in the order loop A, loop B,
// lines 0..15, pre-delay. False for a rate the engine cannot serve: not
// finite, not positive, so low that a line is shorter than 3 frames, or
// above kMaxSampleRate.
bool layoutForRate(double sampleRate, DelayLayout& layout);
bool servableRate(double sampleRate);

struct RegionLanes {
    // Offsets below 2^31, so the signed lane compares order them correctly.
    alignas(16) std::uint32_t write[kLaneCount];   // byte offset of each write position
    alignas(16) std::uint32_t last[kLaneCount];    // byte offset of each region's last frame
    alignas(16) std::uint32_t length[kLaneCount];  // region length in bytes
    // The current frame's read offsets, written by readOffsets.
    alignas(16) std::uint32_t at[kLaneCount];
    alignas(16) std::uint32_t next[kLaneCount];
    // Byte offset of each region's last frame but one.
    alignas(16) std::uint32_t inner[kLaneCount];

    // Places every region and sets its write position to its first frame.
    void place(const DelayLayout& layout) noexcept;
    void rewind() noexcept;
    // Write position of a region in frames, 0..length-1.
    std::int32_t writeFrame(int region) const noexcept {
        return std::int32_t((write[region] - (last[region] + kFrameBytes - length[region])) / kFrameBytes);
    }

    // For the four lanes of group g and whole offsets n (frames, each at most
    // length - 2): at and next become the byte offsets of the frames n and
    // n + 1 after the write position, wrapped into each region.
    void readOffsets(int g, __m128i n) noexcept {
        const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(write + 4 * g));
        const __m128i lastFrame = _mm_load_si128(reinterpret_cast<const __m128i*>(last + 4 * g));
        const __m128i len = _mm_load_si128(reinterpret_cast<const __m128i*>(length + 4 * g));
        __m128i i0 = _mm_add_epi32(w, _mm_slli_epi32(n, 4));
        i0 = _mm_sub_epi32(i0, _mm_and_si128(_mm_cmpgt_epi32(i0, lastFrame), len));
        __m128i i1 = _mm_add_epi32(i0, _mm_set1_epi32(kFrameBytes));
        i1 = _mm_sub_epi32(i1, _mm_and_si128(_mm_cmpgt_epi32(i1, lastFrame), len));
        _mm_store_si128(reinterpret_cast<__m128i*>(at + 4 * g), i0);
        _mm_store_si128(reinterpret_cast<__m128i*>(next + 4 * g), i1);
    }

    // at alone for the common case that no lane's read reaches its region's
    // last frame without wrapping, so that at is w + n frames and next is at
    // plus one frame. The result has the four sign bits of the lanes (as
    // _mm_movemask_ps gives them) set where that is not so; at is then of no
    // use, and readOffsets gives at and next.
    int readInside(int g, __m128i n) noexcept {
        const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(write + 4 * g));
        const __m128i i0 = _mm_add_epi32(w, _mm_slli_epi32(n, 4));
        _mm_store_si128(reinterpret_cast<__m128i*>(at + 4 * g), i0);
        const __m128i innerFrame = _mm_load_si128(reinterpret_cast<const __m128i*>(inner + 4 * g));
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(i0, innerFrame)));
    }

    // readOffsets without next. The result has the four sign bits of the
    // lanes (as _mm_movemask_ps gives them) set where at is the region's last
    // frame, the only place where next is not at plus one frame.
    int readAt(int g, __m128i n) noexcept {
        const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(write + 4 * g));
        const __m128i lastFrame = _mm_load_si128(reinterpret_cast<const __m128i*>(last + 4 * g));
        const __m128i len = _mm_load_si128(reinterpret_cast<const __m128i*>(length + 4 * g));
        __m128i i0 = _mm_add_epi32(w, _mm_slli_epi32(n, 4));
        i0 = _mm_sub_epi32(i0, _mm_and_si128(_mm_cmpgt_epi32(i0, lastFrame), len));
        _mm_store_si128(reinterpret_cast<__m128i*>(at + 4 * g), i0);
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(i0, lastFrame)));
    }

    // Every write position one frame on, wrapping at its region's end.
    void advance() noexcept {
        step();
        wrap();
    }
    // advance in two parts, so that a run of frames in which no region
    // reaches its end can skip the wrap: every write position one frame on,
    // which may leave it one past its region's last frame, and the wrap of
    // the positions that are.
    void step() noexcept {
        for (int g = 0; g < kLaneGroups; ++g) {
            __m128i* w = reinterpret_cast<__m128i*>(write + 4 * g);
            _mm_store_si128(w, _mm_add_epi32(_mm_load_si128(w), _mm_set1_epi32(kFrameBytes)));
        }
    }
    void wrap() noexcept {
        for (int g = 0; g < kLaneGroups; ++g) {
            __m128i* w = reinterpret_cast<__m128i*>(write + 4 * g);
            const __m128i lastFrame = _mm_load_si128(reinterpret_cast<const __m128i*>(last + 4 * g));
            const __m128i len = _mm_load_si128(reinterpret_cast<const __m128i*>(length + 4 * g));
            const __m128i moved = _mm_load_si128(w);
            _mm_store_si128(w, _mm_sub_epi32(moved, _mm_and_si128(_mm_cmpgt_epi32(moved, lastFrame), len)));
        }
    }
    // The number of steps from here whose last one takes some write position
    // past its region's end (at least 1), so needs the wrap after it.
    std::int32_t stepsToWrap() const noexcept;
};

inline Stereo frameAt(const char* memory, std::uint32_t byteOffset) noexcept {
    return _mm_load_pd(reinterpret_cast<const double*>(memory + byteOffset));
}
inline void storeFrame(char* memory, std::uint32_t byteOffset, Stereo frame) noexcept {
    _mm_store_pd(reinterpret_cast<double*>(memory + byteOffset), frame);
}
// A + (B - A) f per channel, f in both lanes.
inline Stereo interpolate(Stereo A, Stereo B, Stereo f) noexcept { return A + (B - A) * f; }
