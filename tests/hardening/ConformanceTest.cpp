// What plug-in validators try, through the test host on the built binary:
// every common sample rate, block sizes from 1 to 8192, every path and
// in-place buffers, random parameters between and inside calls, the state of
// every program through chunks, program changes, suspend and resume, hours of
// random audio, and the editor opening and closing while audio runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "tests/ui/WindowTestSupport.h"
#include "tests/integration/ChunkBytes.h"
#include "tests/integration/Plugin.h"

namespace {

using integration::kNumParams;
using integration::kNumPrograms;
using integration::startedPlugin;
using vsthost::Channels;
using vsthost::Precision;
using vsthost::TestHost;

constexpr float kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
// Tests below pick a path with kPaths[n % 3], so the list must keep at least three entries.
constexpr Precision kPaths[] = {Precision::Single, Precision::Double, Precision::Accumulating};
// Far above anything a reverb of inputs within full scale can give.
constexpr double kExploding = 64.0;
// The step in which a chunk is taken to store a parameter value; sameState builds its tolerance on
// it.
constexpr float kChunkStep = 1.0f / 64000.0f;

// Fills channel 0 and then channel 1, so the result depends on how much was drawn from the
// generator before. Each sample is rounded to float, so the single and double paths can be given
// exactly the same values. Zero frames give two empty channels.
Channels noise(std::mt19937& random, int frames, double level) {
    std::uniform_real_distribution<double> uniform(-level, level);
    Channels in(2, std::vector<double>(static_cast<std::size_t>(frames)));
    for (auto& ch : in)
        for (double& s : ch) s = static_cast<float>(uniform(random));
    return in;
}

::testing::AssertionResult sane(const Channels& out) {
    // isfinite is tested on its own because a NaN compares false with any bound and would pass the
    // second test. Output without samples counts as sane, so processChecked compares the sizes
    // first.
    for (std::size_t c = 0; c < out.size(); ++c)
        for (std::size_t i = 0; i < out[c].size(); ++i)
            if (!std::isfinite(out[c][i]) || std::fabs(out[c][i]) > kExploding)
                return ::testing::AssertionFailure() << "channel " << c << " frame " << i << ": " << out[c][i];
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult processChecked(TestHost& host, Precision path, const Channels& in, bool inPlace) {
    vsthost::ProcessCheck check;
    const Channels out = host.process(path, in, inPlace, nullptr, &check);
    if (out.size() != 2 || out[0].size() != in[0].size()) return ::testing::AssertionFailure() << "no output";
    // The host fills check during the call. Its findings about the buffers are reported before any
    // bad sample value.
    const ::testing::AssertionResult buffers = integration::cleanBuffers(check);
    if (!buffers) return buffers;
    return sane(out);
}

// Random values for every parameter, as automation between calls does.
void randomParameters(TestHost& host, std::mt19937& random) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Draws from the caller's generator, so an added or removed call changes all the random input
    // that follows in the same test.
    for (int i = 0; i < kNumParams; ++i) host.setParameter(i, unit(random));
}

// Each of the 13 rates and 10 block sizes gets a plug-in of its own, 130 in all. Five call lengths
// on five combinations of path and buffers make 25 checked calls for each, 3250 together.
TEST(Conformance, EveryRateBlockSizeAndPath) {
    // Block size 100 leads to calls of 100, 33, 205, 0 and 100 frames. Block size 1 leads to 1, 1,
    // 7, 0 and 1, where the max keeps the second call from being empty.
    const int blockSizes[] = {1, 2, 3, 16, 63, 100, 512, 1024, 4096, 8192};
    std::mt19937 random(7);
    for (const float rate : kRates) {
        for (const int blockSize : blockSizes) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, block size " + std::to_string(blockSize));
            std::unique_ptr<TestHost> host = startedPlugin(rate, blockSize);
            ASSERT_TRUE(host);
            // Full calls, a shorter one, one longer than the block size, an empty one.
            const int calls[] = {blockSize, std::max(1, blockSize / 3), 2 * blockSize + 5, 0, blockSize};
            int n = 0;
            for (const int frames : calls) {
                for (const Precision path : kPaths) {
                    for (const bool inPlace : {false, true}) {
                        if (path == Precision::Accumulating && inPlace) continue;
                        // n counts only the combinations that run, so the first two calls use the
                        // starting parameters and every third call after that gets new ones. As
                        // five combinations run per length, the changes fall on different paths
                        // from one length to the next.
                        if (++n % 3 == 0) randomParameters(*host, random);
                        ASSERT_TRUE(processChecked(*host, path, noise(random, frames, 1.0), inPlace))
                            << frames << " frames, path " << static_cast<int>(path) << (inPlace ? ", in place" : "");
                    }
                }
            }
        }
    }
}

// Inside a call, parameters move through controllers bound by a chunk, at
// random frames; between calls, automation sets them all.
TEST(Conformance, ParametersChangeBetweenAndInsideCalls) {
    std::mt19937 random(11);
    for (const float rate : {8000.0f, 44100.0f, 192000.0f}) {
        SCOPED_TRACE(rate);
        std::unique_ptr<TestHost> host = startedPlugin(rate, 1024);
        ASSERT_TRUE(host);
        integration::ChunkWriter bindings;
        bindings.product(integration::kProduct);
        // The high byte 0xB0 is a controller message on the first MIDI channel and the low byte is
        // the controller's number. Parameter 0 gets 0xB014, controller 20, and parameter 3 gets
        // 0xB017, controller 23. The events below use the same offset of 20.
        for (int i = 0; i < kNumParams; ++i) bindings.binding(static_cast<std::uint8_t>(i), static_cast<std::uint16_t>(0xB014 + i));
        host->setChunk(bindings.bytes(), true);
        // Frames stay inside the 1024 of each call, and values within the seven bits of a MIDI
        // data byte.
        std::uniform_int_distribution<int> frame(0, 1023), controller(0, kNumParams - 1), value(0, 127);
        for (int call = 0; call < 400; ++call) {
            // In the three calls between, parameters move by controllers alone and keep what
            // earlier calls left.
            if (call % 4 == 0) randomParameters(*host, random);
            std::vector<vsthost::MidiEvent> events;
            for (int e = 0; e < 6; ++e)
                events.push_back({frame(random), 0xB0, static_cast<std::uint8_t>(20 + controller(random)),
                                  static_cast<std::uint8_t>(value(random))});
            // Puts the events in time order for the queue. Two events on the same frame may end up
            // in either order, but the check below reads this sorted list too, so it expects the
            // order that was sent.
            std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.deltaFrames < b.deltaFrames; });
            host->queueEvents(events);
            ASSERT_TRUE(processChecked(*host, kPaths[call % 3], noise(random, 1024, 1.0), call % 5 == 0)) << call;
            const auto& last = events.back();
            // Only the last event is certain not to be overwritten by a later one. Controller 22
            // with value 64, for example, must leave parameter 2 at 64/127, about 0.504.
            EXPECT_FLOAT_EQ(host->getParameter(last.data1 - 20), last.data2 * (1.0f / 127.0f)) << call;
        }
    }
}

// Every rate change, down and up, for every factory program at the longest
// and the shortest pre-delay, in short calls. After the change the engine
// must sound exactly as after a change to the same rate (the same frames drawn
// from the noise source before); the sanitizers' build also checks that no
// read leaves the delay memory.
TEST(Conformance, EveryRateChangeSoundsAsTheNewRateAlone) {
    // For each program and pre-delay these eight rates make 64 runs: one reference for each target
    // rate and 56 real changes.
    constexpr float kPairRates[] = {8000, 22050, 44100, 48000, 88200, 96000, 192000, 384000};
    constexpr int kFrames = 64;
    std::mt19937 random(5);
    // Drawn once and used for every run, so the input cannot be the cause of a difference between
    // two outputs.
    const Channels in = noise(random, kFrames, 0.5);
    TestHost host;
    ASSERT_TRUE(integration::openPlugin(host, 44100.0f, kFrames));
    const auto run = [&](int program, float preDelay, float from, float to) {
        EXPECT_TRUE(host.instantiate());
        host.open();
        host.setBlockSize(kFrames);
        // The program comes before the pre-delay, so that the program's own value does not replace
        // the one under test.
        host.setProgram(program);
        host.setParameter(4, preDelay);
        host.setSampleRate(from);
        host.resume();
        // The output is dropped. The call is there to leave signal and engine state from the old
        // rate behind, which the change must not let through.
        host.process(Precision::Single, in);
        host.suspend();
        host.setSampleRate(to);
        host.resume();
        return host.process(Precision::Single, in);
    };
    for (int program = 0; program < kNumPrograms; ++program) {
        for (const float preDelay : {0.0f, 1.0f}) {
            for (const float to : kPairRates) {
                // The reference also goes through suspend, a rate setting and resume, so the old
                // rate is the only thing that differs from the runs compared with it.
                const Channels expected = run(program, preDelay, to, to);
                ASSERT_TRUE(sane(expected));
                for (const float from : kPairRates) {
                    if (from == to) continue;
                    SCOPED_TRACE("program " + std::to_string(program) + ", pre-delay " + std::to_string(preDelay) +
                                 ", " + std::to_string(from) + " Hz to " + std::to_string(to) + " Hz");
                    const Channels out = run(program, preDelay, from, to);
                    ASSERT_TRUE(sane(out));
                    EXPECT_TRUE(integration::sameSamples(out[0], expected[0]));
                    EXPECT_TRUE(integration::sameSamples(out[1], expected[1]));
                }
            }
        }
    }
}

// Rates the engine cannot serve give silence on every path, whether the host
// resumes after setting them or goes on processing; the host's own
// accumulating buffer is left as it was.
TEST(Conformance, UnservableRatesGiveSilenceOnEveryPath) {
    const float inf = std::numeric_limits<float>::infinity();
    // Not a number, both infinities, zero, a negative rate and three that are too high. The lowest
    // of those, 800000, lies just above the 768000 that must still sound at the end of this test.
    const float rates[] = {std::nanf(""), inf, -inf, 0.0f, -48000.0f, 1e12f, 1e8f, 800000.0f};
    std::mt19937 random(13);
    const Channels in = noise(random, 256, 0.5);
    // A second draw, different from the input. The accumulating path must return exactly these
    // samples, so anything added to them shows.
    const Channels onto = noise(random, 256, 0.5);
    for (const float rate : rates) {
        for (const bool resume : {false, true}) {
            SCOPED_TRACE(std::to_string(rate) + (resume ? " Hz with a resume" : " Hz without a resume"));
            std::unique_ptr<TestHost> host = startedPlugin(48000.0f, 256);
            ASSERT_TRUE(host);
            host->setParameter(0, 1.0f);  // insert: the dry signal would pass too
            // Played at a rate that works, so there is a tail that has to fall silent as well once
            // the rate changes.
            host->process(Precision::Single, in);
            if (resume) host->suspend();
            host->setSampleRate(rate);
            if (resume) host->resume();
            for (const Precision path : kPaths) {
                const Channels out = host->process(path, in, false, &onto);
                // The conditional makes a temporary in both cases, a copy of onto in one of them,
                // and the reference keeps it alive until the end of the loop body.
                const Channels& silent = path == Precision::Accumulating ? onto : Channels(2, std::vector<double>(256, 0.0));
                EXPECT_TRUE(integration::sameSamples(out[0], silent[0])) << "path " << static_cast<int>(path);
                EXPECT_TRUE(integration::sameSamples(out[1], silent[1])) << "path " << static_cast<int>(path);
            }
        }
    }
    // The highest rate served still sounds.
    std::unique_ptr<TestHost> host = startedPlugin(768000.0f, 256);
    ASSERT_TRUE(host);
    host->setParameter(0, 1.0f);
    const Channels out = host->process(Precision::Single, in);
    EXPECT_TRUE(sane(out));
    double loudest = 0.0;
    for (const auto& ch : out)
        for (double s : ch) loudest = std::max(loudest, std::fabs(s));
    // The bound is a hundred times the 1e-5 that another test accepts as silence after a resume,
    // so a noise floor of that size cannot pass for sound.
    EXPECT_GT(loudest, 1e-3);
}

// What a chunk should carry over: the parameter values of the current program, the number of that
// program, and the names of all programs.
struct State {
    std::vector<float> values;
    int program = 0;
    std::vector<std::string> names;
};

State stateOf(TestHost& host) {
    State s;
    for (int i = 0; i < kNumParams; ++i) s.values.push_back(host.getParameter(i));
    s.program = host.getProgram();
    for (int p = 0; p < kNumPrograms; ++p) s.names.push_back(host.getProgramNameIndexed(p).text);
    return s;
}

::testing::AssertionResult sameState(const State& a, const State& b, bool programs) {
    // One and a half steps are about 0.0000234, so 0.50001 passes for 0.5 and 0.50003 does not.
    for (int i = 0; i < kNumParams; ++i)
        if (std::fabs(a.values[static_cast<std::size_t>(i)] - b.values[static_cast<std::size_t>(i)]) > 1.5f * kChunkStep)
            return ::testing::AssertionFailure() << "parameter " << i << ": " << b.values[static_cast<std::size_t>(i)]
                                                 << " instead of " << a.values[static_cast<std::size_t>(i)];
    // With programs false only the parameter values count, because a program chunk is loaded into
    // whichever program is current and the copy has another one selected.
    if (programs && a.program != b.program)
        return ::testing::AssertionFailure() << "program " << b.program << " instead of " << a.program;
    if (programs && a.names != b.names) return ::testing::AssertionFailure() << "the program names differ";
    return ::testing::AssertionSuccess();
}

TEST(Conformance, EveryProgramSurvivesBankAndProgramChunks) {
    std::unique_ptr<TestHost> source = startedPlugin(48000.0f, 512);
    ASSERT_TRUE(source);
    for (int p = 0; p < kNumPrograms; ++p) {
        SCOPED_TRACE("program " + std::to_string(p));
        source->setProgram(p);
        const State state = stateOf(*source);
        // The flag is true for a single program and false for the bank, in getChunk and setChunk
        // alike; hence !isBank below.
        const std::vector<std::uint8_t> program = source->getChunk(true), bank = source->getChunk(false);
        for (const bool isBank : {false, true}) {
            // Rate and block size differ from the source on purpose, so a chunk that depended on
            // either would show.
            std::unique_ptr<TestHost> copy = startedPlugin(44100.0f, 256);
            ASSERT_TRUE(copy);
            // Another current program first, so the chunk has something to change.
            copy->setProgram((p + 5) % kNumPrograms);
            copy->setChunk(isBank ? bank : program, !isBank);
            EXPECT_TRUE(sameState(state, stateOf(*copy), isBank)) << (isBank ? "bank" : "program");
            // A second generation changes nothing beyond the chunk's step.
            std::unique_ptr<TestHost> again = startedPlugin(44100.0f, 256);
            ASSERT_TRUE(again);
            again->setChunk(copy->getChunk(!isBank), !isBank);
            // Compared with the source and not with the first copy, so the rounding of both
            // generations together must stay within the tolerance. A value that drifts at each
            // save would fail.
            EXPECT_TRUE(sameState(state, stateOf(*again), isBank)) << (isBank ? "bank, again" : "program, again");
        }
    }
}

TEST(Conformance, ProgramChangesSuspendAndResumeWhileProcessing) {
    std::mt19937 random(3);
    std::unique_ptr<TestHost> host = startedPlugin(48000.0f, 512);
    ASSERT_TRUE(host);
    for (int n = 0; n < 200; ++n) {
        host->setProgram(static_cast<int>(random() % kNumPrograms));
        ASSERT_TRUE(processChecked(*host, kPaths[n % 3], noise(random, 512, 1.0), n % 4 == 1)) << n;
        // Happens after calls 9, 19 and so on, twenty times in all. Processing stops before the
        // suspend and starts again after the resume.
        if (n % 10 == 9) {
            host->stopProcess();
            host->suspend();
            host->resume();
            host->startProcess();
            // The tail is gone after a resume: silence in, the dither floor out.
            const Channels out = host->process(Precision::Double, Channels(2, std::vector<double>(512, 0.0)));
            double loudest = 0.0;
            for (const auto& ch : out)
                for (double s : ch) loudest = std::max(loudest, std::fabs(s));
            // The calls before had full-scale noise as input, and 1e-5 lies 100 dB below full
            // scale, so a remaining tail would stand out clearly.
            EXPECT_LT(loudest, 1e-5) << "the tail outlived a resume at " << n;
        }
    }
}

// Hours of random input and parameters in large calls: never a value that is
// not finite or out of bounds. The audio hours and the time they took are
// printed for the record.
TEST(Conformance, HoursOfRandomAudio) {
    constexpr double kHours = 2.0;
    constexpr int kCall = 8192;
    const float rate = 48000.0f;
    std::unique_ptr<TestHost> host = startedPlugin(rate, kCall);
    ASSERT_TRUE(host);
    std::mt19937 random(2024);
    // Raw calls on fixed buffers: the host's checked path would cost more than the plug-in.
    std::vector<float> buffer(4 * kCall);
    // One buffer holds both inputs and then both outputs, each channel directly after the other.
    // The peak loop below relies on this when it runs from out[0] on into the second output.
    float* in[2] = {buffer.data(), buffer.data() + kCall};
    float* out[2] = {buffer.data() + 2 * kCall, buffer.data() + 3 * kCall};
    std::vector<float> noiseBank(1 << 16);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    // The noise is drawn once and reused from random offsets, so the generator does not have to
    // produce 16384 samples for every call.
    for (float& s : noiseBank) s = uniform(random);
    // 2 hours at 48000 Hz are 345600000 frames, or 42187.5 calls of 8192; the cast drops the half
    // call.
    const long calls = static_cast<long>(kHours * 3600.0 * rate / kCall);
    const auto start = std::chrono::steady_clock::now();
    double loudest = 0.0;
    for (long n = 0; n < calls; ++n) {
        // The bank has 65536 samples and a call takes 16384, so the offset is at most 49151 and
        // the copy stays inside the bank.
        const std::size_t offset = random() % (noiseBank.size() - 2 * kCall);
        std::copy_n(noiseBank.begin() + static_cast<std::ptrdiff_t>(offset), 2 * kCall, buffer.begin());
        // Eight calls last about 1.4 seconds of audio, so each set of parameters has time to build
        // up a tail.
        if (n % 8 == 0) randomParameters(*host, random);
        host->processReplacing(in, out, kCall);
        // Looks at every 61st sample only, to keep the cost down. The printed peak is therefore a
        // sample of the output, while the bounds are checked on every frame below.
        for (int i = 0; i < 2 * kCall; i += 61) loudest = std::max(loudest, static_cast<double>(std::fabs(out[0][i])));
        for (int i = 0; i < kCall; ++i)
            if (!std::isfinite(out[0][i]) || !std::isfinite(out[1][i]) || std::fabs(out[0][i]) > kExploding ||
                std::fabs(out[1][i]) > kExploding)
                FAIL() << "call " << n << " frame " << i << ": " << out[0][i] << ", " << out[1][i];
    }
    // Includes copying the noise and checking the output, so the printed speed is lower than that
    // of the plug-in alone.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f hours of audio at %.0f Hz in %.1f s (%.0fx real time), loudest sample %.3f\n", kHours, rate,
                seconds, kHours * 3600.0 / seconds, loudest);
}

TEST(Conformance, EditorOpensAndClosesWhileProcessing) {
    std::unique_ptr<TestHost> host = startedPlugin(48000.0f, 256);
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->hasFlag(effFlagsHasEditor));
    // Both flags cross between the threads. The audio thread only records a bad sample, and the
    // expectation is made here after the join.
    std::atomic<bool> stop{false}, bad{false};
    AEffect* effect = host->effect();
    std::thread audio([&] {
        std::vector<float> buffer(4 * 256, 0.25f);
        float* in[2] = {buffer.data(), buffer.data() + 256};
        float* out[2] = {buffer.data() + 512, buffer.data() + 768};
        while (!stop.load()) {
            effect->processReplacing(effect, in, out, 256);
            for (int i = 0; i < 256; ++i)
                if (!std::isfinite(out[0][i])) bad.store(true);
        }
    });
    // A missing display is remembered and not acted on at once: leaving the test while the audio
    // thread is still joinable would end the whole program.
    bool shown = true;
    {
        // The inner block destroys the parent window while audio still runs, so that is covered as
        // well.
        WindowTest::EditorParent parent;
        if (parent.ok()) {
            for (int n = 0; n < 10; ++n) {
                // Starts as null, so a plug-in that gives no rectangle fails the expectation
                // instead of having a stray pointer read.
                ERect* rect = nullptr;
                host->dispatch(effEditGetRect, 0, 0, &rect);
                EXPECT_TRUE(rect && rect->right - rect->left == 560 && rect->bottom - rect->top == 110);
                host->dispatch(effEditOpen, 0, 0, parent.handle());
                for (int i = 0; i < 4; ++i) {
                    // The value rises from 0 to 0.9 over the ten openings, so each new editor has
                    // changes to take in during idle.
                    host->setParameter(i, static_cast<float>(n) / 10.0f);
                    host->dispatch(effEditIdle);
                    WindowTest::pump(0);
                }
                host->dispatch(effEditClose);
                WindowTest::pump(0);
            }
        } else {
            shown = false;
        }
    }
    stop.store(true);
    audio.join();
    EXPECT_FALSE(bad.load());
    if (!shown) GTEST_SKIP() << "no display for the editor";
}

}  // namespace
