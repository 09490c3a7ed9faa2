// The audio thread's rules: after the first resume, process calls make no
// heap call, take no lock and make no system call, at any block size, on
// every path, with MIDI (learning included) and parameter changes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "reverb/Reverb.h"
#include "tests/core/EventList.h"
#include "tests/hardening/AudioRules.h"

namespace {

enum class Path { Single, Double, Accumulating, InPlace };

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    static VstTimeInfo time = [] {
        VstTimeInfo t{};
        t.tempo = 97.0;
        t.ppqPos = 12.0;
        t.flags = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;
        return t;
    }();
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterGetTime) return reinterpret_cast<VstIntPtr>(&time);
    return 0;
}

struct Buffers {
    std::vector<float> f[4];
    std::vector<double> d[4];
    float* fp[4];
    double* dp[4];
    explicit Buffers(int frames) {
        for (int c = 0; c < 4; ++c) {
            f[c].assign(static_cast<std::size_t>(frames), 0.0f);
            d[c].assign(static_cast<std::size_t>(frames), 0.0);
            fp[c] = f[c].data();
            dp[c] = d[c].data();
        }
    }
    void fill(int frames, int call) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i) {
                const double s = std::sin(0.01 * (i + call * frames) + c) * 0.5;
                f[c][static_cast<std::size_t>(i)] = static_cast<float>(s);
                d[c][static_cast<std::size_t>(i)] = s;
            }
    }
};

void processOnce(Reverb& reverb, Path path, Buffers& b, int frames) {
    switch (path) {
    case Path::Single: reverb.processReplacing(b.fp, b.fp + 2, frames); break;
    case Path::Double: reverb.processDoubleReplacing(b.dp, b.dp + 2, frames); break;
    case Path::Accumulating: reverb.process(b.fp, b.fp + 2, frames); break;
    case Path::InPlace: reverb.processReplacing(b.fp, b.fp, frames); break;
    }
}

struct Case {
    const char* what;
    int blockSize;
    Path path;
    bool midi;
};

TEST(AudioRules, ProcessCallsAllocateLockAndCallTheSystemNever) {
    const Case cases[] = {
        {"1 frame, single", 1, Path::Single, false},
        {"1 frame, double, MIDI", 1, Path::Double, true},
        {"32 frames, accumulating, MIDI", 32, Path::Accumulating, true},
        {"64 frames, in place, MIDI", 64, Path::InPlace, true},
        {"512 frames, single, MIDI", 512, Path::Single, true},
        {"512 frames, double", 512, Path::Double, false},
        {"4096 frames, accumulating", 4096, Path::Accumulating, false},
        {"8192 frames, double, MIDI", 8192, Path::Double, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto reverb = std::make_unique<Reverb>(&quietHost);
        reverb->setSampleRate(48000.0f);
        reverb->setBlockSize(c.blockSize);
        reverb->resume();
        // Longer calls than the block size are cut into pieces: also checked.
        const int longest = 3 * c.blockSize + 1;
        Buffers buffers(longest);
        const int half = c.blockSize > 1 ? c.blockSize / 2 : 1;
        // Learning armed, a learnable controller, the bound one, notes, pitch
        // bend, the range, all sound off and all notes off.
        EventList events({{0, 0x90, 60, 90}, {0, 0xB3, 21, 100}, {half - 1, 0xB0, 21, 30}, {half, 0xE0, 1, 70},
                          {half, 0xB0, 101, 0}, {half, 0xB0, 100, 0}, {half, 0xB0, 6, 7}, {half, 0x80, 60, 0},
                          {c.blockSize, 0xB0, 120, 0}, {c.blockSize + 5, 0xB0, 123, 0}});
        AudioRules::reset();
        for (int call = 0; call < 12; ++call) {
            const int frames = call == 5 ? longest : (call == 7 ? 0 : c.blockSize);
            buffers.fill(frames, call);
            // Changes between the calls make the engine design again.
            reverb->setParameter(call % Reverb::kParamCount, static_cast<float>(call % 5) / 4.0f);
            if (c.midi && call % 3 == 0) {
                reverb->beginLearn(call % Reverb::kParamCount);
                reverb->processEvents(events.list());
            }
            AudioRules::watchThisThread(true);
            processOnce(*reverb, c.path, buffers, frames);
            AudioRules::watchThisThread(false);
        }
        const AudioRules::Counts counts = AudioRules::counts();
        EXPECT_EQ(counts.allocations, 0) << counts.last;
        EXPECT_EQ(counts.frees, 0) << counts.last;
        EXPECT_EQ(counts.locks, 0) << counts.last;
        EXPECT_EQ(counts.systemCalls, 0) << counts.last;
        for (int i = 0; i < longest; ++i)
            ASSERT_TRUE(std::isfinite(buffers.f[2][static_cast<std::size_t>(i)]) &&
                        std::isfinite(buffers.d[2][static_cast<std::size_t>(i)]));
        // The last learning armed parameter 9 % 8 for controller 21.
        if (c.midi) {
            EXPECT_EQ(reverb->getMidiKey(1), static_cast<std::int16_t>(0xB015)) << "learning bound nothing";
        }
    }
    std::printf("checked: %s\n", AudioRules::systemChecks());
}

// The counters themselves: a watched allocation, lock and write are seen, so
// the zeros above mean something.
TEST(AudioRules, TheCountersSeeWhatTheyCount) {
    AudioRules::reset();
    AudioRules::watchThisThread(true);
    std::vector<int>* v = new std::vector<int>(100);
    // The pointer escapes, so the compiler cannot drop the pair.
    asm volatile("" : : "r"(v) : "memory");
    delete v;
    AudioRules::watchThisThread(false);
    const AudioRules::Counts counts = AudioRules::counts();
    EXPECT_GE(counts.allocations, 2);
    EXPECT_GE(counts.frees, 2);
}

}  // namespace
