// What the built binary answers a host that loads it, asks about it and reads
// its parameters and programs, before any audio runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/integration/Plugin.h"

namespace {

using integration::kFactory;
using vsthost::StringReply;
using vsthost::TestHost;

// Each test gets a fresh TestHost with the plugin opened at 44100 Hz and 512 samples. The ASSERT
// in SetUp stops the test body from running when opening fails, so the tests use host.effect()
// without a null check.
class HostAnswers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(integration::openPlugin(host, 44100.0f, 512)); }
    TestHost host;
};

// --- entry ---

TEST(Entry, ThreeExportedNamesAreOneFunction) {
    // The entry tests use a bare host rather than the fixture, because they need the binary loaded
    // but not yet instantiated.
    TestHost host;
    ASSERT_TRUE(host.loadLibrary(vsthost::pathFromEnvironment("BRISOLEN_PLUGIN"))) << host.error();
    void* entry = host.entryAddress("VSTPluginMain");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(host.entryAddress("MAIN"), entry);
    EXPECT_EQ(host.entryAddress("main"), entry);
    for (const char* name : {"VSTPluginMain", "MAIN", "main"}) {
        SCOPED_TRACE(name);
        // Equal addresses already mean one function; this also creates an effect through each name
        // in turn, all from the library loaded once above.
        ASSERT_TRUE(host.instantiate(name)) << host.error();
        EXPECT_EQ(static_cast<std::uint32_t>(host.uniqueID()), integration::kUniqueId);
    }
}

TEST(Entry, AsksTheHostVersionFirstAndRefusesAHostAnsweringZero) {
    TestHost host;
    ASSERT_TRUE(host.loadLibrary(vsthost::pathFromEnvironment("BRISOLEN_PLUGIN"))) << host.error();
    // Must be set before instantiate(), since the entry function asks for the version during that
    // call.
    host.setHostVersion(0);
    EXPECT_FALSE(host.instantiate());
    EXPECT_EQ(host.effect(), nullptr);
    // A copy of the record, so it stays valid when the calls are cleared further down.
    const std::vector<vsthost::CallbackRecord> refused = host.calls();
    ASSERT_EQ(refused.size(), 1u) << "nothing may be built for a host that answered 0";
    EXPECT_EQ(refused[0].opcode, audioMasterVersion);
    // The question comes before any effect exists, so the callback gets a null effect pointer. A
    // host callback has to cope with that.
    EXPECT_TRUE(refused[0].nullEffect);
    EXPECT_EQ(refused[0].index, 0);
    EXPECT_EQ(refused[0].value, 0);

    // The same loaded binary serves the next host that answers.
    host.clearCalls();
    host.setHostVersion(2400);
    ASSERT_TRUE(host.instantiate()) << host.error();
    const std::vector<vsthost::CallbackRecord> accepted = host.calls();
    // Guards the [0] below. Only the first call is fixed here; how many more follow an accepted
    // version is left open.
    ASSERT_FALSE(accepted.empty());
    EXPECT_EQ(accepted[0].opcode, audioMasterVersion);
    EXPECT_TRUE(accepted[0].nullEffect);
}

// --- identity and the effect record ---

TEST_F(HostAnswers, IdentityTexts) {
    // The replies are fetched while the table is built, so all three requests have been made
    // before the first check runs.
    struct Case {
        const char* what;
        StringReply reply;
        const char* text;
        std::size_t limit;
    };
    const Case cases[] = {
        {"effect name", host.getEffectName(), "Brisolen Caverns", kVstMaxEffectNameLen},
        {"vendor", host.getVendorString(), "Norvekraft", kVstMaxVendorStrLen},
        {"product", host.getProductString(), "Norvekraft Brisolen Caverns", kVstMaxProductStrLen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.reply.text, c.text);
        EXPECT_EQ(c.reply.result, 1);
        // The limits count characters without the terminator, hence one more byte: the 16
        // characters of the effect name need 17.
        EXPECT_LE(c.reply.bytesTouched, c.limit + 1);
    }
}

TEST_F(HostAnswers, EffectRecord) {
    const AEffect* e = host.effect();
    EXPECT_EQ(e->magic, fourCC('V', 's', 't', 'P'));
    // Editor, replacing, chunks, double replacing.
    EXPECT_EQ(e->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsCanDoubleReplacing);
    // The same flags as the number a host reads: 0x1 + 0x10 + 0x20 + 0x1000 = 0x1031. Comparing
    // with the literal also catches a wrong constant in the header, which the symbolic check would
    // let through.
    EXPECT_EQ(e->flags, 0x1031);
    EXPECT_EQ(e->numPrograms, 16);
    EXPECT_EQ(e->numParams, 8);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->version, 1);
    // The record holds a signed 32-bit id; the cast compares it as the unsigned bit pattern.
    EXPECT_EQ(static_cast<std::uint32_t>(e->uniqueID), integration::kUniqueId);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_NE(e->dispatcher, nullptr);
    EXPECT_NE(e->process, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_NE(e->processDoubleReplacing, nullptr);
    EXPECT_NE(e->setParameter, nullptr);
    EXPECT_NE(e->getParameter, nullptr);
    EXPECT_EQ(e->resvd2, 0);
    EXPECT_EQ(e->user, nullptr);

    // The latency is stored on resume; the reverb has none.
    host.resume();
    EXPECT_EQ(host.initialDelay(), 0);
}

// --- parameters ---

TEST_F(HostAnswers, ParameterNamesAndLabels) {
    struct Case {
        int index;
        const char* name;
        const char* label;
    };
    const Case cases[] = {
        {0, "mode", ""},    {1, "output", "dB"}, {2, "LF cut", "Hz"}, {3, "HF cut", "kHz"},
        {4, "predel.", "ms"}, {5, "RT", "s"},    {6, "HF damp", "s"}, {7, "mod.", "%"},
        // Indices outside the table.
        {8, "**", ""},      {-1, "**", ""},      {1000, "**", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("parameter " + std::to_string(c.index));
        const StringReply name = host.getParameterName(c.index);
        const StringReply label = host.getParameterLabel(c.index);
        EXPECT_EQ(name.text, c.name);
        EXPECT_EQ(label.text, c.label);
        EXPECT_LE(name.bytesTouched, static_cast<std::size_t>(kVstMaxParamStrLen + 1));
        EXPECT_LE(label.bytesTouched, static_cast<std::size_t>(kVstMaxParamStrLen + 1));
        // Answered 1 for every index in the table, the nonexistent 8, -1 and 1000 included, so
        // this answer says nothing about whether a parameter exists.
        EXPECT_EQ(host.canBeAutomated(c.index), 1);
    }
}

TEST_F(HostAnswers, DisplayTexts) {
    struct Case {
        const char* what;
        float value;  // set on every parameter; negative keeps the factory Default
        const char* texts[8];
    };
    // The order matters: the factory row sets nothing and so has to come before the rows that
    // overwrite all eight parameters. The middle row tells the curves apart. LF cut at 0.5 reads
    // 200, the geometric mean of 40 and 1000, and RT reads 2.50 between 0.25 and 25, while
    // predelay and modulation sit at the plain half, 50. Mode has already switched to insert at
    // 0.5.
    const Case cases[] = {
        {"factory Default", -1.0f, {"send", "-12.0", "87", "4.00", "25", "2.50", "2.00", "25"}},
        {"every value 0", 0.0f, {"send", "-inf", "40", "1.00", "0", "0.25", "1.00", "0"}},
        {"every value 0.5", 0.5f, {"insert", "-12.0", "200", "4.00", "50", "2.50", "2.00", "50"}},
        {"every value 1", 1.0f, {"insert", "0.0", "1000", "16.00", "100", "25.00", "4.00", "100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.value >= 0.0f)
            for (int i = 0; i < 8; ++i) host.setParameter(i, c.value);
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE("parameter " + std::to_string(i));
            const StringReply display = host.getParameterDisplay(i);
            EXPECT_EQ(display.text, c.texts[i]);
            EXPECT_LE(display.bytesTouched, static_cast<std::size_t>(kVstMaxParamStrLen + 1));
        }
    }
    // Unlike names, which answer "**" for a bad index, the display request must leave the host's
    // buffer as it was.
    for (int index : {8, -1, 1000}) {
        SCOPED_TRACE("parameter " + std::to_string(index));
        EXPECT_TRUE(host.getParameterDisplay(index).untouched);
    }
}

TEST_F(HostAnswers, ParameterValuesStayWithinZeroToOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        int index;
        float set;
        float read;
    };
    // NaN has to come back as 0. A stored NaN would fail the comparison below, as NaN equals
    // nothing, itself included. The last two rows write 0.7 to indices that do not exist and
    // expect 0 on reading, so the write is dropped and the read stays in range.
    const Case cases[] = {
        {"above 1", 1, 1.5f, 1.0f},      {"below 0", 1, -0.2f, 0.0f},   {"not a number", 2, nan, 0.0f},
        {"plus infinity", 3, inf, 1.0f}, {"minus infinity", 3, -inf, 0.0f}, {"inside", 4, 0.3f, 0.3f},
        {"index past the table", 8, 0.7f, 0.0f}, {"negative index", -1, 0.7f, 0.0f},
    };
    // Drops whatever was recorded during opening, so the count after the loop covers only these
    // setParameter calls.
    host.clearCalls();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.setParameter(c.index, c.set);
        EXPECT_EQ(host.getParameter(c.index), c.read);
    }
    EXPECT_EQ(host.countOf(audioMasterAutomate), 0u) << "the host's own changes are not echoed back";
}

// --- programs ---

TEST_F(HostAnswers, FactoryProgramNames) {
    for (int p = 0; p < integration::kNumPrograms; ++p) {
        SCOPED_TRACE("program " + std::to_string(p));
        const StringReply name = host.getProgramNameIndexed(p);
        EXPECT_EQ(name.result, 1);
        EXPECT_EQ(name.text, kFactory[p].name);
        EXPECT_LE(name.bytesTouched, static_cast<std::size_t>(kVstMaxProgNameLen + 1));
    }
    // With 16 programs the valid indices are 0 to 15, so 16 is the first one past the end.
    for (int p : {16, -1, 1000}) {
        SCOPED_TRACE("program " + std::to_string(p));
        EXPECT_EQ(host.getProgramNameIndexed(p).result, 0);
    }
    // Reading names by index selects nothing.
    EXPECT_EQ(host.getProgram(), 0);
    EXPECT_EQ(host.getProgramName().text, "Default");
}

TEST_F(HostAnswers, ProgramSelectionAndRenaming) {
    host.setProgram(3);
    EXPECT_EQ(host.getProgram(), 3);
    EXPECT_EQ(host.getProgramName().text, "Brighter drums");
    // A selection out of range is ignored rather than clamped: 16 does not become 15, nor -1
    // become 0.
    for (int ignored : {16, -1}) {
        host.setProgram(ignored);
        EXPECT_EQ(host.getProgram(), 3) << "program " << ignored << " does not exist";
    }

    const std::string thirty = "A name of exactly thirty chars";
    // Guards the literal: an edit that shortened it to 23 characters or fewer would leave the
    // truncation below untested.
    ASSERT_EQ(thirty.size(), 30u);
    host.setProgramName(thirty);
    const StringReply renamed = host.getProgramName();
    // Names are cut to 23 characters, which with the terminator make 24 bytes. What remains here
    // is "A name of exactly thirt".
    EXPECT_EQ(renamed.text, thirty.substr(0, 23));
    EXPECT_LE(renamed.bytesTouched, static_cast<std::size_t>(kVstMaxProgNameLen + 1));
    EXPECT_EQ(host.getProgramNameIndexed(3).text, thirty.substr(0, 23));
    // The rename reaches the selected program alone; its neighbour keeps the factory name.
    EXPECT_EQ(host.getProgramNameIndexed(2).text, "Living room");
}

// --- pins and capabilities ---

TEST_F(HostAnswers, Pins) {
    // A null label marks a pin that does not exist. For those rows only the result is checked, and
    // the loop skips the rest.
    struct Case {
        bool output;
        int pin;
        VstIntPtr result;
        const char* label;
    };
    const Case cases[] = {
        {false, 0, 1, "Main L"}, {false, 1, 1, "Main R"}, {false, 2, 0, nullptr}, {false, -1, 0, nullptr},
        {true, 0, 1, "Main L"},  {true, 1, 1, "Main R"},  {true, 2, 0, nullptr},  {true, 3, 0, nullptr},
        {true, -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output ? "output" : "input") + " pin " + std::to_string(c.pin));
        const vsthost::PinReply reply = c.output ? host.getOutputProperties(c.pin) : host.getInputProperties(c.pin);
        EXPECT_EQ(reply.result, c.result);
        if (!c.label) continue;
        // The terminator is looked for inside the array first, because EXPECT_STREQ would
        // otherwise read on past its end.
        const void* end = std::memchr(reply.props.label, 0, sizeof reply.props.label);
        ASSERT_NE(end, nullptr) << "label without terminator";
        EXPECT_STREQ(reply.props.label, c.label);
        EXPECT_EQ(reply.props.flags, kVstPinIsActive | kVstPinIsStereo);
        // The short label is the host's own.
        for (char b : reply.props.shortLabel) EXPECT_EQ(static_cast<unsigned char>(b), StringReply::kMarker);
    }
}

TEST_F(HostAnswers, CanDoOnlyMidiInput) {
    struct Case {
        const char* text;
        VstIntPtr answer;
    };
    // The match is exact: the plural, a trailing space, a shortened text and a lower-case spelling
    // all get 0. Unknown texts get 0 too, which in VST means "don't know", and not -1, a definite
    // no.
    const Case cases[] = {
        {"receiveVstMidiEvent", 1},  {"receiveVstMidiEvents", 0}, {"receiveVstMidiEvent ", 0},
        {"receiveVstMidi", 0},       {"receivevstmidievent", 0},  {"receiveVstEvents", 0},
        {"sendVstMidiEvent", 0},     {"receiveVstTimeInfo", 0},   {"bypass", 0},
        {"hasCockosExtensions", 0},  {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(host.canDo(c.text), c.answer) << '"' << c.text << '"';
}

// --- requests answered with the interface's defaults ---

TEST_F(HostAnswers, DefaultAnswers) {
    char scratch[256] = {};
    // A writable array, because the request takes a non-const pointer. The text is a valid
    // parameter value, so a plugin that did parse it would move parameter 1.
    char number[] = "0.75";
    struct Case {
        const char* what;
        VstInt32 opcode;
        VstInt32 index;
        void* ptr;
        VstIntPtr answer;
    };
    const Case cases[] = {
        {"VST version", effGetVstVersion, 0, nullptr, 2400},
        {"vendor version", effGetVendorVersion, 0, nullptr, 0},
        {"category", effGetPlugCategory, 0, nullptr, 0},
        {"tail size", effGetTailSize, 0, nullptr, 0},
        {"MIDI input channels", effGetNumMidiInputChannels, 0, nullptr, 0},
        {"MIDI output channels", effGetNumMidiOutputChannels, 0, nullptr, 0},
        {"identify", effIdentify, 0, nullptr, 0x4E764566},
        {"keys required (inverted)", effKeysRequired, 0, nullptr, 1},
        {"current MIDI program", effGetCurrentMidiProgram, 0, scratch, -1},
        {"program categories", effGetNumProgramCategories, 0, nullptr, 1},
        {"text to parameter", effString2Parameter, 1, number, 0},
        {"text to parameter supported?", effString2Parameter, 1, nullptr, 0},
        {"parameter properties", effGetParameterProperties, 1, scratch, 0},
    };
    // Read before the requests and compared after them. The factory output shows -12.0, the text
    // for 0.5, so a converted 0.75 would be noticed.
    const float output = host.getParameter(1);
    for (const Case& c : cases) EXPECT_EQ(host.dispatch(c.opcode, c.index, 0, c.ptr), c.answer) << c.what;
    EXPECT_EQ(host.getParameter(1), output) << "no text was converted into a value";
}

TEST_F(HostAnswers, NoSpeakerArrangements) {
    // Both pointers start out non-null, so finding null afterwards proves that the plugin wrote
    // them. Had they started as null, a plugin that did nothing would pass as well.
    int someRecord = 0;
    void* input = &someRecord;
    void* output = &someRecord;
    // The address of the input pointer travels in the value argument and that of the output
    // pointer in ptr; the plugin writes through both.
    EXPECT_EQ(host.dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&input), &output), 0);
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(output, nullptr);
}

TEST_F(HostAnswers, VendorSpecificOnlyKnowsTheWheel) {
    struct Case {
        VstInt32 index;
        VstIntPtr value;
    };
    // 'stCA' / 'Whee' is the wheel request; each half alone or anything else is not.
    const Case cases[] = {{0, 0}, {0x73744341, 0}, {0x73744341, 0x57686566}, {1, 0x57686565}, {0x50726553, 0x41654373}};
    for (const Case& c : cases)
        EXPECT_EQ(host.vendorSpecific(c.index, c.value, nullptr, 1.0f), 0) << std::hex << c.index << " " << c.value;
}

TEST_F(HostAnswers, BlockSizeAndSampleRateTogether) {
    // One request carries both settings, the block size in the value and the rate in the float
    // argument. They differ from the 512 and 44100 the fixture opened with.
    EXPECT_EQ(host.dispatch(effSetBlockSizeAndSampleRate, 0, 256, nullptr, 48000.0f), 1);
    host.resume();
    vsthost::ProcessCheck check;
    // Two channels of 256 samples, exactly the block size just set, processed after the resume.
    const vsthost::Channels out =
        host.process(vsthost::Precision::Single, vsthost::Channels(2, std::vector<double>(256, 0.1)), false, nullptr,
                     &check);
    EXPECT_TRUE(integration::cleanBuffers(check));
    ASSERT_EQ(out.size(), 2u);
}

}  // namespace
