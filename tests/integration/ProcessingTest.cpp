// Audio through the built binary: the three process paths, the way a host cuts
// the stream into calls, bad input, the tail, MIDI and sample-rate changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/integration/ChunkBytes.h"
#include "tests/integration/Plugin.h"

namespace {

using integration::allFinite;
using integration::cleanBuffers;
using integration::peak;
using integration::rms;
using integration::sameStereo;
using integration::startedPlugin;
using vsthost::Channels;
using vsthost::Precision;
using vsthost::RenderOptions;
using vsthost::Stereo;
using vsthost::TestHost;

// Nearly every test runs at this rate, so 4800 frames are a tenth of a second and an input of
// 24000 frames lasts half a second.
constexpr float kRate = 48000.0f;
// Silent input leaves only the engine's dither, injected 2^-23 below full
// scale; anything above this is signal.
constexpr double kDitherFloor = 1e-5;

// Both channels must have the same length: holdsNaN takes its bound from the left one and reads
// the right one with the same index.
struct Input {
    std::vector<double> left, right;
};

// An impulse, then a short noise burst, then silence: enough to fill the
// network and leave a tail. Every value is a float, so both precisions see
// the same input.
Input testInput(std::size_t frames) {
    Input in;
    in.left.assign(frames, 0.0);
    in.right.assign(frames, 0.0);
    // An input of 100 frames or fewer gets no impulse, since frame 100 would lie past its end; the
    // burst loop has the same guard in its own condition.
    if (frames > 100) {
        in.left[100] = 0.75;
        in.right[100] = -0.5;
    }
    // The seed is fixed, so two calls with the same length give identical inputs. Tests rely on
    // this when they build an input twice and change a few samples in one of them.
    std::uint32_t state = 12345;
    for (std::size_t i = 4800; i < 6800 && i < frames; ++i) {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits of the state divided by 2^24 lie in [0, 1), so the sample falls
        // between -0.3 and 0.3. Left and right take successive states and therefore differ. The
        // unsigned multiplication wraps modulo 2^32, which is well defined.
        in.left[i] = static_cast<float>(static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.6f;
        state = state * 1664525u + 1013904223u;
        in.right[i] = static_cast<float>(static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.6f;
    }
    return in;
}

Input silence(std::size_t frames) { return Input{std::vector<double>(frames, 0.0), std::vector<double>(frames, 0.0)}; }

// The frame count here is the length of each process call. The block size announced to the plug-in
// is set separately, through startedPlugin, and some tests make the two differ on purpose.
RenderOptions inCalls(int frames, Precision precision = Precision::Single, bool inPlace = false) {
    RenderOptions options;
    options.blockSize = frames;
    options.precision = precision;
    options.inPlace = inPlace;
    return options;
}

bool holdsNaN(const Input& in) {
    for (std::size_t i = 0; i < in.left.size(); ++i)
        if (std::isnan(in.left[i]) || std::isnan(in.right[i])) return true;
    return false;
}

// Works on an instance the caller has already started, so reverberation and parameters carry over
// from one render to the next. The buffer check belongs to the last render and is read straight
// after it. A failed check is only an EXPECT, because an ASSERT cannot be used in a function that
// returns a value.
Stereo render(TestHost& host, const Input& in, const RenderOptions& options) {
    Stereo out = host.render(in.left, in.right, options);
    vsthost::ProcessCheck check = host.lastRenderCheck();
    // The host finds changed inputs by comparing values, and NaN never equals itself.
    if (holdsNaN(in)) check.inputModified = false;
    EXPECT_TRUE(cleanBuffers(check));
    return out;
}

// A new instance at 48 kHz, resumed, rendering the whole input.
Stereo freshRender(const Input& in, const RenderOptions& options, int hostBlockSize = 512) {
    std::unique_ptr<TestHost> host = startedPlugin(kRate, hostBlockSize);
    // When the instance does not open, openedPlugin has already recorded the failure; the empty
    // result only lets the calling test run on.
    return host ? render(*host, in, options) : Stereo{};
}

const char* nameOf(Precision p) {
    return p == Precision::Single ? "single" : p == Precision::Double ? "double" : "accumulating";
}

// --- paths and calls ---

TEST(Processing, EveryPathGivesTheSameOutput) {
    const Input in = testInput(24000);
    const Stereo reference = freshRender(in, inCalls(512));
    // Without this, a plug-in that put out near silence on every path would pass the comparisons
    // below.
    ASSERT_GT(peak(reference), 0.01);
    // The engine rounds every output to float, so the double path carries the
    // same values as the single one.
    struct Case {
        const char* what;
        Precision precision;
        bool inPlace;
    };
    const Case cases[] = {
        {"double", Precision::Double, false},
        {"accumulating onto silence", Precision::Accumulating, false},
        {"single, in place", Precision::Single, true},
        {"double, in place", Precision::Double, true},
    };
    // Each case gets a new instance, because the comparison is exact: reverberation left from an
    // earlier render would change the samples.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(sameStereo(freshRender(in, inCalls(512, c.precision, c.inPlace)), reference));
    }
}

TEST(Processing, AccumulatingAddsOntoTheHostOutput) {
    // 12000 frames are exactly 24 blocks of 500, so the iterators below, which reach to start +
    // 500, stay within the input.
    const Input in = testInput(12000);
    const Stereo reference = freshRender(in, inCalls(500));
    // One instance serves all the blocks, so the reverberation runs on from block to block as it
    // does in the reference.
    std::unique_ptr<TestHost> host = startedPlugin(kRate, 512);
    ASSERT_TRUE(host);
    // The channels get different values so that swapped outputs would show, and both values are
    // exact in float.
    const float base[2] = {0.25f, -0.5f};
    for (std::size_t start = 0; start < in.left.size(); start += 500) {
        const Channels block{std::vector<double>(in.left.begin() + start, in.left.begin() + start + 500),
                             std::vector<double>(in.right.begin() + start, in.right.begin() + start + 500)};
        // The host's output is filled afresh for each block, so the expected value is this base
        // plus the wet signal of this block alone.
        const Channels onto{std::vector<double>(500, base[0]), std::vector<double>(500, base[1])};
        vsthost::ProcessCheck check;
        const Channels out = host->process(Precision::Accumulating, block, false, &onto, &check);
        ASSERT_TRUE(cleanBuffers(check));
        for (int i = 0; i < 500; ++i) {
            // The sum is formed in float, with the rounding of a float buffer, and only then
            // widened. Adding in double would give slightly different values and break the exact
            // comparison.
            const float wet[2] = {static_cast<float>(reference.left[start + i]),
                                  static_cast<float>(reference.right[start + i])};
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ(out[ch][i], static_cast<double>(base[ch] + wet[ch])) << "frame " << start + i << " ch " << ch;
        }
    }
}

TEST(Processing, OutputDoesNotDependOnHowTheHostCutsTheStream) {
    const Input in = testInput(24000);
    const Stereo reference = freshRender(in, inCalls(512));
    struct Case {
        const char* what;
        int hostBlockSize;  // 0: the host never sets one
        int callFrames;
    };
    const Case cases[] = {
        {"calls of 1 frame", 1, 1},
        {"calls of 64 frames", 64, 64},
        {"calls of 1000 frames", 1000, 1000},
        {"calls shorter than the block size", 4096, 300},
        // Longer than announced: processed in pieces, not dropped.
        {"calls of 1000 frames, block size 64", 64, 1000},
        {"calls of 333 frames, block size 100", 100, 333},
        {"no block size from the host", 0, 512},
    };
    // Only the announced block size and the call length vary; the input is the same, and every
    // result must match calls of 512 frames sample for sample. With a block size of 0, openPlugin
    // skips setBlockSize altogether.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(sameStereo(freshRender(in, inCalls(c.callFrames), c.hostBlockSize), reference));
    }
}

TEST(Processing, CallsWithoutFramesChangeNothing) {
    const Input in = testInput(12000);
    for (Precision precision : {Precision::Single, Precision::Double, Precision::Accumulating}) {
        SCOPED_TRACE(nameOf(precision));
        const Stereo reference = freshRender(in, inCalls(512, precision));
        RenderOptions options = inCalls(512, precision);
        // The hook adds an empty process call ahead of the blocks of the render, on the same path.
        // It takes the precision by value, since the options keep the function. The ASSERT inside
        // leaves only the hook, and guards the access to out[0].
        options.beforeBlock = [precision](TestHost& host, int, int, int) {
            vsthost::ProcessCheck check;
            const Channels out = host.process(precision, Channels{{}, {}}, false, nullptr, &check);
            EXPECT_TRUE(cleanBuffers(check));
            ASSERT_EQ(out.size(), 2u);
            EXPECT_TRUE(out[0].empty());
        };
        EXPECT_TRUE(sameStereo(freshRender(in, options), reference));
    }
}

// --- input the engine must survive ---

TEST(Processing, NonFiniteAndHugeInputActLikeTheirSanitisedValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double bad;
        double standIn;  // what the plug-in must make of it
    };
    const Case cases[] = {
        {"not a number", nan, 0.0},      {"plus infinity", inf, 1e10},       {"minus infinity", -inf, -1e10},
        {"huge", 1e30, 1e10},            {"huge negative", -3e38, -1e10},
    };
    for (Precision precision : {Precision::Single, Precision::Double}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(precision)) + ", " + c.what);
            // The two inputs are equal except for four samples: frames 2000 and 2001 lie between
            // the impulse and the burst, and frame 9000, in both channels, lies after the burst
            // has ended at 6800.
            Input bad = testInput(12000), standIn = testInput(12000);
            for (auto [left, at] : {std::pair{true, 2000}, std::pair{false, 2001}, std::pair{true, 9000},
                                    std::pair{false, 9000}}) {
                (left ? bad.left : bad.right)[at] = c.bad;
                (left ? standIn.left : standIn.right)[at] = c.standIn;
            }
            const Stereo out = freshRender(bad, inCalls(512, precision));
            // Needed beside the comparison, because two infinities of the same sign compare equal
            // and would pass it.
            EXPECT_TRUE(allFinite(out));
            EXPECT_TRUE(sameStereo(out, freshRender(standIn, inCalls(512, precision))));
        }
    }
}

TEST(Processing, SilenceGivesOnlyTheDitherFloor) {
    for (Precision precision : {Precision::Single, Precision::Double}) {
        SCOPED_TRACE(nameOf(precision));
        const Stereo out = freshRender(silence(96000), inCalls(512, precision));
        ASSERT_TRUE(allFinite(out));
        // The dither of 2^-23 is about 1.2e-7, so the limit leaves room for a gain of roughly 80
        // in the network.
        EXPECT_LT(peak(out), kDitherFloor);
        // The dither keeps the network out of denormals: never exact silence.
        EXPECT_GT(peak(out), 0.0);
    }
}

TEST(Processing, TheTailDecays) {
    // Default: reverb time 2.5 s, 60 dB in that time. The impulse comes once
    // the input gain has glided up from 0 after the first resume.
    const auto impulse = static_cast<std::size_t>(kRate);
    // One second of silence before the impulse and four seconds after it; the last window measured
    // ends 3.75 s after the impulse, within the render.
    Input in = silence(impulse + static_cast<std::size_t>(4.0 * kRate));
    in.left[impulse] = 1.0;
    in.right[impulse] = 1.0;
    const Stereo out = freshRender(in, inCalls(512));
    ASSERT_TRUE(allFinite(out));
    // Measures a quarter of a second, starting at the given time after the impulse. For 0.1 that
    // is frames 52800 to 64800, which begins well after the default pre-delay of about 25 ms.
    auto windowRms = [&](double fromSeconds) {
        const auto from = impulse + static_cast<std::size_t>(fromSeconds * kRate);
        return rms(out, from, from + static_cast<std::size_t>(0.25 * kRate));
    };
    const double early = windowRms(0.1);
    ASSERT_GT(early, 1e-3);
    double previous = early;
    // The windows start at 0.75, 1.25 and so on up to 3.25 s. They do not overlap, and each must
    // be quieter than the one before, the first being compared with the early window.
    for (double t = 0.75; t < 3.7; t += 0.5) {
        SCOPED_TRACE("window at " + std::to_string(t) + " s");
        const double now = windowRms(t);
        EXPECT_LT(now, previous);
        previous = now;
    }
    // At 60 dB in 2.5 s, the 3.4 s between the two windows would bring a fall of about 80 dB. The
    // test asks for only 40 dB, so it does not depend on the exact shape of the decay.
    EXPECT_LT(windowRms(3.5), early * 1e-2);
}

// --- MIDI ---

TEST(Processing, AllSoundOffSilencesTheTailFromItsFrame) {
    const Input in = testInput(24000);
    struct Case {
        const char* what;
        int hostBlockSize;
        int callFrames;
        int cutFrame;
        std::uint8_t status;
    };
    // The cuts fall at frames 10340, 10752 and 10900, all after the burst has ended at 6800, so
    // what sounds there is the tail alone. In the last case the event sits 900 frames into its
    // call, beyond fourteen blocks of 64, so it must keep its place when the call is longer than
    // the announced block.
    const Case cases[] = {
        {"inside a call", 512, 512, 20 * 512 + 100, 0xB0},
        {"at the start of a call, channel 10", 512, 512, 21 * 512, 0xB9},
        {"inside a call longer than the block size", 64, 1000, 10 * 1000 + 900, 0xB0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Stereo reference = freshRender(in, inCalls(c.callFrames), c.hostBlockSize);
        const auto cut = static_cast<std::size_t>(c.cutFrame);
        // The tail must be well above the floor where it is cut, or the silence afterwards would
        // prove nothing.
        ASSERT_GT(rms(reference, cut, cut + 4800), 100 * kDitherFloor) << "no tail to cut";

        RenderOptions options = inCalls(c.callFrames);
        options.beforeBlock = [&c](TestHost& host, int, int start, int frames) {
            // The calls do not overlap, so the event is queued for one of them only, with its
            // position counted from the start of that call: frame 10340 in the call starting at
            // 10240 becomes 100. Controller 120 is All Sound Off.
            if (c.cutFrame >= start && c.cutFrame < start + frames)
                host.queueEvents({{c.cutFrame - start, c.status, 120, 0}});
        };
        const Stereo out = freshRender(in, options, c.hostBlockSize);
        // The two checks together fix the exact frame: everything before the cut must equal the
        // uncut render, and from the cut frame on only dither may remain.
        EXPECT_TRUE(sameStereo(out, reference, 0, cut));
        EXPECT_LT(peak(out, cut), kDitherFloor);
    }
}

TEST(Processing, ControllerBoundByAChunkMovesItsParameterWithoutTellingTheHost) {
    std::unique_ptr<TestHost> host = startedPlugin(kRate, 512);
    ASSERT_TRUE(host);
    // The low byte of a binding is the controller number: 0x07 is 7 and 0x4A is 74. The bindings
    // carry the status of channel 1, yet the cases below expect messages on channels 4 and 16 to
    // move the parameters as well.
    host->setChunk(integration::ChunkWriter().product(integration::kProduct).binding(1, 0xB007).binding(5, 0xB04A).bytes(),
                   true);
    // Loading a chunk may itself send automation to the host. The record is emptied here so that
    // the count at the end covers only the controller messages.
    host->clearCalls();
    struct Case {
        const char* what;
        std::uint8_t status, controller, value;
        int param;  // -1: none moves
        float expected;
    };
    // The value is scaled by 1/127, so 127 gives 1.0 and 64 about 0.504. The cases share one
    // instance, and each starts from the parameters the previous one left.
    const Case cases[] = {
        {"controller 7 on channel 4", 0xB3, 7, 127, 1, 1.0f},
        {"controller 7 on channel 1, half way", 0xB0, 7, 64, 1, 64.0f * (1.0f / 127.0f)},
        {"controller 74 on channel 16 at 0", 0xBF, 74, 0, 5, 0.0f},
        {"an unbound controller", 0xB0, 8, 100, -1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float before[integration::kNumParams];
        for (int i = 0; i < integration::kNumParams; ++i) before[i] = host->getParameter(i);
        // The event waits for the next process call, which the render of silence below supplies,
        // and falls on its frame 10.
        host->queueEvents({{10, c.status, c.controller, c.value}});
        render(*host, silence(512), inCalls(512));
        for (int i = 0; i < integration::kNumParams; ++i) {
            SCOPED_TRACE("parameter " + std::to_string(i));
            // The moved parameter is compared with a small tolerance for the scaling; the others
            // must keep exactly the value read before the event.
            if (i == c.param)
                EXPECT_FLOAT_EQ(host->getParameter(i), c.expected);
            else
                EXPECT_EQ(host->getParameter(i), before[i]);
        }
    }
    EXPECT_EQ(host->countOf(audioMasterAutomate), 0u);
}

// --- host settings ---

TEST(Processing, ResumeAfterASampleRateChangeServesTheNewRate) {
    struct Case {
        const char* what;
        float firstRate;  // 0: the instance starts at the new rate
        float rate;
    };
    const Case cases[] = {
        {"new instance at 44100", 0.0f, 44100.0f},
        {"new instance at 96000", 0.0f, 96000.0f},
        {"44100, then 96000", 44100.0f, 96000.0f},
        {"96000, then 48000", 96000.0f, 48000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TestHost> host = startedPlugin(c.firstRate > 0 ? c.firstRate : c.rate, 512);
        ASSERT_TRUE(host);
        if (c.firstRate > 0) {
            // Fills the delay memory at the first rate, so that a tail surviving the resume would
            // be heard in the silence before the new impulse.
            render(*host, testInput(24000), inCalls(512));
            // The rate is changed while the effect is suspended, and the resume that follows is
            // what must bring the delays to the new rate and clear them.
            host->stopProcess();
            host->suspend();
            host->setSampleRate(c.rate);
            host->resume();
            host->startProcess();
        }
        // One second for the smoothers to settle, then an impulse.
        const auto impulse = static_cast<std::size_t>(c.rate);
        Input in = silence(impulse + static_cast<std::size_t>(c.rate / 2));
        in.left[impulse] = 1.0;
        in.right[impulse] = 1.0;
        const Stereo out = render(*host, in, inCalls(512));
        ASSERT_TRUE(allFinite(out));
        EXPECT_LT(peak(out, 0, impulse), kDitherFloor) << "the resume left the old tail in place";

        const double loud = peak(out, impulse);
        ASSERT_GT(loud, 1e-3);
        // The onset is the first frame at which either channel exceeds a thousandth of the peak.
        // The threshold is relative, so the result does not depend on the level of the
        // reverberation.
        std::size_t onset = impulse;
        while (onset < out.left.size() && std::fabs(out.left[onset]) <= 1e-3 * loud &&
               std::fabs(out.right[onset]) <= 1e-3 * loud)
            ++onset;
        // Default pre-delay 0.25: 2 + 0.25 x (N - 2) frames, N a tenth of a second.
        const int n = static_cast<int>(c.rate) / 10;
        // At 48000, N is 4800 and the result 1201.5 is cut to 1201; at 96000 it is 2401 and at
        // 44100 exactly 1104. Delays left at the old rate would miss by far more than the one
        // frame allowed.
        const double expected = std::floor(2.0 + 0.25 * (n - 2));
        EXPECT_NEAR(static_cast<double>(onset - impulse), expected, 1.0);
    }
}

TEST(Processing, TimeInformationIsOptional) {
    const Input in = testInput(24000);
    // Rounded up, because the last call is shorter: 46 calls of 512 frames leave 448 of the 24000,
    // which makes 47.
    const std::size_t calls = (in.left.size() + 511) / 512;
    struct Case {
        const char* what;
        bool withTime;
    };
    const Case cases[] = {{"host without time information", false}, {"transport playing at 133 bpm", true}};
    std::vector<Stereo> outputs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TestHost> host = startedPlugin(kRate, 512);
        ASSERT_TRUE(host);
        if (c.withTime) {
            // The fields not set here stay zero, and the flags tell the plug-in which of the
            // others hold valid values.
            VstTimeInfo time{};
            time.sampleRate = kRate;
            time.tempo = 133.0;
            time.ppqPos = 7.5;
            time.timeSigNumerator = 4;
            time.timeSigDenominator = 4;
            time.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;
            host->setTimeInfo(time);
        } else {
            host->clearTimeInfo();
        }
        // Drops what was recorded while the instance was opened and started, so the count below
        // covers the render alone.
        host->clearCalls();
        outputs.push_back(render(*host, in, inCalls(512, Precision::Double)));
        EXPECT_GT(peak(outputs.back()), 0.01);
        const std::vector<vsthost::CallbackRecord> asked = host->callsOf(audioMasterGetTime);
        EXPECT_EQ(asked.size(), calls) << "once per process call";
        // The value of the request is the set of fields wanted: tempo, musical position and
        // transport state, but not the time signature the host also offers. The request must come
        // from within the process call, where the host's time refers to the current block.
        for (const vsthost::CallbackRecord& r : asked) {
            EXPECT_EQ(r.value, kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying);
            EXPECT_TRUE(r.inProcess);
        }
    }
    // The reverb takes nothing from the transport.
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_TRUE(sameStereo(outputs[1], outputs[0]));
}

}  // namespace
