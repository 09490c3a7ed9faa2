// The base's answers to the host, its parameter table and its programs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/BankFile.h"
#include "tests/core/RecordingPlug.h"

namespace {

// Sends a text opcode through the dispatcher, as a host would. The buffer starts full of 'x' with
// a terminator at its end, so an answer that wrote an empty string can be told from one that wrote
// nothing: the first returns "", the second a run of 255 'x'.
std::string call(RecordingPlug& plug, VstInt32 opcode, VstInt32 index = 0) {
    char text[256];
    std::memset(text, 'x', sizeof text);
    text[255] = 0;
    plug.getAeffect()->dispatcher(plug.getAeffect(), opcode, index, 0, text, 0.0f);
    return text;
}

TEST(Plug, StoresParameterValuesClampedToTheUnitRange) {
    struct Case {
        float in;
        float stored;
    } const cases[] = {
        {0.3f, 0.3f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::infinity(), 1.0f}, {-0.0f, 0.0f}, {1.0f, 1.0f},
    };
    RecordingPlug plug;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // A known value goes in first, so that input which is merely ignored shows up as 0.7. NaN,
        // for example, must store 0 and not leave the old value standing.
        plug.setParameter(2, 0.7f);
        plug.setParameter(2, c.in);
        EXPECT_EQ(plug.getParameter(2), c.stored);
        // Negative zero compares equal to zero, so the check above cannot see it; the sign bit
        // can.
        EXPECT_FALSE(std::signbit(plug.getParameter(2)));
    }
}

TEST(Plug, IgnoresParameterIndicesOutsideTheTable) {
    RecordingPlug plug;
    // With eight parameters, 8 is the first index past the end. Each text opcode has its own
    // answer there: the name becomes "**", the label becomes empty and the display is not written
    // at all.
    for (VstInt32 index : {8, 9, -1, 1000000}) {
        plug.setParameter(index, 0.5f);
        EXPECT_EQ(plug.getParameter(index), 0.0f);
        EXPECT_EQ(call(plug, effGetParamName, index), "**");
        EXPECT_EQ(call(plug, effGetParamLabel, index), "");
        EXPECT_EQ(call(plug, effGetParamDisplay, index).substr(0, 4), "xxxx") << "display text must stay untouched";
    }
    EXPECT_EQ(call(plug, effGetParamName, 1), "output");
    EXPECT_EQ(call(plug, effGetParamLabel, 1), "dB");
}

TEST(Plug, AnswersItsIdentity) {
    RecordingPlug plug;
    AEffect* e = plug.getAeffect();
    EXPECT_EQ(call(plug, effGetEffectName), "Brisolen Caverns");
    EXPECT_EQ(call(plug, effGetVendorString), "Norvekraft");
    EXPECT_EQ(call(plug, effGetProductString), "Norvekraft Brisolen Caverns");
    // This compares the hash function with itself and would pass even if the hash changed. The
    // literal in the next check pins the number, by which hosts recognise a plug-in.
    EXPECT_EQ(e->uniqueID, PlugCore::productUniqueId("Brisolen Caverns"));
    EXPECT_EQ(static_cast<std::uint32_t>(e->uniqueID), 0x492A58D5u);  // djb2 of the name
    // An exact comparison, so a flag too many fails as much as one missing.
    EXPECT_EQ(e->flags, effFlagsCanReplacing | effFlagsProgramChunks | effFlagsCanDoubleReplacing);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    // This count and the parameter count are the default arguments of the RecordingPlug
    // constructor.
    EXPECT_EQ(e->numPrograms, 16);
    EXPECT_EQ(e->numParams, 8);
}

TEST(Plug, CanDoOnlyReceiveVstMidiEvent) {
    RecordingPlug plug;
    // The match must be exact: one letter more, a cut-off end or a different capital is answered
    // with 0, as is the empty string.
    struct Case {
        const char* text;
        VstIntPtr answer;
    } const cases[] = {
        {"receiveVstMidiEvent", 1}, {"receiveVstMidiEvents", 0}, {"receiveVstMidiEv", 0}, {"receiveVstEvents", 0},
        {"bypass", 0},              {"", 0},                     {"ReceiveVstMidiEvent", 0},
    };
    for (const Case& c : cases) {
        char text[64];
        // The dispatcher takes a pointer to writable memory, so the constant text is copied into a
        // buffer first.
        std::strcpy(text, c.text);
        EXPECT_EQ(plug.getAeffect()->dispatcher(plug.getAeffect(), effCanDo, 0, 0, text, 0.0f), c.answer) << c.text;
    }
}

TEST(Plug, DescribesItsPins) {
    RecordingPlug plug;
    // A null label marks a pin that does not exist. For those the return value alone is checked,
    // since nothing is promised about the struct.
    struct Case {
        VstInt32 opcode;
        VstInt32 pin;
        VstIntPtr answer;
        const char* label;
    } const cases[] = {
        {effGetInputProperties, 0, 1, "Main L"},  {effGetInputProperties, 1, 1, "Main R"},
        {effGetOutputProperties, 0, 1, "Main L"}, {effGetOutputProperties, 1, 1, "Main R"},
        {effGetInputProperties, 2, 0, nullptr},   {effGetOutputProperties, 3, 0, nullptr},
        {effGetOutputProperties, -1, 0, nullptr}, {effGetInputProperties, -2, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pin);
        VstPinProperties props;
        // The fill byte makes it visible which fields the plug wrote.
        std::memset(&props, 0x5A, sizeof props);
        EXPECT_EQ(plug.getAeffect()->dispatcher(plug.getAeffect(), c.opcode, c.pin, 0, &props, 0.0f), c.answer);
        if (!c.label) continue;
        EXPECT_STREQ(props.label, c.label);
        EXPECT_EQ(props.flags, kVstPinIsActive | kVstPinIsStereo);
        EXPECT_EQ(props.shortLabel[0], 0x5A) << "the short label is left alone";
    }
}

TEST(Plug, PutsTheLabelBehindTheDisplay) {
    RecordingPlug plug;
    char text[32];
    plug.getDisplayWithLabel(1, 0.5f, text);
    // Parameter 1 carries the label "dB" in RecordingPlug, and its display uses three decimals, so
    // 0.5 gives "0.500", a blank and the label.
    EXPECT_STREQ(text, "0.500 dB");
    plug.getDisplayWithLabel(0, 0.25f, text);  // no label: no blank either
    EXPECT_STREQ(text, "0.250");
}

TEST(Plug, ResumeMarksEveryParameterChanged) {
    RecordingPlug plug;
    plug.setSampleRate(48000.0f);
    plug.setBlockSize(64);
    plug.resume();
    EXPECT_EQ(plug.setups, 1);
    EXPECT_EQ(plug.resets, 1);
    // Stored values lie between 0 and 1, so -1 can equal none of them and the next comparison must
    // find every parameter changed.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(plug.paramTable().params[i].cookedValue, -1.0f);

    std::vector<double> l(64), r(64);
    double* in[] = {l.data(), r.data()};
    double* out[] = {l.data(), r.data()};
    plug.processDoubleReplacing(in, out, 64);
    plug.processDoubleReplacing(in, out, 64);
    // One edited parameter is enough to mark the third block as changed; the second, with no edit
    // before it, is not.
    plug.setParameter(3, 0.9f);
    plug.processDoubleReplacing(in, out, 64);
    plug.resume();  // same rate: no new setup, but a reset and every parameter changed again
    plug.processDoubleReplacing(in, out, 64);
    ASSERT_EQ(plug.blocks.size(), 4u);
    EXPECT_TRUE(plug.blocks[0].changed);
    EXPECT_FALSE(plug.blocks[1].changed);
    EXPECT_TRUE(plug.blocks[2].changed);
    EXPECT_TRUE(plug.blocks[3].changed);
    EXPECT_EQ(plug.setups, 1);
    EXPECT_EQ(plug.resets, 2);
    // Setup follows a change of rate, while the reset count follows each resume.
    plug.setSampleRate(44100.0f);
    plug.resume();
    EXPECT_EQ(plug.setups, 2);
}

TEST(Plug, FirstBlockIsChangedEvenWithoutAResume) {
    RecordingPlug plug;
    // Makes the remembered values equal to the current ones, so a comparison alone would find no
    // change. The first block must be reported as changed all the same, so that an engine can work
    // out its coefficients at least once.
    for (int i = 0; i < 8; ++i) plug.param(i).cookedValue = plug.param(i).get();
    std::vector<double> l(16), r(16);
    double* io[] = {l.data(), r.data()};
    plug.processDoubleReplacing(io, io, 16);
    plug.processDoubleReplacing(io, io, 16);
    ASSERT_EQ(plug.blocks.size(), 2u);
    EXPECT_TRUE(plug.blocks[0].changed);
    EXPECT_FALSE(plug.blocks[1].changed);
}

TEST(Plug, ProgramChangeKeepsGlobalParametersAndStoresTheProgramLeft) {
    RecordingPlug plug;
    TestSupport::HostLog log;
    TestSupport::setHostLog(&log);
    // Parameter 0 now belongs to the plug as a whole, while parameter 1 stays with the programs.
    plug.param(0).flags = PlugCore::kParamGlobal;
    plug.setParameter(0, 0.9f);
    plug.setParameter(1, 0.4f);
    // Leaving program 0 first stores the live values in it, then loads program 3, whose own value
    // for parameter 1 is 0. Going back later finds the 0.4 again.
    plug.setProgram(3);
    EXPECT_EQ(plug.getParameter(0), 0.9f) << "global parameter follows no program";
    EXPECT_EQ(plug.getParameter(1), 0.0f);
    EXPECT_EQ(plug.program(0).values[1], 0.4f) << "edits stay with the program that was left";
    EXPECT_EQ(plug.getProgram(), 3);
    plug.setProgram(0);
    EXPECT_EQ(plug.getParameter(1), 0.4f);
    // Sixteen programs make 15 the last valid number. A number outside the range leaves the
    // current program in place.
    for (VstInt32 p : {-1, 16, 99}) {
        plug.setProgram(p);
        EXPECT_EQ(plug.getProgram(), 0);
    }
    TestSupport::setHostLog(nullptr);
    EXPECT_TRUE(log.of(audioMasterAutomate).empty()) << "program changes do not tell the host";
}

TEST(Plug, NamesProgramsAndCutsLongNames) {
    RecordingPlug plug;
    EXPECT_EQ(call(plug, effGetProgramName), "Init 1");
    char name[] = "A program name of thirty chars";
    ASSERT_EQ(std::strlen(name), 30u);
    plug.getAeffect()->dispatcher(plug.getAeffect(), effSetProgramName, 0, 0, name, 0.0f);
    // The name is cut to 23 characters, which with the terminator fill 24 bytes.
    EXPECT_EQ(call(plug, effGetProgramName), "A program name of thirt");
    EXPECT_EQ(call(plug, effGetProgramNameIndexed, 15), "Init 16");
    char text[64];
    // A bad index returns 0 and leaves the caller's buffer as it was.
    for (VstInt32 index : {-1, 16}) {
        std::strcpy(text, "untouched");
        EXPECT_EQ(plug.getAeffect()->dispatcher(plug.getAeffect(), effGetProgramNameIndexed, index, 0, text, 0.0f), 0);
        EXPECT_STREQ(text, "untouched");
    }
}

// A listener that notes each offer before it answers, so refused offers are counted too. The
// accept switch decides whether the plug may regard the value as delivered.
class BusyNotify : public PlugCore::IParamNotify {
public:
    bool valueChanged(std::int32_t index, float value) override {
        seen.emplace_back(index, value);
        return accept;
    }
    void learnDone(std::int32_t) override {}
    std::vector<std::pair<std::int32_t, float>> seen;
    bool accept = false;
};

TEST(Plug, PollOffersABusyEditorTheValueAgain) {
    RecordingPlug plug;
    BusyNotify notify;
    plug.setParameter(5, 0.75f);
    plug.pollChanges(&notify);
    plug.pollChanges(&notify);
    // Two polls give two offers, both for parameter 5: a refused value stays pending, and
    // untouched parameters are not reported.
    ASSERT_EQ(notify.seen.size(), 2u);
    EXPECT_EQ(notify.seen[1], std::make_pair(5, 0.75f));
    notify.accept = true;
    plug.pollChanges(&notify);
    plug.pollChanges(&notify);
    // The third poll is accepted, which settles the value, so the fourth offers nothing.
    EXPECT_EQ(notify.seen.size(), 3u);
    plug.pollChanges(nullptr);
}

TEST(Plug, AutomatedChangesTellTheHost) {
    RecordingPlug plug;
    TestSupport::HostLog log;
    TestSupport::setHostLog(&log);
    // The value lies out of range on purpose: the host is told 1.25 as given, while the plug
    // stores it clamped to 1.
    plug.setParameterAutomated(4, 1.25f);
    // The log is a local variable, so the plug's host callback must stop using it before the test
    // ends.
    TestSupport::setHostLog(nullptr);
    ASSERT_EQ(log.of(audioMasterAutomate).size(), 1u);
    EXPECT_EQ(log.calls[0].index, 4);
    EXPECT_EQ(log.calls[0].opt, 1.25f) << "the host hears the value it was given";
    EXPECT_EQ(plug.getParameter(4), 1.0f);
}

}  // namespace
