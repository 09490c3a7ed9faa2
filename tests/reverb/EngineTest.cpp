// The engine as the host drives it: exactness against the scalar equations,
// and the properties of its sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "reverb/EngineFloatScope.h"
#include "reverb/Reverb.h"
#include "reverb/ReverbEngine.h"
#include "tests/TestSupport.h"
#include "tests/reverb/ScalarReference.h"

namespace {

using Samples = std::vector<double>;

// Owns one Reverb and drives it as a host would: the rate and block size are set first, then
// resume, then audio in bounded calls. The tests reach through it to the plug-in for parameters
// and engine state, while process and settle hide the slicing of long signals.
struct Rig {
    explicit Rig(float rate, int blockSize = 512) : block(blockSize) {
        reverb.setSampleRate(rate);
        reverb.setBlockSize(block);
        reverb.resume();
    }
    // Processes in host calls of at most the block size (or of the given sizes, cycled).
    void process(const Samples& inL, const Samples& inR, Samples& outL, Samples& outR,
                 const std::vector<int>& sizes = {}) {
        // The outputs are resized to the inputs and zeroed, so callers may pass empty or used
        // vectors. Both inputs must have the same length, because the loop is driven by inL alone.
        outL.assign(inL.size(), 0.0);
        outR.assign(inR.size(), 0.0);
        std::size_t done = 0, call = 0;
        while (done < inL.size()) {
            // The given sizes must be positive and no larger than the block size. With {1, 29, 31,
            // 300} the calls take 1, 29, 31, 300, 1, 29 and so on; a list of zeros would never
            // advance done.
            std::size_t n = sizes.empty() ? std::size_t(block) : std::size_t(sizes[call++ % sizes.size()]);
            // The last call is cut to what remains: 3000 frames with a size of 4096 become one
            // call of 3000.
            if (n > inL.size() - done) n = inL.size() - done;
            if (single) {
                // The samples are narrowed to float for the call and the results widened again.
                // Widening is exact, so tests can still compare outputs with ==.
                std::vector<float> fl(inL.begin() + done, inL.begin() + done + n), fr(inR.begin() + done, inR.begin() + done + n);
                std::vector<float> ol(n), orr(n);
                float* in[2] = {fl.data(), fr.data()};
                float* out[2] = {ol.data(), orr.data()};
                reverb.processReplacing(in, out, VstInt32(n));
                for (std::size_t i = 0; i < n; ++i) {
                    outL[done + i] = ol[i];
                    outR[done + i] = orr[i];
                }
            } else {
                double* in[2] = {const_cast<double*>(inL.data() + done), const_cast<double*>(inR.data() + done)};
                double* out[2] = {outL.data() + done, outR.data() + done};
                reverb.processDoubleReplacing(in, out, VstInt32(n));
            }
            done += n;
        }
    }
    void set(std::int32_t index, float value) { reverb.setParameter(index, value); }
    // Settles every smoother on the current values: one block to convert them, then a resume.
    void settle() {
        // The 16 silent frames also advance the noise source, which a resume does not rewind, so a
        // settled rig and a fresh one dither differently.
        Samples silent(16, 0.0), l, r;
        process(silent, silent, l, r);
        reverb.resume();
    }

    Reverb reverb{TestSupport::hostCallback};
    int block;
    bool single = false;  // process through the single-precision call
};

// Uniform noise from a seeded generator, so a run can be repeated. Tests that need unrelated
// channels pass a different seed for each.
Samples noise(std::size_t n, unsigned seed, double level = 0.25) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-level, level);
    Samples s(n);
    for (double& x : s) x = uniform(generator);
    return s;
}

// Root mean square over a window that must lie inside s; a count of 0 would give 0/0, a NaN.
double rms(const Samples& s, std::size_t from, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = from; i < from + count; ++i) sum += s[i] * s[i];
    return std::sqrt(sum / double(count));
}

// Accepts zero of either sign and normal numbers. Infinities, NaNs and denormals, whose magnitude
// is below DBL_MIN, are refused.
bool isCleanNumber(double x) { return std::isfinite(x) && (x == 0.0 || std::fabs(x) >= DBL_MIN); }

void expectCleanState(const Reverb& reverb) {
    const double* memory = reinterpret_cast<const double*>(reverb.delayMemory());
    // The delay memory is read as one flat run of doubles, two per frame: at 48 kHz, 56291 frames
    // make 112582 values.
    const std::size_t count = 2 * std::size_t(reverb.delayLayout().totalFrames);
    std::size_t bad = 0;
    // Counting first and asserting once keeps a polluted memory from printing a failure for every
    // sample.
    for (std::size_t i = 0; i < count; ++i) bad += !isCleanNumber(memory[i]);
    EXPECT_EQ(bad, 0u) << "delay memory";
    const ReverbEngine& e = reverb.engineState();
    const auto check = [](const Stereo& s) {
        EXPECT_TRUE(isCleanNumber(leftOf(s))) << leftOf(s);
        EXPECT_TRUE(isCleanNumber(rightOf(s))) << rightOf(s);
    };
    for (const Stereo* s : {&e.highPass.s1, &e.highPass.s2, &e.lowPass.s1, &e.lowPass.s2, &e.dcBlocker.prevIn,
                            &e.dcBlocker.prevOut, &e.gains.prevIn, &e.gains.prevOut, &e.offsets.prevIn, &e.offsets.prevOut})
        check(*s);
    for (const NormalizedSection& s : e.loopDamping) {
        check(s.s1);
        check(s.s2);
    }
    for (const DiffuserPair& pair : e.lines) {
        for (const PairLanes* s : {&pair.vp, &pair.rp, &pair.s1, &pair.s2})
            for (double x : s->lane) EXPECT_TRUE(isCleanNumber(x)) << x;
    }
}

// Every compiled form of the frame loop that this processor runs, through
// both precisions of the host call, at rates from the lowest whose loop delays
// are shorter than a chunk to 192 kHz, in calls of sizes around the chunk
// size: the same numbers as the scalar equations, in the output and in the
// whole delay memory.
class EnginePathTest : public ::testing::TestWithParam<EnginePath> {};

TEST_P(EnginePathTest, GivesExactlyWhatTheScalarEquationsGive) {
    const EnginePath path = GetParam();
    // A path the processor lacks would execute illegal instructions, so the test is skipped before
    // any Rig is built.
    if (!processorRuns(path)) GTEST_SKIP() << "this processor cannot run " << enginePathName(path);
    struct Case {
        float rate;
        bool single;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        {48000.0f, false, {300}},      {44100.0f, true, {300}},         {22050.0f, false, {300}},
        {96000.0f, false, {300}},      {192000.0f, true, {512}},        {8000.0f, false, {512}},
        {300.0f, false, {1, 29, 31, 300}}, {48000.0f, true, {4096}},
        {48000.0f, false, {1, kChunkFrames - 1, kChunkFrames, kChunkFrames + 1, 7, 2 * kChunkFrames}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << (c.single ? " single" : " double") << " first size " << c.sizes[0]);
        // The block size of 4096 covers the largest call size in the table. Since a phase has only
        // 3000 frames, the 4096 case runs as a single call.
        Rig rig(c.rate, 4096);
        ASSERT_TRUE(rig.reverb.useEnginePath(path));
        rig.single = c.single;
        ScalarReference::Engine ref(c.rate);
        const std::size_t frames = 3000;
        Samples inL = noise(frames, 1), inR = noise(frames, 2);
        // For the single-precision call the inputs are rounded to float beforehand. Otherwise the
        // rig would narrow them on its own and the reference would be fed different numbers.
        if (c.single)
            for (Samples* s : {&inL, &inR})
                for (double& x : *s) x = double(float(x));
        float values[Reverb::kParamCount];
        // The values are read back from the plug-in, so the reference converts exactly what the
        // engine holds. This has to happen after the parameters change and before the first frame
        // of the phase.
        const auto cook = [&] {
            for (std::int32_t i = 0; i < Reverb::kParamCount; ++i) values[i] = rig.reverb.getParameter(i);
            ref.cook(values);
        };
        // Three phases: after the first resume (smoothers gliding up from 0),
        // after a change of every parameter between two calls, after a resume.
        std::size_t mismatches = 0;
        // Both sides keep their state from one phase to the next, and the same input is played
        // again, so phase 1 starts with a full tail and smoothers that must glide to new targets.
        for (int phase = 0; phase < 3; ++phase) {
            if (phase == 1) {
                const float changed[Reverb::kParamCount] = {1.0f, 0.7f, 0.6f, 0.3f, 0.1f, 0.9f, 0.2f, 0.8f};
                for (std::int32_t i = 0; i < Reverb::kParamCount; ++i) rig.set(i, changed[i]);
            }
            if (phase == 2) {
                // The reference is reset before it is cooked again, so its smoothers rest on the
                // targets of phase 1. That matches because no parameter has changed since then.
                rig.reverb.resume();
                ref.reset();
            }
            cook();
            Samples outL, outR;
            rig.process(inL, inR, outL, outR, c.sizes);
            // The reference must run under the engine's floating-point setting to agree in the
            // last bit. The scope opens only after rig.process, so the engine has to establish
            // that setting for itself.
            const EngineFloatScope scope;
            for (std::size_t j = 0; j < frames; ++j) {
                double yL, yR;
                ref.frame(inL[j], inR[j], yL, yR);
                // Each channel counts separately, so a frame can add 2. A NaN never equals
                // anything and counts as a mismatch, while 0.0 and -0.0 are equal.
                mismatches += !(yL == outL[j]) + !(yR == outR[j]);
                if (mismatches == 1 && !(yL == outL[j] && yR == outR[j]))
                    ADD_FAILURE() << "phase " << phase << " frame " << j << ": " << outL[j] << " " << outR[j]
                                  << " expected " << yL << " " << yR;
            }
            // The outputs are rounded to single precision; the delay memory
            // shows any difference in the last bit of the network's doubles.
            const double* memory = reinterpret_cast<const double*>(rig.reverb.delayMemory());
            // Frames are compared at the same absolute index, so region starts and write positions
            // must agree too, not just the values.
            std::size_t stateMismatches = 0;
            for (std::size_t f = 0; f < std::size_t(rig.reverb.delayLayout().totalFrames); ++f)
                for (int ch = 0; ch < 2; ++ch) stateMismatches += !(memory[2 * f + ch] == ref.memoryAt(f, ch));
            EXPECT_EQ(stateMismatches, 0u) << "phase " << phase;
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so dots are removed:
// a name like SSE4.1 would become SSE41.
std::string pathTestName(const ::testing::TestParamInfo<EnginePath>& info) {
    std::string name = enginePathName(info.param);
    name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
    return name;
}
// The paths are listed by hand; a new EnginePath is not compared with the reference until it is
// added here.
INSTANTIATE_TEST_SUITE_P(ReverbEngine, EnginePathTest,
                         ::testing::Values(EnginePath::Sse2, EnginePath::Sse41, EnginePath::Avx, EnginePath::Avx2),
                         pathTestName);

// A new instance runs the fastest form this processor runs.
TEST(ReverbEngine, RunsTheFastestPathTheProcessorRuns) {
    Rig rig(48000.0f);
    EXPECT_EQ(rig.reverb.enginePath(), fastestEnginePath());
    EXPECT_TRUE(processorRuns(EnginePath::Sse2));
    // Relies on the enumerators running from slowest to fastest. Each path beyond the fastest must
    // be refused; if the fastest is the last one, the loop has nothing to check.
    for (std::int32_t p = std::int32_t(fastestEnginePath()) + 1; p < kEnginePathCount; ++p)
        EXPECT_FALSE(rig.reverb.useEnginePath(EnginePath(p)));
}

TEST(ReverbEngine, SilenceLeavesNoNaNOrDenormalAndOnlyTheDitherFloor) {
    Rig rig(48000.0f);
    // Half a second of noise fills the network, then two seconds of silence follow. The resume
    // between them clears the tail, so what remains in the output comes from the dither alone.
    const Samples in = noise(24000, 3), silence(96000, 0.0);
    Samples outL, outR;
    rig.process(in, in, outL, outR);
    rig.reverb.resume();
    rig.process(silence, silence, outL, outR);
    expectCleanState(rig.reverb);
    double peak = 0.0, energy = 0.0;
    for (std::size_t j = 0; j < silence.size(); ++j) {
        // The peak covers both channels, so one noisy side is enough to fail.
        peak = std::max({peak, std::fabs(outL[j]), std::fabs(outR[j])});
        energy += outL[j] * outL[j] + outR[j] * outR[j];
    }
    EXPECT_GT(energy, 0.0);  // the dither never lets the signal die to exact zero
    EXPECT_LT(peak, 1e-5);
}

TEST(ReverbEngine, TailDecaysAtTheReverbTime) {
    struct Case {
        float rt;
        // For x = 0.5 this is 0.25 * 10 = 2.5 s; for x = 0.25 it is 0.25 * 10^0.5, about 0.790569
        // s.
        double seconds;  // 0.25 * 10^(2 x)
    };
    for (const Case& c : {Case{0.5f, 2.5}, Case{0.25f, 0.790569}}) {
        SCOPED_TRACE(c.rt);
        Rig rig(48000.0f);
        rig.set(Reverb::kReverbTime, c.rt);
        rig.settle();
        // Five seconds are generated, but everything from frame 24000 on is zeroed, leaving 0.5 s
        // of noise and 4.5 s of tail.
        Samples in = noise(48000 * 5, 4);
        std::fill(in.begin() + 24000, in.end(), 0.0);
        Samples outL, outR;
        rig.process(in, in, outL, outR);
        expectCleanState(rig.reverb);
        // Level 0.5 s and 1.5 s after the input stopped, in 100 ms windows.
        const double early = rms(outL, 48000, 4800), late = rms(outL, 96000, 4800);
        // The two windows start one second apart, so their level difference is the decay in dB per
        // second.
        const double decayDb = 20.0 * std::log10(early / late);
        // The reverb time is the time to fall by 60 dB. For 2.5 s that is 24 dB per second, and
        // the 35 % tolerance accepts 15.6 to 32.4 dB.
        EXPECT_NEAR(decayDb, 60.0 / c.seconds, 0.35 * 60.0 / c.seconds);
        // The last 100 ms must lie at least 60 dB below the early window, which starts 3.9 s
        // before them. At 24 dB per second the tail would have fallen by about 94 dB.
        EXPECT_LT(rms(outL, 48000 * 5 - 4800, 4800), 1e-3 * early);
    }
}

TEST(ReverbEngine, BothChannelsCarryTheTail) {
    Rig rig(48000.0f);
    const Samples inL = noise(48000, 5), inR = noise(48000, 6), silent(48000, 0.0);
    Samples outL, outR;
    rig.process(inL, inR, outL, outR);
    // Only the second half second is measured, after the tail has had time to build up.
    const double ratio = rms(outL, 24000, 24000) / rms(outR, 24000, 24000);
    EXPECT_GT(ratio, 0.7);
    EXPECT_LT(ratio, 1.4);
    // A signal on one side only spreads to both.
    Rig one(48000.0f);
    // A fresh instance is used because the first rig still holds a tail fed from both sides, which
    // would hide a missing spread.
    one.process(inL, silent, outL, outR);
    EXPECT_GT(rms(outR, 24000, 24000), 0.5 * rms(outL, 24000, 24000));
}

TEST(ReverbEngine, SplittingABlockGivesTheSameOutput) {
    Rig whole(48000.0f, 1024), split(48000.0f, 1024);
    const Samples inL = noise(20000, 7), inR = noise(20000, 8);
    Samples aL, aR, bL, bR;
    whole.process(inL, inR, aL, aR);
    // One round of sizes is 1467 frames. The 20000 frames take 13 rounds, then calls of 1, 7 and
    // 100, and a last one cut from 1024 to 821.
    split.process(inL, inR, bL, bR, {1, 7, 100, 1024, 333, 2});
    for (std::size_t j = 0; j < inL.size(); ++j) {
        // Equality is exact: smoothers, LFO, noise source and delay positions must carry over a
        // call boundary without a trace.
        ASSERT_EQ(aL[j], bL[j]) << j;
        ASSERT_EQ(aR[j], bR[j]) << j;
    }
}

TEST(ReverbEngine, ImpulseArrivesAfterThePreDelay) {
    constexpr int N = 4800;  // pre-delay line at 48 kHz
    struct Case {
        float value;
        // Offsets count from the oldest frame of the line towards newer ones, so a larger offset
        // means a shorter delay: 4798 gives 2 frames, 2399 gives 2401 and 0 gives the full 4800. A
        // whole number also keeps interpolation from leaking in a neighbouring frame.
        int offset;  // t = (1 - x) (N - 2), a whole number here
    };
    for (const Case& c : {Case{0.0f, N - 2}, Case{0.5f, 2399}, Case{1.0f, 0}}) {
        SCOPED_TRACE(c.value);
        Rig rig(48000.0f);
        rig.set(Reverb::kPreDelayTime, c.value);
        // Without settling, the pre-delay would still be gliding when the impulse passes, and its
        // arrival would not fall on a fixed frame.
        rig.settle();
        constexpr int n = 1000;
        // The longest case arrives at frame 5800, which leaves 100 frames to spare in this buffer
        // of 5900.
        Samples in(n + N + 100, 0.0), outL, outR;
        in[n] = 1.0;
        rig.process(in, in, outL, outR);
        int first = -1;
        // The threshold of 1e-4 stands well above the dither, which the silence test holds below
        // 1e-5. If nothing arrives, first stays -1 and the comparison fails.
        for (int j = 0; j < int(in.size()) && first < 0; ++j)
            if (std::fabs(outL[j]) > 1e-4 || std::fabs(outR[j]) > 1e-4) first = j;
        EXPECT_EQ(first, n + N - c.offset);
    }
}

TEST(ReverbEngine, SendWithOutputAtZeroIsSilent) {
    Rig rig(48000.0f);
    rig.set(Reverb::kMode, 0.0f);
    rig.set(Reverb::kOutput, 0.0f);
    // Settling puts the output gain exactly on 0. A gain still gliding there would let some of the
    // reverb through, and the test demands exact zeros.
    rig.settle();
    const Samples inL = noise(10000, 9, 1.0), inR = noise(10000, 10, 1.0);
    Samples outL, outR;
    rig.process(inL, inR, outL, outR);
    for (std::size_t j = 0; j < inL.size(); ++j) {
        ASSERT_EQ(outL[j], 0.0) << j;  // -0.0 counts as zero
        ASSERT_EQ(outR[j], 0.0) << j;
    }
}

TEST(ReverbEngine, OutputTurnedDownGlidesToExactSilence) {
    Rig rig(48000.0f);
    rig.settle();
    const Samples in = noise(48000 * 7, 11);
    // Set after settling, so the gain glides from its default of 0.5 * 0.5 * 4 = 1 down to 0.
    rig.set(Reverb::kOutput, 0.0f);
    Samples outL, outR;
    rig.process(in, in, outL, outR);
    // Between 50 and 100 ms the reverb must still be audible, which shows a glide and not a hard
    // cut.
    EXPECT_GT(rms(outL, 2400, 2400), 1e-3);
    // A decaying gain only approaches 0. The exact zero comes from the conversion to float, where
    // results too small for a normal float become 0.
    for (std::size_t j = 48000 * 6; j < in.size(); ++j) ASSERT_EQ(outL[j], 0.0) << j;
}

// Models the engine's conversion to float: truncation, with anything below FLT_MIN becoming 0. The
// cast rounds to nearest here, so a result that grew in magnitude is stepped back by one float:
// 0.1 first becomes 0.10000000149 and then 0.09999999404.
float towardZero(double x) {
    if (std::fabs(x) < FLT_MIN) return 0.0f;
    float f = float(x);
    if (std::fabs(double(f)) > std::fabs(x)) f = std::nextafter(f, 0.0f);
    return f;
}

TEST(ReverbEngine, InsertWithOutputAtZeroPassesTheInputRoundedTowardZero) {
    Rig rig(48000.0f);
    rig.set(Reverb::kMode, 1.0f);
    rig.set(Reverb::kOutput, 0.0f);
    rig.settle();
    Samples inL = noise(4000, 12, 1.0), inR = noise(4000, 13, 1.0);
    // 1e-40 and -1e-45 lie below FLT_MIN and must become 0, while 2e-38 lies just above it and
    // must survive. The others check truncation for both signs and for large values.
    const double edges[] = {0.1, -0.1, 1.0 / 3.0, 1e-40, -1e-45, 2e-38, 1e10, -1e10, 3.0000001, 0.0};
    // The same values go to frames 0 to 9 on the left and 100 to 109 on the right, so each meets
    // ordinary noise in the other channel.
    for (std::size_t i = 0; i < std::size(edges); ++i) inL[i] = inR[100 + i] = edges[i];
    Samples outL, outR;
    rig.process(inL, inR, outL, outR);
    for (std::size_t j = 0; j < inL.size(); ++j) {
        ASSERT_EQ(outL[j], double(towardZero(inL[j]))) << inL[j];
        ASSERT_EQ(outR[j], double(towardZero(inR[j]))) << inR[j];
    }
    // The same path with the channels exchanged gives the outputs exchanged.
    Samples swappedL, swappedR;
    // No resume is needed between the runs: the reverb's gain rests on 0, so neither the tail nor
    // the advanced noise source reaches the output.
    rig.process(inR, inL, swappedL, swappedR);
    EXPECT_EQ(swappedL, outR);
    EXPECT_EQ(swappedR, outL);
}

TEST(ReverbEngine, ResetStateStopsTheTailAtOnce) {
    // The run without a reset is the control. It proves that the tail is still above 1e-3 at this
    // point, so the quiet in the other run is due to resetState.
    for (bool reset : {false, true}) {
        Rig rig(48000.0f);
        const Samples in = noise(24000, 14), silence(4800, 0.0);
        Samples outL, outR;
        rig.process(in, in, outL, outR);
        if (reset) rig.reverb.resetState();
        rig.process(silence, silence, outL, outR);
        double peak = 0.0;
        for (double y : outL) peak = std::max(peak, std::fabs(y));
        if (reset)
            EXPECT_LT(peak, 1e-5);
        else
            EXPECT_GT(peak, 1e-3);
    }
}

TEST(ReverbEngine, EmptyBlockWithChangesStillConverts) {
    Rig rig(48000.0f);
    rig.settle();
    // The cooked values are written directly and not through setParameter, so the call below
    // passes true itself.
    rig.reverb.param(Reverb::kOutput).cookedValue = 1.0f;
    rig.reverb.param(Reverb::kModulation).cookedValue = 1.0f;
    // With 0 frames no sample may be touched, and null channel pointers would expose an access.
    double* none[2] = {nullptr, nullptr};
    const PlugCore::TransportInfo transport{120.0, 0.0, 120.0 / (48000.0 * 60.0), 48000.0};
    const unsigned before = _mm_getcsr();
    _mm_setcsr(before | 0x3F);  // every exception flag raised
    EXPECT_TRUE(rig.reverb.processBlock(true, transport, none, none, 0));
    const unsigned after = _mm_getcsr();
    // The control word goes back before the assertions, so they run in the caller's floating-point
    // setting whatever the engine left behind.
    _mm_setcsr(before);
    // The engine must give back the caller's rounding and denormal bits and leave the six sticky
    // exception flags clear, even those raised on entry.
    EXPECT_EQ(after, before & ~0x3Fu);
    // Full output is 1 * 1 * 4 = 4, and full modulation is 10^2 * 0.01 = 1 Hz, or 1/48000 of a
    // cycle per frame. The small tolerance below allows for float arithmetic.
    EXPECT_EQ(rightOf(rig.reverb.engineState().gainTargets), 4.0);
    EXPECT_NEAR(rig.reverb.engineState().lfo.increment, 1.0 / 48000.0, 1e-12);
}

TEST(ReverbEngine, SlowRatesConvertAsAt44100) {
    Rig slow(22050.0f), normal(44100.0f);
    Samples in(64, 0.0), l, r;
    // The conversion happens while a block is processed, so both rigs need one before their engine
    // states can be compared.
    slow.process(in, in, l, r);
    normal.process(in, in, l, r);
    const ReverbEngine &a = slow.reverb.engineState(), &b = normal.reverb.engineState();
    // The increment is per frame, so at 22050 Hz the LFO runs at half its usual speed in real
    // time.
    EXPECT_EQ(a.lfo.increment, b.lfo.increment);
    EXPECT_EQ(leftOf(a.highPass.k), leftOf(b.highPass.k));
    EXPECT_EQ(leftOf(a.lowPass.b0), leftOf(b.lowPass.b0));
    EXPECT_EQ(leftOf(a.gainTargets), leftOf(b.gainTargets));
    // Lengths, smoother and DC blocker follow the true rate.
    EXPECT_EQ(slow.reverb.delayLayout().regions[kPreDelay].length, 2205);
    // Half of the 4436 frames at 44100 Hz, just as the pre-delay of 2205 is half of 4410.
    EXPECT_EQ(slow.reverb.delayLayout().regions[kLoopA].length, 2218);
    // With fewer frames per second each frame must do more: the DC blocker forgets faster, so its
    // r is smaller, and the smoother's input weight is larger.
    EXPECT_LT(leftOf(a.dcBlocker.r), leftOf(b.dcBlocker.r));
    EXPECT_GT(leftOf(a.smootherB), leftOf(b.smootherB));
    EXPECT_EQ(rightOf(a.offsetTargets), rightOf(b.offsetTargets));
    // The default pre-delay value is 0.25, so the target is (1 - 0.25) * 2203 = 1652.25 frames.
    EXPECT_EQ(leftOf(a.offsetTargets), 0.75f * (2205.0f - 2.0f));
}

TEST(ReverbEngine, UnservableRatesGiveSilence) {
    const float inf = std::numeric_limits<float>::infinity();
    // Zero, negative, NaN and infinite rates stand beside finite ones that are too high, and 100
    // Hz, which is too low for the shortest line.
    for (float rate : {0.0f, -48000.0f, std::nanf(""), inf, 1e12f, 100.0f, 1e8f, 800000.0f}) {
        SCOPED_TRACE(rate);
        Rig rig(rate, 256);
        EXPECT_FALSE(rig.reverb.hasDelayMemory());
        const Samples in = noise(256, 15);
        // Filled with 7 so that zeros afterwards prove that the engine wrote the buffers and did
        // not merely return.
        Samples outL(256, 7.0), outR(256, 7.0);
        double* ins[2] = {const_cast<double*>(in.data()), const_cast<double*>(in.data())};
        double* outs[2] = {outL.data(), outR.data()};
        rig.reverb.processDoubleReplacing(ins, outs, 256);
        EXPECT_EQ(outL, Samples(256, 0.0));
        EXPECT_EQ(outR, Samples(256, 0.0));
        // A servable rate afterwards works again.
        rig.reverb.setSampleRate(48000.0f);
        rig.reverb.resume();
        EXPECT_TRUE(rig.reverb.hasDelayMemory());
        const Samples longer = noise(4800, 15);
        // The block size is still 256, so the 4800 frames go in as 18 full calls and one of 192.
        rig.process(longer, longer, outL, outR);
        EXPECT_GT(rms(outL, 2400, 2400), 1e-3);
    }
}

TEST(ReverbEngine, ProcessingBeforeAnyResumeGivesSilence) {
    // Built directly because Rig would call resume, and no sample rate is set either.
    Reverb reverb(TestSupport::hostCallback);
    reverb.setBlockSize(64);
    Samples in(64, 0.5), outL(64, 7.0), outR(64, 7.0);
    double* ins[2] = {in.data(), in.data()};
    double* outs[2] = {outL.data(), outR.data()};
    reverb.processDoubleReplacing(ins, outs, 64);
    EXPECT_EQ(outL, Samples(64, 0.0));
    EXPECT_EQ(outR, Samples(64, 0.0));
}

TEST(ReverbEngine, InputAndOutputMayShareMemory) {
    Rig apart(48000.0f), shared(48000.0f);
    Samples inL = noise(2000, 16), inR = noise(2000, 17), outL, outR;
    // The separate run has to come first, since the shared one overwrites inL and inR with its
    // output.
    apart.process(inL, inR, outL, outR);
    double* io[2] = {inL.data(), inR.data()};
    for (std::size_t done = 0; done < inL.size(); done += 500) {
        double* chunk[2] = {io[0] + done, io[1] + done};
        // Input and output are the same pointers, so a frame must be read before its result is
        // stored. The calls here have 500 frames and those above 512, so the equality also relies
        // on output not depending on call size.
        shared.reverb.processDoubleReplacing(chunk, chunk, 500);
    }
    EXPECT_EQ(inL, outL);
    EXPECT_EQ(inR, outR);
}

}  // namespace
