// The delay regions inside the one delay memory of 16-byte stereo frames, and
// their write positions kept as byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reverb/Stereo.h"

struct DelayRegion {
    std::int32_t start = 0;   // first frame in the delay memory
    std::int32_t length = 0;  // frames
};

// Region numbers: lines first, then the loop delays and the pre-delay.
constexpr int kDiffuserLineCount = 16;
constexpr int kLoopA = 16;
constexpr int kLoopB = 17;
constexpr int kPreDelay = 18;
constexpr int kRegionCount = 19;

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

// A region's write position as a byte offset into the delay memory, with the
// bounds that wrap it. The frame loop keeps a copy in registers while it runs
// through a chunk of frames.
struct RegionCursor {
    std::uint32_t write = 0;   // byte offset of the write position
    std::uint32_t last = 0;    // byte offset of the region's last frame
    std::uint32_t length = 0;  // region length in bytes

    // Sets the bounds and puts the write position on the region's first frame.
    void place(const DelayRegion& region) noexcept {
        last = std::uint32_t(region.start + region.length - 1) * kFrameBytes;
        length = std::uint32_t(region.length) * kFrameBytes;
        rewind();
    }
    void rewind() noexcept { write = last + kFrameBytes - length; }
    // Write position in frames, 0..length-1.
    std::int32_t writeFrame() const noexcept {
        return std::int32_t((write - (last + kFrameBytes - length)) / kFrameBytes);
    }

    // An offset at most one region length past the region, brought back into it.
    [[gnu::always_inline]] std::uint32_t wrapped(std::uint32_t offset) const noexcept {
        return offset > last ? offset - length : offset;
    }
    // The byte offsets of the frames n and n + 1 after the write position
    // (n at most length - 2), as a fractional read at n + f interpolates them.
    [[gnu::always_inline]] void readOffsets(std::uint32_t n, std::uint32_t& at, std::uint32_t& next) const noexcept {
        at = wrapped(write + n * kFrameBytes);
        next = wrapped(at + kFrameBytes);
    }
    [[gnu::always_inline]] void advance() noexcept { write = wrapped(write + kFrameBytes); }

    // Whether the frame `frames` after the write position lies before the
    // region's end; while it does, readOffsets and advance never wrap within
    // that distance, and the frame loop uses the forms below.
    [[gnu::always_inline]] bool reachesEndWithin(std::uint32_t frames) const noexcept {
        return write + frames * kFrameBytes > last;
    }
    // How many frames from the write position on keep every read up to
    // `ahead` frames further before the region's end: the longest prefix of
    // a chunk that needs no wrap (0 if none).
    [[gnu::always_inline]] std::uint32_t framesBeforeEnd(std::uint32_t ahead) const noexcept {
        const std::uint32_t inside = (last - write) / kFrameBytes;
        return inside > ahead ? inside - ahead : 0;
    }
    // While the frame loop runs through a chunk, the write position stays at
    // the chunk's first frame and every position of the chunk is found from
    // it: frame j's write position 16 j bytes on, the frames n and n + 1 that
    // its reads interpolate 16 (j + n) bytes on. The regions of a loop then
    // share one index, and no cursor moves frame by frame.
    //
    // Where no position of the chunk reaches the region's end:
    [[gnu::always_inline]] std::size_t insideAt(std::size_t bytes) const noexcept { return write + bytes; }
    // Otherwise, a write position (j less than a region length):
    [[gnu::always_inline]] std::uint32_t writeAt(std::uint32_t bytes) const noexcept { return wrapped(write + bytes); }
    // and a read's frames (j + n at most two region lengths less 3), which
    // may lie a second region length on.
    [[gnu::always_inline]] void readAt(std::uint32_t bytes, std::uint32_t& at, std::uint32_t& next) const noexcept {
        at = wrapped(wrapped(write + bytes));
        next = wrapped(at + kFrameBytes);
    }
    // The same where frame j's write position lies before the region's end,
    // so that the read lies at most one region length on.
    [[gnu::always_inline]] void readAtInside(std::uint32_t bytes, std::uint32_t& at,
                                             std::uint32_t& next) const noexcept {
        at = wrapped(write + bytes);
        next = wrapped(at + kFrameBytes);
    }
    // On past a chunk, which is never longer than the region.
    [[gnu::always_inline]] void skip(std::int32_t frames) noexcept {
        write = wrapped(write + std::uint32_t(frames) * kFrameBytes);
    }

    // Whether the reads of a chunk of frames, none of which reaches further
    // than `frames` after the chunk's first write position (the last frame's
    // n + 1), find only frames written before the chunk. Then they can all be
    // made before any of the chunk's writes.
    [[gnu::always_inline]] bool seesOnlyEarlierFramesWithin(std::uint32_t frames) const noexcept {
        return frames * kFrameBytes < length;
    }
};

[[gnu::always_inline]] inline Stereo frameAt(const char* memory, std::size_t byteOffset) noexcept {
    return _mm_load_pd(reinterpret_cast<const double*>(memory + byteOffset));
}
[[gnu::always_inline]] inline void storeFrame(char* memory, std::size_t byteOffset, Stereo frame) noexcept {
    _mm_store_pd(reinterpret_cast<double*>(memory + byteOffset), frame);
}
// A + (B - A) f per channel, f in both lanes.
[[gnu::always_inline]] inline Stereo interpolate(Stereo A, Stereo B, Stereo f) noexcept { return A + (B - A) * f; }
