// The engine's building blocks against plain references.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "reverb/DampingSection.h"
#include "reverb/DcBlocker.h"
#include "reverb/DelayRegion.h"
#include "reverb/DiffuserPair.h"
#include "reverb/Lfo.h"
#include "reverb/NormalizedSection.h"
#include "reverb/Shelf.h"
#include "reverb/Smoother.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Coefficients of H(z) = (B0 + B1 z^-1 + B2 z^-2) / (1 + a1 z^-1 + a2 z^-2). The leading
// denominator term is fixed at 1, so designs with an a0 must be divided by it first.
struct DirectForm {
    double B0, B1, B2, a1, a2;
};

// Transposed direct form II, the textbook realisation of the same H(z).
std::vector<double> directImpulseResponse(const DirectForm& d, int n) {
    std::vector<double> y(n);
    double z1 = 0.0, z2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double x = i == 0 ? 1.0 : 0.0;
        y[i] = d.B0 * x + z1;
        // z1 takes the old z2, so it has to be updated before z2 is overwritten. For {0.5, 0.5, 0,
        // -0.2, 0} the response starts 0.5, 0.6, 0.12.
        z1 = d.B1 * x - d.a1 * y[i] + z2;
        z2 = d.B2 * x - d.a2 * y[i];
    }
    return y;
}

// Feeds the impulse to the left channel only and reads that channel back; the state is cleared
// first so that nothing but the impulse is heard.
std::vector<double> sectionImpulseResponse(const NormalizedCoefs& c, int n) {
    NormalizedSection s;
    s.setCoefs(c);
    s.clear();
    std::vector<double> y(n);
    for (int i = 0; i < n; ++i) y[i] = leftOf(s.step(stereo(i == 0 ? 1.0 : 0.0, 0.0)));
    return y;
}

// |H| of (n0 + n1 z^-1) / (1 + h z^-1) at z = 1 and z = -1.
double shelfAt(const ShelfDesign& s, double z) { return (s.n0 + s.n1 / z) / (1.0 + s.h / z); }

// Evaluates the section's transfer function at the angle w in radians per sample, 0 being 0 Hz and
// pi half the rate. At w = 0, zi is 1, the b0 and b1 terms cancel, and k * k * b2 over k * k
// leaves b2 as the gain.
std::complex<double> sectionResponse(const NormalizedCoefs& c, double w) {
    const std::complex<double> zi = std::polar(1.0, -w);
    const std::complex<double> num =
        c.k * c.b0 + (c.k * c.b1 - c.k * c.b0 + c.k * c.k * c.b2) * zi - c.k * c.b1 * zi * zi;
    const std::complex<double> den = 1.0 + (c.k * c.k - 1.0 - c.p) * zi + c.p * zi * zi;
    return num / den;
}

TEST(NormalizedSection, MatchesTheDirectFormItWasBuiltFrom) {
    struct Case {
        const char* what;
        DirectForm d;
    };
    const double w = 2.0 * kPi * 1000.0 / 48000.0;
    // alpha is sin(w) / (2 Q), here with Q = 0.7; both cookbook cases share it and therefore the
    // same denominator.
    const double alpha = std::sin(w) / (2.0 * 0.7);
    const double cw = std::cos(w), a0 = 1.0 + alpha;
    // The resonant case has its poles at radius sqrt(0.95), about 0.975, so it still rings at the
    // end of the 400 samples and lets rounding errors show. The last case has B2 and a2 at 0, the
    // edge where the second order vanishes.
    const Case cases[] = {
        {"cookbook low-pass 1 kHz",
         {(1 - cw) / (2 * a0), (1 - cw) / a0, (1 - cw) / (2 * a0), -2 * cw / a0, (1 - alpha) / a0}},
        {"cookbook high-pass 1 kHz",
         {(1 + cw) / (2 * a0), -(1 + cw) / a0, (1 + cw) / (2 * a0), -2 * cw / a0, (1 - alpha) / a0}},
        {"resonant peak", {0.3, -0.2, 0.1, -1.8, 0.95}},
        {"first order in second-order clothes", {0.5, 0.5, 0.0, -0.2, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NormalizedCoefs n = normalizedFromDirectForm(c.d.B0, c.d.B1, c.d.B2, c.d.a1, c.d.a2);
        const std::vector<double> expected = directImpulseResponse(c.d, 400);
        const std::vector<double> actual = sectionImpulseResponse(n, 400);
        // ASSERT stops at the first sample that differs, since a wrong coefficient would otherwise
        // report hundreds of them.
        for (int i = 0; i < 400; ++i) ASSERT_NEAR(actual[i], expected[i], 1e-12) << "sample " << i;
    }
}

TEST(NormalizedSection, FiltersTheChannelsIndependently) {
    NormalizedSection s;
    s.setCoefs(cookbookLowPass(0.3, std::sin(0.3) / 1.2));
    s.clear();
    // Copied after setCoefs and clear, so both sections start with the same coefficients and an
    // empty state.
    NormalizedSection mono = s;
    for (int i = 0; i < 50; ++i) {
        const double x = i == 0 ? 1.0 : 0.0;
        const Stereo y = s.step(stereo(x, -2.0 * x));
        const double ym = leftOf(mono.step(stereo(x, 0.0)));
        EXPECT_EQ(leftOf(y), ym);
        // Scaling by -2 is exact in binary floating point, so the right channel can be compared
        // for equality. Any leak from the left one would break it.
        EXPECT_EQ(rightOf(y), -2.0 * ym);
    }
}

TEST(InputFilters, PassTheBandAndStopTheEdges) {
    const double fs = 48000.0;
    const double hpW = 2.0 * kPi * 40.0 / fs, lpW = 2.0 * kPi * 16000.0 / fs;
    // The factor stands for 1 / (2 Q): 0.5 / 0.89767 gives Q = 0.557, the gain expected at the
    // corner below.
    const NormalizedCoefs hp = cookbookHighPass(hpW, std::sin(hpW) * 0.8976660682226211);
    const NormalizedCoefs lp = cookbookLowPass(lpW, std::sin(lpW) / (2.0 * 0.6));
    // b2 is the section's gain at 0 Hz, as sectionResponse shows for w = 0, so an exact zero here
    // blocks a constant input completely.
    EXPECT_EQ(hp.b2, 0.0);  // no gain at 0 Hz
    EXPECT_NEAR(std::abs(sectionResponse(hp, 2.0 * kPi * 1000.0 / fs)), 1.0, 1e-3);
    EXPECT_NEAR(std::abs(sectionResponse(lp, 2.0 * kPi * 1000.0 / fs)), 1.0, 1e-3);
    EXPECT_NEAR(std::abs(sectionResponse(lp, 0.0)), 1.0, 1e-12);
    // The cookbook low-pass has a double zero at z = -1, so its gain vanishes at half the rate
    // whatever the corner.
    EXPECT_LT(std::abs(sectionResponse(lp, kPi)), 1e-9);
    EXPECT_NEAR(std::abs(sectionResponse(hp, hpW)), 0.557, 1e-3);  // |H| = Q at the corner
}

TEST(Shelf, HasItsGainsAtZeroAndHalfTheRate) {
    struct Case {
        double corner, low, high;
    };
    const Case cases[] = {{0.01, 0.5, 0.1}, {0.2, 1.0, 0.25}, {0.45, 2.0, 1.0}, {0.001, 0.9, 0.9}, {0.3, 0.05, 0.6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.corner << " " << c.low << " " << c.high);
        const ShelfDesign s = designShelf(c.corner, c.low, c.high);
        // z = 1 is 0 Hz and z = -1 is half the sample rate, the two points where the shelf must
        // meet its gains exactly.
        EXPECT_NEAR(shelfAt(s, 1.0), c.low, 1e-12);
        EXPECT_NEAR(shelfAt(s, -1.0), c.high, 1e-12);
        // The pole lies at -h, so the filter is stable only while h stays inside (-1, 1).
        EXPECT_LT(std::abs(s.h), 1.0);
        // With equal gains the shelf has to turn flat: n0 = g and n1 = g * h make the zero cancel
        // the pole, whatever the corner.
        if (c.low == c.high) {
            EXPECT_NEAR(s.n0, c.low, 1e-15);
            EXPECT_NEAR(s.n1 - c.low * s.h, 0.0, 1e-15);  // numerator = gain x denominator
        }
    }
}

TEST(DampingSection, GainsAtZeroBetweenTheCornersAndAtHalfTheRate) {
    struct Case {
        double gL, gH;
    };
    const double fs = 48000.0;
    const Case cases[] = {{1.0, 1.0}, {0.9, 0.5}, {0.99, 0.9}, {0.5, 0.01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gL << " " << c.gH);
        // The corners are passed as fractions of the sample rate, the high one (8 kHz) before the
        // low one (100 Hz).
        const NormalizedCoefs d = designDamping(c.gL, c.gH, 8000.0 / fs, 100.0 / fs);
        // Below the low corner the loss is the cube of gL: 0.9 becomes 0.729 at 0 Hz.
        EXPECT_NEAR(std::abs(sectionResponse(d, 0.0)), c.gL * c.gL * c.gL, 1e-9);
        EXPECT_NEAR(std::abs(sectionResponse(d, kPi)), c.gH, 1e-9);
        // Between the corners (1 kHz) the loss is close to gL.
        EXPECT_NEAR(std::abs(sectionResponse(d, 2.0 * kPi * 1000.0 / fs)), c.gL, 0.15 * (1.0 - c.gH) + 1e-9);
    }
}

TEST(DampingSection, RegionLossIsTheSameThroughDecibels) {
    // Both are slopes in log10 of gain per frame. -3 is a factor of 1/1000, or 60 dB, so kRT loses
    // 60 dB in 2.5 s, and kHF falls faster.
    const double kRT = -3.0 / (2.5 * 48000.0), kHF = kRT - 3.0 / (2.0 * 48000.0);
    for (int L : {3, 715, 4828, 10939}) {
        const RegionLoss direct = regionLoss(L, kRT, kHF), viaDb = regionLossViaDecibels(L, kRT, kHF);
        EXPECT_NEAR(direct.lowGain, viaDb.lowGain, 1e-14);
        EXPECT_NEAR(direct.highGain, viaDb.highGain, 1e-14);
        // A region's low gain is 10^(L * kRT): for L = 4828 the exponent is -0.1207 and the gain
        // about 0.757.
        EXPECT_NEAR(std::log10(direct.lowGain), L * kRT, 1e-12);
    }
}

TEST(DiffuserJunction, DirectGainIsPointSixAtZeroAndMinusSAtHalfTheRate) {
    for (int L : {3, 715, 5469}) {
        for (double s : {0.5, 0.7}) {
            const JunctionCoefs c = designJunction(L, s);
            // The direct path is (cB + cA z^-1) / (1 + a z^-1). z = 1 gives this quotient, and z =
            // -1 flips the signs of cA and a in the next one.
            EXPECT_NEAR((c.cB + c.cA) / (1.0 + c.a), 0.6, 1e-12);
            EXPECT_NEAR((c.cB - c.cA) / (1.0 - c.a), -s, 1e-12);
        }
    }
}

// Two lines side by side, in the lanes (line 0 left, line 0 right, line 1
// left, line 1 right).
TEST(DiffuserJunction, WithZeroStateAndEmptyRegionPassesCBTimesTheInput) {
    DiffuserPair pair{};
    // The two lines get different coefficients throughout, so a value that lands in the wrong lane
    // does not match.
    pair.setJunction(0, designJunction(715, 0.5));
    pair.setJunction(1, designJunction(3, 0.7));
    pair.setReflection(0, std::cos(0.3), -std::sin(0.3));
    pair.setReflection(1, std::cos(0.9), std::sin(0.9));
    pair.setDamping(0, designDamping(0.9, 0.5, 0.1, 0.001));
    pair.setDamping(1, designDamping(0.8, 0.4, 0.2, 0.002));
    pair.clear();
    DiffuserPairStep<SplitLanes> step(pair);
    SplitLanes toRegion;
    const SplitLanes out =
        step.step({stereo(0.25, 0.5), stereo(-0.75, 0.125)}, step.reflection({zeroStereo(), zeroStereo()}), toRegion);
    // With every state at zero only the product of cB and the input is left, which is why the
    // outputs are compared for equality.
    const double cB0 = designJunction(715, 0.5).cB, cB1 = designJunction(3, 0.7).cB;
    EXPECT_EQ(leftOf(out.first), cB0 * 0.25);
    EXPECT_EQ(rightOf(out.first), cB0 * 0.5);
    EXPECT_EQ(leftOf(out.second), cB1 * -0.75);
    EXPECT_EQ(rightOf(out.second), cB1 * 0.125);
    // The regions receive the damped previous v, still zero; the new v is kept.
    EXPECT_EQ(leftOf(toRegion.first), 0.0);
    EXPECT_EQ(rightOf(toRegion.second), 0.0);
    // The new state is looked for in pair only after this call. With nothing reflected back, the
    // new v is the input itself, in the lane order given above.
    step.storeStates(pair);
    const double vp[4] = {0.25, 0.5, -0.75, 0.125};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pair.vp.lane[i], vp[i]) << i;
}

TEST(DiffuserJunction, ReflectionRotatesOrSwapsTheChannels) {
    struct Case {
        double angle, sign;
    };
    for (const Case& c : {Case{0.7, 1.0}, Case{-1.9, -1.0}, Case{0.0, 1.0}}) {
        SCOPED_TRACE(c.angle);
        DiffuserPair pair{};
        pair.setJunction(0, {0.0, 0.0, 0.0});  // out = rp, so the second step shows r
        pair.setJunction(1, {0.0, 0.0, 0.0});
        // sign turns the sine over, so both directions of rotation are covered by the one formula
        // checked below.
        const double cs = std::cos(c.angle), sn = c.sign * std::sin(c.angle);
        pair.setReflection(0, cs, sn);
        pair.setReflection(1, 1.0, 0.0);  // the other line at angle 0: its channels swap
        pair.clear();
        DiffuserPairStep<SplitLanes> step(pair);
        SplitLanes toRegion;
        step.step({zeroStereo(), zeroStereo()}, step.reflection({stereo(0.3, -0.8), stereo(0.6, -0.2)}), toRegion);
        step.storeStates(pair);
        // Left becomes L sn + R cs and right L cs - R sn, which keeps the energy because cs and sn
        // squared add up to 1. At angle 0 this is a plain swap, as the second line shows: (0.6,
        // -0.2) comes out as (-0.2, 0.6).
        EXPECT_EQ(pair.rp.lane[0], 0.3 * sn + -0.8 * cs);
        EXPECT_EQ(pair.rp.lane[1], 0.3 * cs - -0.8 * sn);
        EXPECT_EQ(pair.rp.lane[2], -0.2);
        EXPECT_EQ(pair.rp.lane[3], 0.6);
    }
}

// Delay memory of a few small regions, filled with frame numbers, read
// through each region's cursor against the plain modular formula.
TEST(DelayRegion, FractionalReadsWrapInsideEachRegion) {
    DelayLayout layout{};
    const int lengths[kRegionCount] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 5, 6, 9};
    // The regions lie back to back (starts 0, 3, 7, 12 and so on), so a read that fails to wrap
    // lands in the neighbouring region and returns a wrong number.
    std::int32_t start = 0;
    for (int r = 0; r < kRegionCount; ++r) {
        layout.regions[r] = {start, lengths[r]};
        start += lengths[r];
    }
    layout.totalFrames = start;
    struct alignas(16) Frame {
        double left, right;
    };
    std::vector<Frame> memory(std::size_t(layout.totalFrames));
    // Each frame holds its own index, negated on the right, so the value read tells which frame it
    // came from.
    for (int f = 0; f < layout.totalFrames; ++f) memory[f] = {double(f), double(-f)};
    const char* base = reinterpret_cast<const char*>(memory.data());

    RegionCursor cursors[kRegionCount];
    for (int r = 0; r < kRegionCount; ++r) cursors[r].place(layout.regions[r]);
    for (int frame = 0; frame < 40; ++frame) {
        for (int r = 0; r < kRegionCount; ++r) {
            // The cursors start at their region's first frame and move once per frame, hence w. n
            // stays within 0 to L - 2, so that the second frame of the pair, n + 1, is still
            // within one region length.
            const int L = lengths[r], w = frame % L, n = (frame * 7 + r) % (L - 1);
            ASSERT_EQ(cursors[r].writeFrame(), w);
            std::uint32_t at, next;
            cursors[r].readOffsets(std::uint32_t(n), at, next);
            // 0.375 is exact in binary and the frame numbers are small integers, so the
            // interpolation can be compared for equality.
            const double t = n + 0.375;
            // For region 2 (start 7, length 5) at frame 3, w = 3 and n = 23 % 4 = 3, so A = 7 + 6
            // % 5 = 8, B = 7 + 7 % 5 = 9 and the read gives 8.375.
            const double A = layout.regions[r].start + (w + n) % L;
            const double B = layout.regions[r].start + (w + n + 1) % L;
            const Stereo d = interpolate(frameAt(base, at), frameAt(base, next), both(t - n));
            ASSERT_EQ(leftOf(d), A + (B - A) * 0.375) << "region " << r << " frame " << frame;
            ASSERT_EQ(rightOf(d), -A + (-B - -A) * 0.375);
            // Offset 0 is the oldest frame, the one about to be overwritten.
            if (n == 0) {
                ASSERT_EQ(at, cursors[r].write);
            }
        }
        for (RegionCursor& cursor : cursors) cursor.advance();
    }
}

// A chunk may make all its reads before its writes only where no read finds
// a frame the chunk writes: walked frame by frame over small regions, every
// chunk length, every start and every largest offset n, against the
// cursor's answer for the chunk's reach (frames + n).
TEST(DelayRegion, ReadsAheadOfAChunkOnlyWhereTheyFindNoFrameItWrites) {
    for (int L = 3; L <= 9; ++L) {
        for (int frames = 1; frames <= L; ++frames) {
            for (int start = 0; start < L; ++start) {
                for (int n = 0; n <= L - 2; ++n) {
                    RegionCursor cursor;
                    // The region starts at frame 5, not 0, so mixing up a position in the region
                    // with one in the memory shows.
                    cursor.place({5, L});
                    for (int i = 0; i < start; ++i) cursor.advance();
                    // In a region of 5 a chunk of 3 frames may read ahead with n = 1, since its
                    // last read touches position 4. With n = 2 the third frame's second read is
                    // position 5, which wraps to 0, where the first frame has written.
                    const bool ahead = cursor.seesOnlyEarlierFramesWithin(std::uint32_t(frames + n));
                    // Whether some frame of the chunk, reading at offsets up to n,
                    // finds a frame written earlier in the same chunk.
                    bool findsOwnWrite = false;
                    std::vector<std::uint32_t> written;
                    for (int j = 0; j < frames; ++j) {
                        for (int m = 0; m <= n; ++m) {
                            std::uint32_t at, next;
                            cursor.readOffsets(std::uint32_t(m), at, next);
                            for (std::uint32_t w : written) findsOwnWrite = findsOwnWrite || w == at || w == next;
                        }
                        // Recorded after the frame's own reads: offset 0 reads the very frame that
                        // is then overwritten, and that must not count as finding an own write.
                        written.push_back(cursor.write);
                        cursor.advance();
                    }
                    ASSERT_EQ(ahead, !findsOwnWrite)
                        << "length " << L << " frames " << frames << " start " << start << " n " << n;
                }
            }
        }
    }
}

// The prefix of a chunk that runs without wraps is the longest one whose
// reads, up to `ahead` frames further, stay before the region's end.
TEST(DelayRegion, FramesBeforeEndIsTheLongestPrefixThatReachesNoEnd) {
    for (int L = 3; L <= 9; ++L) {
        for (int start = 0; start < L; ++start) {
            for (std::uint32_t ahead = 0; ahead <= std::uint32_t(L); ++ahead) {
                RegionCursor cursor;
                cursor.place({5, L});
                for (int i = 0; i < start; ++i) cursor.advance();
                // Stays 0 when not even one frame fits, as happens with ahead = L from every
                // start.
                std::uint32_t longest = 0;
                // Trying lengths up to 2 * L goes beyond any prefix that could fit, so the search
                // cannot stop short of the longest.
                for (std::uint32_t s = 1; s <= std::uint32_t(2 * L); ++s)
                    if (!cursor.reachesEndWithin(s + ahead)) longest = s;
                ASSERT_EQ(cursor.framesBeforeEnd(ahead), longest)
                    << "length " << L << " start " << start << " ahead " << ahead;
            }
        }
    }
}

// Within a chunk the frame loop finds every position from the chunk's first
// write position: walked over small regions, every start and chunk length
// (up to the region's) and every read offset, against a cursor moved frame
// by frame, including reads that lie a second region length on.
TEST(DelayRegion, PositionsFromAChunksFirstFrameAreThoseOfACursorMovedFrameByFrame) {
    for (int L = 3; L <= 9; ++L) {
        for (int start = 0; start < L; ++start) {
            for (int frames = 1; frames <= L; ++frames) {
                RegionCursor chunk;
                chunk.place({5, L});
                for (int i = 0; i < start; ++i) chunk.advance();
                // Both cursors start at the chunk's first write position; chunk then stays there
                // while moved goes on frame by frame as the reference.
                RegionCursor moved = chunk;
                for (int j = 0; j < frames; ++j) {
                    // The cursor's positions count bytes, so frame counts are multiplied by the
                    // frame size before they are passed on.
                    const auto bytes = [](int frameCount) { return std::uint32_t(frameCount * kFrameBytes); };
                    ASSERT_EQ(chunk.writeAt(bytes(j)), moved.write) << "length " << L << " start " << start;
                    // insideAt is held to the reference only where the j frames do not reach the
                    // region's end; writeAt above is checked at every j.
                    if (!chunk.reachesEndWithin(std::uint32_t(j))) {
                        ASSERT_EQ(chunk.insideAt(bytes(j)), moved.write);
                    }
                    for (int n = 0; n <= L - 2; ++n) {
                        std::uint32_t at, next, expectedAt, expectedNext;
                        // j + n can run past the end twice: with L = 5, start 4, j = 4 and n = 3
                        // the position is 11, which is 1 after two wraps.
                        chunk.readAt(bytes(j + n), at, next);
                        moved.readOffsets(std::uint32_t(n), expectedAt, expectedNext);
                        ASSERT_EQ(at, expectedAt) << "length " << L << " start " << start << " j " << j << " n " << n;
                        ASSERT_EQ(next, expectedNext);
                    }
                    moved.advance();
                }
                // One skip must equal that many advances, including frames = L, which comes back
                // to the start.
                chunk.skip(frames);
                ASSERT_EQ(chunk.write, moved.write) << "length " << L << " start " << start << " frames " << frames;
            }
        }
    }
}

TEST(Lfo, QuadratureValuesAtPhaseZeroAndAQuarter) {
    struct Case {
        double phase, m0, m1;
    };
    const double D = 0.04;
    // The outputs are a sine and a cosine of the phase, in cycles, with amplitude D / 2: at 0.25
    // they are 0.02 and 0.
    for (const Case& c : {Case{0.0, 0.0, 0.5 * D}, Case{0.25, 0.5 * D, 0.0}, Case{0.5, 0.0, -0.5 * D}}) {
        Lfo lfo;
        lfo.phase = c.phase;
        // A standing phase makes the result independent of whether step advances before or after
        // computing its output.
        lfo.increment = 0.0;
        const Stereo m = lfo.step(0.3, D);
        EXPECT_NEAR(leftOf(m), c.m0, 1e-17) << c.phase;
        EXPECT_NEAR(rightOf(m), c.m1, 1e-17) << c.phase;
    }
}

TEST(Lfo, PhaseStaysInsideOneCycleAndJittersTheRate) {
    Lfo lfo;
    lfo.increment = 0.3;
    lfo.phase = 0.9;
    lfo.step(1.0, 0.05);
    // The first argument moves the rate factor from 1.0 at -1 to 1.002 at 1. Here 0.9 + 0.3006
    // passes 1 and wraps to 0.2006; below, 0.1 + 0.3 stays at 0.4.
    EXPECT_NEAR(lfo.phase, 0.9 + 1.002 * 0.3 - 1.0, 1e-15);
    lfo.phase = 0.1;
    lfo.step(-1.0, 0.05);
    EXPECT_NEAR(lfo.phase, 0.1 + 1.0 * 0.3, 1e-15);
}

TEST(Smoother, ConvergesToItsTargetAndRestsOnIt) {
    const SmootherCoefs c = designSmoother(48000.0);
    EXPECT_NEAR(2.0 * c.b + c.a, 1.0, 1e-15);  // unit gain at 0 Hz
    SmootherPair s;
    s.restOn(zeroStereo());
    const Stereo target = stereo(4408.0, 0.05);
    Stereo y{};
    // Two seconds are about 38 time constants of 53 ms, so what remains of the step to 4408 is far
    // below the tolerances.
    for (int i = 0; i < 2 * 48000; ++i) y = s.step(target, both(c.b), both(c.a));
    EXPECT_NEAR(leftOf(y), 4408.0, 1e-6);
    EXPECT_NEAR(rightOf(y), 0.05, 1e-12);
    // 3 Hz: after 1/(2 pi 3) s about 63 % of the way.
    s.restOn(zeroStereo());
    // That is 2546 frames, after which a step has covered 1 - 1/e, about 0.632.
    for (int i = 0; i < int(48000.0 / (2.0 * kPi * 3.0)); ++i) y = s.step(both(1.0), both(c.b), both(c.a));
    EXPECT_NEAR(leftOf(y), 1.0 - std::exp(-1.0), 0.01);
    // Started on its target, the smoother must stay there; 1000 steps would show a drift from
    // coefficients that do not add up to unit gain.
    s.restOn(target);
    for (int i = 0; i < 1000; ++i) y = s.step(target, both(c.b), both(c.a));
    EXPECT_NEAR(leftOf(y), 4408.0, 1e-9);
    EXPECT_NEAR(rightOf(y), 0.05, 1e-15);
}

TEST(DcBlocker, ConstantInputDecaysToZero) {
    DcBlocker dc;
    dc.r = both(designDcBlocker(48000.0));
    dc.clear();
    Stereo y{};
    // One second is 40 time constants, which leaves e^-40 of the constant input. The two channels
    // get different values and signs, and both must decay.
    for (int i = 0; i < 48000; ++i) y = dc.step(stereo(1.0, -0.5));
    EXPECT_LT(std::abs(leftOf(y)), 1e-9);
    EXPECT_LT(std::abs(rightOf(y)), 1e-9);
    // 25 ms time constant.
    dc.clear();
    // 1200 frames are 25 ms at 48 kHz, one time constant, so a unit step has fallen to 1/e, about
    // 0.368.
    for (int i = 0; i < 1200; ++i) y = dc.step(both(1.0));
    EXPECT_NEAR(leftOf(y), std::exp(-1.0), 1e-3);
}

}  // namespace
