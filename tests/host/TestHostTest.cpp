// The test host against the fixture plug-in (BRISOLEN_PLUGIN names it).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "tools/host/TestHost.h"
#include "tests/host/fixture/FixturePlugin.h"

namespace {

using vsthost::Channels;
using vsthost::MidiEvent;
using vsthost::Precision;
using vsthost::TestHost;

// An empty result is what SetUp takes to mean that the variable is unset.
std::string fixturePath() { return vsthost::pathFromEnvironment("BRISOLEN_PLUGIN"); }

// Gives a test a loaded, opened and resumed plug-in at 44.1 kHz with blocks of 64. The
// quarter-note positions expected in the render test depend on that rate, so changing it here
// changes those numbers.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use the
        // host without checking that it loaded.
        ASSERT_FALSE(fixturePath().empty()) << "BRISOLEN_PLUGIN is not set";
        ASSERT_TRUE(host.load(fixturePath())) << host.error();
        host.open();
        host.setSampleRate(44100.0f);
        host.setBlockSize(64);
        host.resume();
    }
    TestHost host;
};

const char* precisionName(Precision p) {
    return p == Precision::Single ? "single" : p == Precision::Double ? "double" : "accumulating";
}

// The four cases break loading at successive stages: opening the file, reading it as a library,
// finding the entry, and getting an effect from it. The message must contain the path or name that
// was at fault and stay on one line.
TEST(HostLoading, FailuresExplainThemselves) {
    const auto garbage = std::filesystem::temp_directory_path() / "brisolen-not-a-plugin.bin";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the host tries to open the file.
    std::ofstream(garbage, std::ios::binary) << "this is no shared library";
    struct Case {
        const char* what;
        std::string path;
        const char* entry;
        VstIntPtr hostVersion;
        std::string mustMention;
    };
    const Case cases[] = {
        {"missing file", "/no/such/dir/plugin.bin", "VSTPluginMain", 2400, "/no/such/dir/plugin.bin"},
        {"not a library", garbage.string(), "VSTPluginMain", 2400, garbage.string()},
        {"missing entry", fixturePath(), "NoSuchEntry", 2400, "NoSuchEntry"},
        {"host version 0", fixturePath(), "VSTPluginMain", 0, "returned no effect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        // Must come before instantiate, because the plug-in asks for the version while its entry
        // runs; an answer of 0 makes that entry return no effect.
        host.setHostVersion(c.hostVersion);
        // The short circuit keeps instantiate from running after a failed load, so error() still
        // describes the first step that went wrong.
        const bool ok = host.loadLibrary(c.path) && host.instantiate(c.entry);
        EXPECT_FALSE(ok);
        EXPECT_EQ(host.effect(), nullptr);
        EXPECT_NE(host.error().find(c.mustMention), std::string::npos) << host.error();
        EXPECT_EQ(host.error().find('\n'), std::string::npos) << "one line: " << host.error();
    }
    std::filesystem::remove(garbage);
}

TEST(HostLoading, VersionIsAskedBeforeTheEffectExists) {
    TestHost host;
    ASSERT_TRUE(host.load(fixturePath())) << host.error();
    const auto asked = host.callsOf(audioMasterVersion);
    ASSERT_EQ(asked.size(), 1u);
    // The question comes from inside the entry function, before it has returned an effect, so the
    // callback has none to pass along.
    EXPECT_TRUE(asked[0].nullEffect);
}

TEST(HostLoading, ThreeEntryNamesAreOneFunction) {
    TestHost host;
    ASSERT_TRUE(host.loadLibrary(fixturePath())) << host.error();
    void* entry = host.entryAddress("VSTPluginMain");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(host.entryAddress("main"), entry);
    EXPECT_EQ(host.entryAddress("MAIN"), entry);
    EXPECT_EQ(host.entryAddress("fixtureCreate"), nullptr) << "internal names stay hidden";
    // The library is loaded once, above, and close() drops just the effect. That is why the next
    // name can be instantiated on the same host without loading again.
    for (const char* name : {"VSTPluginMain", "main", "MAIN"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(host.instantiate(name)) << host.error();
        EXPECT_EQ(host.magic(), kEffectMagic);
        EXPECT_EQ(host.uniqueID(), fourCC('B', 'h', 'f', 'x'));
        host.close();
        EXPECT_EQ(host.effect(), nullptr);
    }
}

// Both hosts load the same library, so a callback routed through shared state would land in the
// wrong one. The differing indices 0 and 1 show which host received which call.
TEST(HostLoading, EachInstanceGetsItsOwnCallbacks) {
    TestHost a, b;
    ASSERT_TRUE(a.load(fixturePath()));
    ASSERT_TRUE(b.load(fixturePath()));
    a.clearCalls();
    b.clearCalls();
    a.vendorSpecific(fixtureAutomate, 0, nullptr, 0.25f);
    b.vendorSpecific(fixtureAutomate, 1, nullptr, 0.75f);
    ASSERT_EQ(a.automation().size(), 1u);
    ASSERT_EQ(b.automation().size(), 1u);
    EXPECT_EQ(a.automation()[0].index, 0);
    EXPECT_EQ(b.automation()[0].index, 1);
}

TEST_F(HostTest, RecordsAutomationBetweenBeginAndEndEdit) {
    // Loading already records calls, the version question among them, so the log is emptied before
    // the exact count of three is checked.
    host.clearCalls();
    ASSERT_EQ(host.vendorSpecific(fixtureAutomate, 1, nullptr, 0.75f), 1);
    const auto calls = host.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].opcode, audioMasterBeginEdit);
    EXPECT_EQ(calls[1].opcode, audioMasterAutomate);
    EXPECT_EQ(calls[2].opcode, audioMasterEndEdit);
    ASSERT_EQ(host.automation().size(), 1u);
    EXPECT_EQ(host.automation()[0].index, 1);
    // 0.75 is exactly representable as a float, so plain equality holds through the callback and
    // the parameter.
    EXPECT_EQ(host.automation()[0].value, 0.75f);
    EXPECT_EQ(host.beginEdits(), std::vector<VstInt32>{1});
    EXPECT_EQ(host.endEdits(), std::vector<VstInt32>{1});
    EXPECT_FALSE(calls[1].inProcess);
    EXPECT_EQ(host.getParameter(1), 0.75f);
    host.clearCalls();
    EXPECT_TRUE(host.calls().empty());
}

// The plug-in is told to call the host with a given opcode and pointer and hands back the answer,
// so the host's replies are tested from the plug-in's side. The rate and block size differ from
// SetUp's, which shows that the current values are reported.
TEST_F(HostTest, AnswersThePluginsQuestions) {
    host.setSampleRate(48000.0f);
    host.setBlockSize(256);
    char text[] = "sendVstTimeInfo";
    char unknown[] = "teleport";
    char vendor[kVstMaxVendorStrLen + 1] = {};
    struct Case {
        VstIntPtr opcode;
        void* ptr;
        VstIntPtr expected;
    };
    const Case cases[] = {
        {audioMasterVersion, nullptr, 2400},     {audioMasterGetSampleRate, nullptr, 48000},
        {audioMasterGetBlockSize, nullptr, 256}, {audioMasterCanDo, text, 1},
        {audioMasterCanDo, unknown, 0},          {audioMasterGetCurrentProcessLevel, nullptr, 1},
        {audioMasterGetTime, nullptr, 0},        {audioMasterGetVendorString, vendor, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        EXPECT_EQ(host.vendorSpecific(fixtureCallHost, c.opcode, c.ptr), c.expected);
    }
    EXPECT_STREQ(vendor, "Brisolen");
    // The cases run in order, so the last canDo call recorded is the one with the unknown word.
    EXPECT_EQ(host.callsOf(audioMasterCanDo).back().text, "teleport");
}

TEST_F(HostTest, StringBuffersShowWhatThePluginWrote) {
    const auto label0 = host.getParameterLabel(0);
    EXPECT_FALSE(label0.untouched);
    EXPECT_EQ(label0.text, "x");
    // Two bytes are the letter and its terminating zero.
    EXPECT_EQ(label0.bytesTouched, 2u);
    const auto label1 = host.getParameterLabel(1);
    // The text alone cannot tell an empty string from no answer, as both read as ""; untouched
    // makes the difference visible.
    EXPECT_TRUE(label1.untouched);
    EXPECT_EQ(label1.text, "");
    EXPECT_EQ(host.getParameterDisplay(0).text, "1.000");
    const auto missing = host.getProgramNameIndexed(5);
    EXPECT_EQ(missing.result, 0);
    EXPECT_TRUE(missing.untouched);
}

TEST_F(HostTest, ProgramNamesAndChunksRoundTrip) {
    EXPECT_EQ(host.getProgramNameIndexed(1).text, "Quiet");
    host.setProgramName("Renamed");
    EXPECT_EQ(host.getProgramName().text, "Renamed");
    // Program 0 is the current one, so renaming it also shows up when it is asked for by index.
    EXPECT_EQ(host.getProgramNameIndexed(0).text, "Renamed");

    host.setParameter(0, 0.3f);
    host.setParameter(1, 0.9f);
    const auto preset = host.getChunk(true);
    // A preset holds the two parameters of one program, 8 bytes with 4-byte floats; the whole bank
    // holds two programs, 16 bytes.
    EXPECT_EQ(preset.size(), 2 * sizeof(float));
    EXPECT_EQ(host.getChunk(false).size(), 4 * sizeof(float));
    // Both parameters are moved away from the saved values, so the checks below cannot pass unless
    // setChunk really restores them.
    host.setParameter(0, 1.0f);
    host.setParameter(1, 0.0f);
    EXPECT_EQ(host.setChunk(preset, true), 1);
    EXPECT_EQ(host.getParameter(0), 0.3f);
    EXPECT_EQ(host.getParameter(1), 0.9f);
}

TEST_F(HostTest, PinRecordsAreReturnedWhole) {
    const auto in = host.getInputProperties(1);
    EXPECT_EQ(in.result, 1);
    EXPECT_STREQ(in.props.label, "Fixture In 2");
    EXPECT_EQ(in.props.flags, kVstPinIsActive);
    // The host fills the record with a marker beforehand. Finding it in shortLabel shows that the
    // plug-in left that field alone and that the host did not tidy it up.
    EXPECT_EQ(static_cast<unsigned char>(in.props.shortLabel[0]), vsthost::StringReply::kMarker);
    // Pins count from 0 and there are two, so index 2 is the first one refused and its record
    // stays as the host prepared it.
    const auto none = host.getOutputProperties(2);
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(static_cast<unsigned char>(none.props.label[0]), vsthost::StringReply::kMarker);
}

// Gain 0.5 (parameter 0.25) on every path; the double path must not pass through float.
TEST_F(HostTest, ProcessPathsApplyTheGain) {
    host.setParameter(0, 0.25f);
    // Floats near 0.1 lie about 7e-9 apart, so adding 1e-12 is lost in a float but kept in a
    // double.
    const double fine = 0.1 + 1e-12;  // differs from its float rounding
    const Channels input{{fine, -0.5, 1.0, 0.0}, {0.25, fine, -1.0, 0.75}};
    const Channels base{{1, 2, 3, 4}, {-1, -2, -3, -4}};
    struct Case {
        Precision precision;
        bool inPlace;
    };
    // Accumulating has no in-place case: its output buffers start out holding base, so they cannot
    // hold the input as well.
    for (const Case c : {Case{Precision::Single, false}, Case{Precision::Single, true}, Case{Precision::Double, false},
                         Case{Precision::Double, true}, Case{Precision::Accumulating, false}}) {
        SCOPED_TRACE(std::string(precisionName(c.precision)) + (c.inPlace ? " in place" : " separate"));
        vsthost::ProcessCheck check;
        const bool accumulate = c.precision == Precision::Accumulating;
        const Channels out = host.process(c.precision, input, c.inPlace, accumulate ? &base : nullptr, &check);
        EXPECT_FALSE(check.overrun || check.inputModified || check.unwritten);
        ASSERT_EQ(out.size(), 2u);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4; ++i) {
                // The float paths round twice, once when the input is handed over and once for the
                // result, and the expected value follows the same steps to allow exact comparison.
                const double x = c.precision == Precision::Double ? input[ch][i]
                                                                  : static_cast<double>(static_cast<float>(input[ch][i]));
                // For channel 0, frame 1, accumulating gives 2 + 0.5 * -0.5 = 1.75, while the
                // replacing paths give -0.25.
                const double expected = (accumulate ? base[ch][i] : 0.0) + 0.5 * x;
                EXPECT_EQ(out[ch][i], static_cast<double>(c.precision == Precision::Double
                                                              ? expected
                                                              : static_cast<double>(static_cast<float>(expected))))
                    << "channel " << ch << " frame " << i;
            }
    }
}

TEST_F(HostTest, EventsArriveAtTheirFramesForOneBlockOnly) {
    // Frames 0 and 63 are the two ends of a 64-frame block, and 0x91 is a note-on for the second
    // channel, which counts like the first.
    const std::vector<MidiEvent> events{{0, 0x90, 60, 127}, {17, 0x91, 62, 127}, {40, 0x80, 64, 127},
                                        {41, 0x90, 65, 0},  {63, 0x90, 67, 127}};
    const Channels silence(2, std::vector<double>(64, 0.0));
    for (Precision p : {Precision::Single, Precision::Double, Precision::Accumulating}) {
        SCOPED_TRACE(precisionName(p));
        // Queued again for each precision, because the process call that follows uses the events
        // up; the second block below proves that none are left.
        host.queueEvents(events);
        const Channels first = host.process(p, silence);
        for (int i = 0; i < 64; ++i) {
            const bool spike = i == 0 || i == 17 || i == 63;  // note-offs and velocity 0 do not count
            EXPECT_EQ(first[0][i], spike ? 1.0 : 0.0) << "frame " << i;
            EXPECT_EQ(first[1][i], first[0][i]);
        }
        const Channels second = host.process(p, silence);
        for (int i = 0; i < 64; ++i) EXPECT_EQ(second[0][i], 0.0) << "frame " << i;
    }
}

TEST_F(HostTest, FlagsMisusedBuffers) {
    struct Case {
        FixtureMisbehaviour how;
        Precision precision;
        bool overrun, inputModified, unwritten;
    };
    // The overrun is tried on all three paths. The well-behaved case comes last to show that no
    // flag sticks from the misuse before it.
    const Case cases[] = {
        {fixtureOverrun, Precision::Single, true, false, false},
        {fixtureOverrun, Precision::Double, true, false, false},
        {fixtureOverrun, Precision::Accumulating, true, false, false},
        {fixtureWriteInput, Precision::Double, false, true, false},
        {fixtureWriteHalf, Precision::Single, false, false, true},
        {fixtureWriteHalf, Precision::Double, false, false, true},
        {fixtureBehaveWell, Precision::Single, false, false, false},
    };
    const Channels input(2, std::vector<double>(32, 0.5));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.how) + " " + precisionName(c.precision));
        host.vendorSpecific(fixtureMisbehave, c.how);
        vsthost::ProcessCheck check;
        host.process(c.precision, input, false, nullptr, &check);
        EXPECT_EQ(check.overrun, c.overrun);
        EXPECT_EQ(check.inputModified, c.inputModified);
        EXPECT_EQ(check.unwritten, c.unwritten);
    }
}

TEST_F(HostTest, TimeInfoIsGivenDuringProcess) {
    const Channels input(2, std::vector<double>(16, 0.0));
    host.process(Precision::Single, input);
    // The fixture reports in thousandths, since the return value is an integer: -1000 stands for
    // -1, its sign that no value was received.
    EXPECT_EQ(host.vendorSpecific(fixtureLastTempo), -1000) << "no time info configured";

    VstTimeInfo time{};
    time.sampleRate = 44100.0;
    time.tempo = 132.5;
    // The tempo is flagged valid but the position is not, so the plug-in gets 132500 for 132.5 bpm
    // and still -1000 for the position.
    time.flags = kVstTempoValid | kVstTransportPlaying;
    host.setTimeInfo(time);
    // Drops the request made by the first block, so that exactly one remains to be counted below.
    host.clearCalls();
    host.process(Precision::Double, input);
    EXPECT_EQ(host.vendorSpecific(fixtureLastTempo), 132500);
    EXPECT_EQ(host.vendorSpecific(fixtureLastPpq), -1000) << "ppqPos not flagged valid";
    const auto asked = host.callsOf(audioMasterGetTime);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].inProcess);
    EXPECT_EQ(asked[0].value, kVstTempoValid | kVstPpqPosValid);
}

TEST_F(HostTest, RenderRunsBlocksAndMovesTheTransport) {
    VstTimeInfo time{};
    time.tempo = 120.0;
    time.flags = kVstTempoValid | kVstPpqPosValid;
    host.setTimeInfo(time);

    const std::vector<float> left(1000, 0.5f), right(1000, -0.25f);
    struct Block {
        int block, start, frames;
    };
    std::vector<Block> seen;
    std::vector<long long> ppqAtBlock;
    vsthost::RenderOptions options;
    options.blockSize = 441;
    options.precision = Precision::Single;
    options.beforeBlock = [&](TestHost& h, int block, int start, int frames) {
        // The callback runs before its block, so the plug-in still reports the position of the
        // block before. Block 0 has none to read, and the last block's position is read after
        // render returns.
        if (block > 0) ppqAtBlock.push_back(h.vendorSpecific(fixtureLastPpq));
        seen.push_back({block, start, frames});
        // The gain is twice the parameter, so 0.5 passes the input unchanged and 0 silences it.
        h.setParameter(0, block == 1 ? 0.0f : 0.5f);  // mute the middle block
    };
    const vsthost::Stereo out = host.render(left, right, options);
    EXPECT_FALSE(host.lastRenderCheck().overrun || host.lastRenderCheck().unwritten);
    ASSERT_EQ(seen.size(), 3u);
    // 1000 frames split into 441 + 441 + 118; the last block is short rather than padded.
    const Block expected[] = {{0, 0, 441}, {1, 441, 441}, {2, 882, 118}};
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(seen[b].start, expected[b].start);
        EXPECT_EQ(seen[b].frames, expected[b].frames);
    }
    // 441 frames at 44.1 kHz and 120 bpm are 0.02 quarter notes.
    EXPECT_EQ(ppqAtBlock, (std::vector<long long>{0, 20}));
    EXPECT_EQ(host.vendorSpecific(fixtureLastPpq), 40);
    ASSERT_EQ(out.left.size(), 1000u);
    // These are the first and last frames of the three blocks, where a parameter change applied a
    // frame early or late would show.
    for (int i : {0, 440, 441, 881, 882, 999}) {
        const bool muted = i >= 441 && i < 882;
        EXPECT_EQ(out.left[i], muted ? 0.0 : 0.5) << "frame " << i;
        EXPECT_EQ(out.right[i], muted ? 0.0 : -0.25) << "frame " << i;
    }
}

// The fixture's host is destroyed after this with its effect already closed, so the test also
// covers tearing down a closed host.
TEST_F(HostTest, CloseLeavesNoEffect) {
    host.suspend();
    host.close();
    EXPECT_EQ(host.effect(), nullptr);
}

}  // namespace
