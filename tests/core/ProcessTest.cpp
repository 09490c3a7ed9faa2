// Host process calls turned into engine sub-blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/core/EventList.h"
#include "tests/core/RecordingPlug.h"

namespace {

using Log = std::vector<std::string>;

// Two channels in the pointer layout the process calls expect. The pointers are null until
// channels() is called, which takes them afresh from the vectors each time. They stay valid as
// long as the object lives and its vectors are not resized.
struct Stereo {
    explicit Stereo(std::size_t n, double fill = 0.0) : l(n, fill), r(n, fill) {}
    std::vector<double> l, r;
    double* ptr[2] = {nullptr, nullptr};
    double** channels() {
        ptr[0] = l.data();
        ptr[1] = r.data();
        return ptr;
    }
};

// The single precision counterpart, for processReplacing and the adding process call.
struct StereoF {
    explicit StereoF(std::size_t n, float fill = 0.0f) : l(n, fill), r(n, fill) {}
    std::vector<float> l, r;
    float* ptr[2] = {nullptr, nullptr};
    float** channels() {
        ptr[0] = l.data();
        ptr[1] = r.data();
        return ptr;
    }
};

// Runs at 48000 Hz with a block size of 64, so a call of more than 64 frames is cut into pieces.
// The resume in SetUp already logs a reset, which is why tests that compare the log clear it
// first.
class Process : public ::testing::Test {
protected:
    void SetUp() override {
        TestSupport::setHostLog(&host);
        plug.setSampleRate(48000.0f);
        plug.setBlockSize(64);
        plug.resume();
    }
    void TearDown() override { TestSupport::setHostLog(nullptr); }

    // Queues the events and makes one call with a constant input. The output is dropped; what
    // counts is what the plug recorded.
    void run(std::size_t frames, std::initializer_list<Midi> events) {
        EventList list(events);
        plug.processEvents(list.list());
        Stereo in(frames, 0.5), out(frames);
        plug.processDoubleReplacing(in.channels(), out.channels(), static_cast<VstInt32>(frames));
    }

    TestSupport::HostLog host;
    RecordingPlug plug;
};

TEST_F(Process, SplitsSubBlocksAtEventTimes) {
    // Event times count from the start of the call, not of a piece. With 150 frames the pieces are
    // 64, 64 and 22, so an event at 100 splits the second into 36 and 28. The time -5 that follows
    // 20 is held at 20, leaving 44 frames. An event at exactly the end comes after the last
    // sub-block, whereas one beyond the end comes before it.
    struct Case {
        const char* what;
        std::size_t frames;
        std::vector<Midi> events;
        Log expected;
    } const cases[] = {
        {"events at 0, 10 and 10", 64, {{0, 0x90, 1, 9}, {10, 0x90, 2, 9}, {10, 0x90, 3, 9}},
         {"on 1", "block 10", "on 2", "on 3", "block 54"}},
        {"an event beyond the call comes before its last sub-block", 64, {{70, 0x90, 4, 9}}, {"on 4", "block 64"}},
        {"an event at the end", 64, {{64, 0x90, 5, 9}}, {"block 64", "on 5"}},
        {"no events", 64, {}, {"block 64"}},
        {"out of order and negative times never go backwards", 64, {{20, 0x90, 6, 9}, {-5, 0x90, 7, 9}},
         {"block 20", "on 6", "on 7", "block 44"}},
        {"a call of zero frames still delivers", 0, {{0, 0x90, 8, 9}, {3, 0x90, 9, 9}}, {"on 8", "on 9"}},
        {"a call longer than the block size is cut into pieces", 150, {{100, 0x90, 10, 9}},
         {"block 64", "block 36", "on 10", "block 28", "block 22"}},
        {"an event beyond a long call", 150, {{400, 0x90, 11, 9}},
         {"block 64", "block 64", "on 11", "block 22"}},
        {"note off, and note on with velocity 0", 8, {{2, 0x80, 12, 50}, {2, 0x90, 13, 0}},
         {"block 2", "off 12", "off 13", "block 6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plug.log.clear();
        EventList list(c.events);
        plug.processEvents(list.list());
        Stereo in(c.frames, 0.5), out(c.frames);
        plug.processDoubleReplacing(in.channels(), out.channels(), static_cast<VstInt32>(c.frames));
        EXPECT_EQ(plug.log, c.expected);
        // The output starts at zero and the gain is 1, so a frame skipped at a split would show up
        // as a difference.
        EXPECT_EQ(out.l, in.l);
    }
}

TEST_F(Process, EventsAreConsumedByOneCall) {
    run(16, {{0, 0x90, 60, 100}});
    plug.log.clear();
    Stereo in(16), out(16);
    // No processEvents comes before this call, so a note here could only be left over from the
    // previous one.
    plug.processDoubleReplacing(in.channels(), out.channels(), 16);
    EXPECT_EQ(plug.log, Log{"block 16"});
}

TEST_F(Process, LongCallsComeOutWhole) {
    for (auto precision : {0, 1, 2}) {
        SCOPED_TRACE(precision);
        // 197 frames: three full pieces and a remainder of 5.
        const std::size_t n = 64 * 3 + 5;
        StereoF fin(n), fout(n, 0.25f);
        Stereo din(n), dout(n);
        // A rising ramp gives each frame its own value, so a piece read from or written to the
        // wrong offset is noticed. The assignment fills the double and the float buffer together.
        for (std::size_t j = 0; j < n; ++j) fin.l[j] = static_cast<float>(din.l[j] = 0.001 * double(j));
        if (precision == 0) plug.processReplacing(fin.channels(), fout.channels(), static_cast<VstInt32>(n));
        if (precision == 1) plug.process(fin.channels(), fout.channels(), static_cast<VstInt32>(n));
        if (precision == 2) plug.processDoubleReplacing(din.channels(), dout.channels(), static_cast<VstInt32>(n));
        for (std::size_t j = 0; j < n; ++j) {
            if (precision == 0) {
                ASSERT_EQ(fout.l[j], fin.l[j]) << j;
            } else if (precision == 1) {
                // The process call adds to what is already in the output, here 0.25, while the two
                // replacing calls overwrite it.
                ASSERT_EQ(fout.l[j], 0.25f + fin.l[j]) << j;
            } else {
                ASSERT_EQ(dout.l[j], din.l[j]) << j;
            }
        }
    }
}

TEST_F(Process, ComparesParametersOncePerCall) {
    plug.log.clear();
    plug.blocks.clear();
    plug.setParameter(2, 0.6f);
    run(150, {});
    ASSERT_EQ(plug.blocks.size(), 3u);
    // The 150 frames become three pieces. The comparison is made for the call as a whole, and its
    // first piece alone carries the result.
    EXPECT_TRUE(plug.blocks[0].changed);
    EXPECT_FALSE(plug.blocks[1].changed);
    EXPECT_FALSE(plug.blocks[2].changed);
}

TEST_F(Process, SanitisesInput) {
    // Input is limited to plus or minus 1e10, with the limits themselves allowed, and NaN becomes
    // silence. The gain is 1, so the output shows what the engine received.
    struct Case {
        double in;
        double seen;
    } const cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
        {std::numeric_limits<double>::infinity(), 1e10},
        {-std::numeric_limits<double>::infinity(), -1e10},
        {3e12, 1e10},
        {-3e12, -1e10},
        {0.25, 0.25},
        {-1e10, -1e10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        Stereo in(4, c.in), out(4);
        plug.processDoubleReplacing(in.channels(), out.channels(), 4);
        EXPECT_EQ(out.l[0], c.seen);
        EXPECT_EQ(out.r[3], c.seen);
        StereoF fin(4, static_cast<float>(c.in)), fout(4);
        plug.processReplacing(fin.channels(), fout.channels(), 4);
        // 1e10 can be held exactly in a float, so the comparison can be exact on this path too.
        EXPECT_EQ(fout.l[0], static_cast<float>(c.seen));
    }
}

TEST_F(Process, SurvivesNullBuffersFromTheHost) {
    // The fill of 7 proves that the zero checked below was really written.
    Stereo out(16, 7.0);
    plug.processDoubleReplacing(nullptr, out.channels(), 16);
    EXPECT_EQ(out.l[5], 0.0) << "no input reads as silence";
    double* halfIn[] = {out.l.data(), nullptr};
    plug.processDoubleReplacing(halfIn, out.channels(), 16);
    plug.processDoubleReplacing(out.channels(), nullptr, 16);
    double* halfOut[] = {nullptr, out.r.data()};
    plug.processDoubleReplacing(out.channels(), halfOut, 16);
    StereoF f(16);
    plug.processReplacing(nullptr, f.channels(), 16);
    plug.processReplacing(f.channels(), nullptr, 16);
    plug.process(f.channels(), nullptr, 16);
    // Seven calls, seven blocks: the engine runs even when a buffer is missing. RecordingPlug
    // reads and writes both channels without a null check, so the base has to hand it usable
    // pointers each time.
    EXPECT_EQ(plug.blocks.size(), 7u);
}

TEST_F(Process, WorksInPlace) {
    Stereo io(32, 0.125);
    // With a gain of 2, a sample processed twice would come out as 0.5 instead of 0.25, so the
    // shared buffer must be read and written once per frame.
    plug.gain = 2.0;
    plug.processDoubleReplacing(io.channels(), io.channels(), 32);
    EXPECT_EQ(io.l[31], 0.25);
    StereoF fio(32, 0.125f);
    plug.processReplacing(fio.channels(), fio.channels(), 32);
    EXPECT_EQ(fio.r[0], 0.25f);
}

TEST(ProcessSetup, AllocatesOnTheFirstCallWhenTheHostNeverSetABlockSize) {
    RecordingPlug plug;
    plug.resume();
    Stereo in(1024, 0.5), out(1024);
    plug.processDoubleReplacing(in.channels(), out.channels(), 1024);
    EXPECT_EQ(out.r[1023], 0.5);
    // The engine gets all 1024 frames as one block, although no block size was ever announced.
    ASSERT_EQ(plug.blocks.size(), 1u);
    EXPECT_EQ(plug.blocks[0].frames, 1024);
}

TEST(ProcessSetup, SurvivesBlockSizesOfNothing) {
    // Cutting a call into pieces of zero or fewer frames would never reach its end, so such sizes
    // must not be used as they are.
    for (VstInt32 size : {0, -5}) {
        RecordingPlug plug;
        plug.setBlockSize(size);
        plug.resume();
        Stereo in(10, 0.5), out(10);
        plug.processDoubleReplacing(in.channels(), out.channels(), 10);
        EXPECT_EQ(out.l[9], 0.5);
    }
}

TEST_F(Process, HandsTheEngineTempoAndPosition) {
    VstTimeInfo info{};
    info.tempo = 90.0;
    info.ppqPos = 8.0;
    info.flags = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;
    host.timeInfo = &info;
    plug.blocks.clear();
    // The controller at frame 16 splits the call into 16 and 32 frames, which gives a second
    // sub-block with a position of its own.
    run(48, {{16, 0xB0, 1, 0}});
    ASSERT_EQ(plug.blocks.size(), 2u);
    EXPECT_EQ(plug.blocks[0].transport.tempo, 90.0);
    EXPECT_EQ(plug.blocks[0].transport.ppqPosition, 8.0);
    EXPECT_EQ(plug.blocks[0].transport.sampleRate, 48000.0);
    EXPECT_EQ(plug.blocks[0].transport.beatsPerSample, 90.0 / (48000.0 * 60.0));
    // At 90 beats per minute, 16 frames last 16 * 90 / 2880000 = 0.0005 beats. The step is worked
    // out in float and then widened, so the expected value has to take the same route to match
    // exactly.
    EXPECT_EQ(plug.blocks[1].transport.ppqPosition, 8.0 + static_cast<double>(16.0f * 90.0f / (48000.0f * 60.0f)));
    ASSERT_FALSE(host.of(audioMasterGetTime).empty());
    // The request names the fields wanted: transport playing 0x2, position 0x200 and tempo 0x400.
    EXPECT_EQ(host.of(audioMasterGetTime)[0].value, 0x602);

    host.timeInfo = nullptr;
    plug.blocks.clear();
    run(8, {});
    EXPECT_EQ(plug.blocks[0].transport.tempo, 120.0) << "no time information: 120 beats per minute";
}

TEST_F(Process, SongPositionRunsWhileStoppedOnlyForAnEngineThatAsks) {
    host.timeInfo = nullptr;
    // This is what processBlock returns. With true, the position runs on between calls though the
    // host reports no transport: 48 frames at 120 beats per minute are 0.002 beats. With false it
    // stands at 0.
    plug.answer = true;
    plug.blocks.clear();
    run(48, {});
    run(48, {});
    const double step = static_cast<double>(48.0f * 120.0f / (48000.0f * 60.0f));
    EXPECT_EQ(plug.blocks[1].transport.ppqPosition, step);
    plug.answer = false;
    run(48, {});
    run(48, {});
    EXPECT_EQ(plug.blocks[3].transport.ppqPosition, 0.0);
}

TEST(Noise, FollowsItsSequenceFromTheZeroState) {
    RecordingPlug plug;
    // These fractions are exact in binary, so they can be compared without a tolerance. They hold
    // for a new plug, before any other draw.
    const double expected[] = {0.0, 0.5, -0.125, -0.5234375};
    for (double e : expected) EXPECT_EQ(plug.noise(), e);
    // Both start at the opposite end, so the first draw replaces them. About a million draws must
    // then stay within -1 to just under 1 and come close to both ends.
    double lo = 1, hi = -1;
    for (int i = 0; i < 1 << 20; ++i) {
        const double v = plug.noise();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GE(lo, -1.0);
    EXPECT_LT(hi, 1.0);
    EXPECT_LT(lo, -0.99);
    EXPECT_GT(hi, 0.99);
}

}  // namespace
