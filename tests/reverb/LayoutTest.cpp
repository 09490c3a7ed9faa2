// Delay lengths per sample rate and the rates the engine refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reverb/DelayRegion.h"

namespace {

// Expected lengths in frames. The cases are filled by position, so the order of the fields
// matters.
struct RateCase {
    double rate;
    int loopA, loopB;
    int lines[kDiffuserLineCount];
    int preDelay;
    int total;
};

TEST(DelayLayout, LengthsAtCommonRates) {
    // The total is the sum of all regions: at 48 kHz the sixteen lines add up to 41861, and 4828 +
    // 4802 + 4800 brings that to 56291. Lengths do not simply double with the rate: 724 becomes
    // 1449 at 96 kHz.
    const RateCase cases[] = {
        {44100, 4436, 4412, {657, 665, 980, 972, 1287, 1295, 1614, 1623, 2051, 2064, 3114, 3063, 4496, 4538, 5025, 5016},
         4410, 51718},
        {48000, 4828, 4802, {715, 724, 1067, 1058, 1401, 1410, 1757, 1766, 2233, 2246, 3389, 3334, 4893, 4939, 5469, 5460},
         4800, 56291},
        {96000, 9656, 9604,
         {1430, 1449, 2134, 2116, 2802, 2820, 3515, 3533, 4466, 4493, 6779, 6669, 9787, 9878, 10939, 10921}, 9600, 112591},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.rate);
        DelayLayout layout;
        ASSERT_TRUE(layoutForRate(c.rate, layout));
        EXPECT_EQ(layout.regions[kLoopA].length, c.loopA);
        EXPECT_EQ(layout.regions[kLoopB].length, c.loopB);
        // Line numbers serve directly as region indices, 0 to 15.
        for (int i = 0; i < kDiffuserLineCount; ++i) EXPECT_EQ(layout.regions[i].length, c.lines[i]) << "line " << i;
        EXPECT_EQ(layout.regions[kPreDelay].length, c.preDelay);
        EXPECT_EQ(layout.totalFrames, c.total);
    }
}

TEST(DelayLayout, RegionsLieBackToBackInMemoryOrder) {
    DelayLayout layout;
    ASSERT_TRUE(layoutForRate(48000.0, layout));
    const int order[kRegionCount] = {kLoopA, kLoopB, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, kPreDelay};
    std::int32_t expectedStart = 0;
    for (int r : order) {
        EXPECT_EQ(layout.regions[r].start, expectedStart) << "region " << r;
        expectedStart += layout.regions[r].length;
    }
    EXPECT_EQ(expectedStart, layout.totalFrames);
}

TEST(DelayLayout, RefusesRatesItCannotServe) {
    const double inf = std::numeric_limits<double>::infinity();
    // The finite positive rates probe both limits: 768001 is too high, and 201 is too low although
    // 202 is served.
    const double cases[] = {0.0, -44100.0, std::nan(""), inf, -inf, 1e12, 1e9, 1e8, 768001.0, 150.0, 201.0};
    for (double rate : cases) {
        DelayLayout layout;
        EXPECT_FALSE(layoutForRate(rate, layout)) << rate;
        // A refusal must also report an empty layout, because callers size their memory from
        // totalFrames.
        EXPECT_EQ(layout.totalFrames, 0);
    }
}

TEST(DelayLayout, ServesTheExtremesItAccepts) {
    // The slowest rate whose shortest line still has 3 frames, and the
    // highest rate served.
    DelayLayout layout;
    ASSERT_TRUE(layoutForRate(202.0, layout));
    EXPECT_EQ(layout.regions[0].length, 3);
    ASSERT_TRUE(layoutForRate(kMaxSampleRate, layout));
    EXPECT_EQ(layout.regions[kPreDelay].length, 76800);
    // The highest rate gives the longest regions, so this is where the limit on total frames is
    // tested hardest.
    EXPECT_LE(layout.totalFrames, kMaxTotalFrames);
}

}  // namespace
