#include "reverb/DelayRegion.h"

#include <cmath>

namespace {

// Diffuser base lengths at 22050 Hz before the 5 % stretch.
constexpr std::int64_t kLineBase[kDiffuserLineCount] = {313, 317, 467, 463, 613, 617, 769, 773,
                                                        977, 983, 1483, 1459, 2141, 2161, 2393, 2389};
// The stretch was chosen in single precision (1.05f).
constexpr double kLineStretch = 1.0500000007450581;
// The regions hold 1.173 frames per hertz of sample rate together.
static_assert(kMaxSampleRate * 1.2 < double(kMaxTotalFrames), "the highest rate's memory has 32-bit byte offsets");

}  // namespace

bool layoutForRate(double fs, DelayLayout& layout) {
    layout = DelayLayout{};
    if (!(fs > 0.0) || !(fs <= kMaxSampleRate)) return false;
    std::int64_t lengths[kRegionCount];
    lengths[kLoopA] = std::int64_t(1109.0 * fs) / 11025;
    lengths[kLoopB] = std::int64_t(1103.0 * fs) / 11025;
    for (int i = 0; i < kDiffuserLineCount; ++i)
        lengths[i] = std::int64_t(double(kLineBase[i]) * fs * kLineStretch) / 22050;
    lengths[kPreDelay] = std::int64_t(fs) / 10;

    // The modulated reads of a line need at least 3 frames; the shortest line
    // (0) gets there at about 202 Hz, where every other region is longer.
    for (int i = 0; i < kDiffuserLineCount; ++i)
        if (lengths[i] < 3) return false;
    if (lengths[kPreDelay] < 2 || lengths[kLoopA] < 1 || lengths[kLoopB] < 1) return false;

    static const int kMemoryOrder[kRegionCount] = {kLoopA, kLoopB, 0, 1, 2,  3,  4,  5,  6, 7,
                                                   8,      9,      10, 11, 12, 13, 14, 15, kPreDelay};
    std::int64_t start = 0;
    for (int r : kMemoryOrder) {
        layout.regions[r].start = std::int32_t(start);
        layout.regions[r].length = std::int32_t(lengths[r]);
        start += lengths[r];
        if (start > kMaxTotalFrames) {
            layout = DelayLayout{};
            return false;
        }
    }
    layout.totalFrames = std::int32_t(start);
    return true;
}

bool servableRate(double sampleRate) {
    DelayLayout layout;
    return layoutForRate(sampleRate, layout);
}
