// MIDI controllers, pitch bend and MIDI learn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/EventList.h"
#include "tests/core/RecordingPlug.h"
#include "vst/AEffEditor.h"

namespace {

// Plays both roles the core needs for MIDI learn: the plug's editor and its listener. Answering
// true from valueChanged marks a value as taken, and learnDone keeps the reported indices in
// order, so a test can see which parameter was bound and how often.
class LearnEditor : public AEffEditor, public PlugCore::IParamNotify {
public:
    explicit LearnEditor(AudioEffect* effect) : AEffEditor(effect) {}
    bool valueChanged(std::int32_t, float) override { return true; }
    void learnDone(std::int32_t index) override { done.push_back(index); }
    std::vector<std::int32_t> done;
};

class Midi : public ::testing::Test {
protected:
    void SetUp() override {
        TestSupport::setHostLog(&host);
        plug.setSampleRate(44100.0f);
        plug.setBlockSize(32);
        plug.resume();
        editor = new LearnEditor(&plug);
        plug.setEditor(editor);
    }
    // The log is handed over as a bare pointer to the fixture's own member, so it is withdrawn
    // here, before that member is destroyed.
    void TearDown() override { TestSupport::setHostLog(nullptr); }

    // Queues the events and then runs one silent, in-place call of 32 frames, because queued
    // events take effect during processing. The list stays in scope until that call has returned.
    // Each send therefore moves the plug on by one whole call.
    void send(std::initializer_list<::Midi> events) {
        EventList list(events);
        plug.processEvents(list.list());
        std::vector<double> l(32), r(32);
        double* io[] = {l.data(), r.data()};
        plug.processDoubleReplacing(io, io, 32);
    }
    void cc(std::uint8_t number, std::uint8_t value, std::uint8_t channel = 0) {
        // The channel counts from zero and fills the low four bits of the status byte: channel 4
        // gives 0xB4.
        send({{0, static_cast<std::uint8_t>(0xB0 | channel), number, value}});
    }

    TestSupport::HostLog host;
    RecordingPlug plug;
    LearnEditor* editor = nullptr;  // owned by plug
};

TEST_F(Midi, LearnsAControllerOnAnyChannel) {
    plug.beginLearn(3);
    EXPECT_TRUE(plug.isLearning(3));
    cc(7, 127, 4);  // channel 5
    // The key leaves the channel out: status 0xB4 is stored as 0xB0 in the high byte, with
    // controller 7 in the low byte. As a signed 16-bit number 0xB007 is 45063 - 65536 = -20473.
    EXPECT_EQ(plug.getMidiKey(3), static_cast<std::int16_t>(0xB007));
    EXPECT_EQ(plug.getMidiKey(3), -20473);
    EXPECT_EQ(editor->done, std::vector<std::int32_t>{3});
    EXPECT_EQ(plug.getParameter(3), 1.0f) << "the learned controller also sets its parameter at once";
    EXPECT_FALSE(plug.isLearning(3));
    // Learned on channel 4, yet heard on channels 0 and 15 as well, since the key holds no
    // channel.
    cc(7, 0, 0);
    EXPECT_EQ(plug.getParameter(3), 0.0f);
    cc(7, 64, 15);
    EXPECT_FLOAT_EQ(plug.getParameter(3), 0.503937f);
    // The exact comparison pins the arithmetic: the data byte is multiplied by this float
    // constant, close to 1/127. Another way of scaling could differ in the last bit.
    EXPECT_EQ(plug.getParameter(3), 64.0f * 0.007874016f);
    EXPECT_TRUE(host.of(audioMasterAutomate).empty()) << "a bound controller does not automate the host";

    plug.beginLearn(4);
    // Binding controller 7 to parameter 4 takes it away from parameter 3, whose key falls back to
    // -1, the value for no binding.
    cc(7, 10);
    EXPECT_EQ(plug.getMidiKey(4), -20473);
    EXPECT_EQ(plug.getMidiKey(3), -1) << "a key is held by one parameter only";
}

TEST_F(Midi, OnlyLearnableControllersBind) {
    // The learnable numbers are not one plain range: 31 binds while 32 and 63 do not, 38 binds
    // although it lies between those two, and 95 binds while 96 does not.
    struct Case {
        std::uint8_t cc;
        bool learnable;
    } const cases[] = {
        {0, false},  {6, false},  {32, false}, {63, false}, {99, false}, {96, false}, {120, false},
        {121, false}, {122, false}, {123, false}, {127, false}, {38, true},  {100, true}, {101, true},
        {1, true},   {64, true},  {95, true},  {31, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.cc));
        // Undoes the case before, which leaves parameter 2 either bound or still armed. A leftover
        // key would make the next check of getMidiKey meaningless.
        plug.unlearn(2);
        plug.beginLearn(2);
        cc(c.cc, 5);
        EXPECT_EQ(plug.getMidiKey(2) != -1, c.learnable);
        EXPECT_EQ(plug.isLearning(2), !c.learnable) << "an unlearnable controller leaves learning armed";
    }
}

TEST_F(Midi, DataEntrySetsTheBendRangeOnlyForRegisteredParameterZero) {
    // Controllers 101 and 100 select the registered parameter, high part first, and controller 6
    // then carries its data. The value lands in the upper seven bits, so 12 semitones read as 12
    // << 7 = 1536.
    cc(101, 0);
    cc(100, 0);
    cc(6, 12);
    EXPECT_EQ(plug.pitchBendRange(), 12 << 7);
    cc(100, 1);
    cc(6, 3);
    EXPECT_EQ(plug.pitchBendRange(), 12 << 7);
    // The low part is zero again but the high part is now 1. Both must be zero before data entry
    // may touch the range, so 1536 stays.
    cc(100, 0);
    cc(101, 1);
    cc(6, 3);
    EXPECT_EQ(plug.pitchBendRange(), 12 << 7);
}

TEST_F(Midi, PitchBendFollowsTheRange) {
    // The two data bytes form a 14-bit number, msb * 128 + lsb, from 0 to 16383, spread over -2 to
    // +2 semitones, the range in force when none has been set. 0x40 and 0 give 8192, just above
    // the middle, hence 2 / 16383 of a semitone instead of zero.
    struct Case {
        std::uint8_t lsb, msb;
        double semitones;
    } const cases[] = {
        {0x7F, 0x7F, 2.0},
        {0, 0, -2.0},
        {0, 0x40, (8192.0 * (1.0 / 16383.0) * 2.0 - 1.0) * 2.0},
    };
    for (const Case& c : cases) {
        send({{0, 0xE3, c.lsb, c.msb}});
        EXPECT_NEAR(plug.pitchBendSemitones(), c.semitones, 1e-12);
    }
    // Depends on the centre case being last in the table, as the bend keeps its value after the
    // loop.
    EXPECT_GT(plug.pitchBendSemitones(), 0.0) << "the centre bends a hair upwards";
    EXPECT_NEAR(plug.pitchBendSemitones(), 0.000061 * 2, 1e-6);
}

TEST_F(Midi, ControllersThatActOnTheEffect) {
    plug.log.clear();
    plug.notes.clear();
    cc(123, 0);
    // Controller 123 becomes a note off for each of the 128 notes in rising order, although none
    // was started here.
    ASSERT_EQ(plug.notes.size(), 128u);
    for (int n = 0; n < 128; ++n) {
        EXPECT_FALSE(plug.notes[n].on);
        EXPECT_EQ(plug.notes[n].note, n);
        EXPECT_EQ(plug.notes[n].velocity, 100);
    }
    plug.log.clear();
    // The clear happens at the event's own time: 10 frames before it and 22 after it make up the
    // 32.
    send({{10, 0xB0, 120, 0}});
    EXPECT_EQ(plug.log, (std::vector<std::string>{"block 10", "reset", "block 22"}));
}

// A panic sends All Sound Off on every channel at once. The engine's state
// is cleared at most once per process call however many arrive; one that
// comes after the clear of a call is served before the next call's frames.
TEST_F(Midi, AllSoundOffClearsAtMostOncePerCall) {
    struct Case {
        const char* what;
        std::vector<::Midi> events;
        std::vector<std::string> log;  // of the call and the next, empty one
    };
    std::vector<::Midi> panic;
    for (std::uint8_t ch = 0; ch < 16; ++ch) panic.push_back({10, static_cast<std::uint8_t>(0xB0 | ch), 120, 0});
    // In the second case the clear at frame 4 uses up this call's allowance. The messages at 12
    // and 20 still split the block (4 + 8 + 8 + 12 = 32), but together they cause one reset ahead
    // of the next call. In the panic case the other fifteen messages at frame 10 add no reset to
    // either call.
    const Case cases[] = {
        {"a panic on every channel", panic, {"block 10", "reset", "block 22", "block 32"}},
        {"three at different times",
         {{4, 0xB0, 120, 0}, {12, 0xB1, 120, 0}, {20, 0xB2, 120, 0}},
         {"block 4", "reset", "block 8", "block 8", "block 12", "reset", "block 32"}},
        {"one at the end of the call", {{32, 0xB0, 120, 0}}, {"block 32", "reset", "block 32"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plug.log.clear();
        EventList list(c.events);
        plug.processEvents(list.list());
        std::vector<double> l(32), r(32);
        double* io[] = {l.data(), r.data()};
        plug.processDoubleReplacing(io, io, 32);
        // A second call without events brings out a clear that was put off, and leaves nothing
        // pending for the next case.
        plug.processDoubleReplacing(io, io, 32);
        EXPECT_EQ(plug.log, c.log);
    }
}

TEST_F(Midi, UnboundControllersReachTheEngine) {
    cc(74, 127, 9);
    ASSERT_EQ(plug.controls.size(), 1u);
    // Controller 74 is 0x4A. The engine gets the same key form as a binding, without channel 9,
    // and the value already scaled to the unit range.
    EXPECT_EQ(plug.controls[0].first, 0xB04A);
    EXPECT_EQ(plug.controls[0].second, 1.0f);
}

TEST_F(Midi, ABoundControllerIsSeenByTheNextSubBlock) {
    plug.bindMidiKey(5, static_cast<std::int16_t>(0xB001));
    plug.blocks.clear();
    send({{8, 0xB0, 1, 127}});
    ASSERT_EQ(plug.blocks.size(), 2u);
    // The first sub-block is no evidence here, since the first one after a resume is marked
    // changed anyway. The second begins at frame 8, right behind the controller.
    EXPECT_TRUE(plug.blocks[1].changed);
    EXPECT_EQ(plug.paramTable().params[5].cookedValue, 1.0f);
}

TEST_F(Midi, ALearnRequestMadeWhileBindingSurvives) {
    // The editor arms another parameter from inside learnDone, as a click could during the block.
    struct Rearm : LearnEditor {
        using LearnEditor::LearnEditor;
        void learnDone(std::int32_t index) override {
            LearnEditor::learnDone(index);
            // Runs while the core is still finishing the binding of parameter 1. Were learning
            // disarmed after this callback instead of before it, the request for parameter 6 would
            // be wiped out.
            static_cast<RecordingPlug*>(getEffect())->beginLearn(6);
        }
    };
    // The plug must let go of the editor before it is deleted, or it would keep a dangling
    // pointer. The replacement then belongs to the plug like the first one.
    plug.setEditor(nullptr);
    delete editor;
    editor = new Rearm(&plug);
    plug.setEditor(editor);
    plug.beginLearn(1);
    cc(20, 1);
    EXPECT_EQ(plug.getMidiKey(1), static_cast<std::int16_t>(0xB014));
    EXPECT_TRUE(plug.isLearning(6));
}

TEST_F(Midi, UnlearnAndCancel) {
    plug.bindMidiKey(2, static_cast<std::int16_t>(0xB010));
    plug.beginLearn(2);
    // One call drops both the stored key and the pending learn request.
    plug.unlearn(2);
    EXPECT_EQ(plug.getMidiKey(2), -1);
    EXPECT_FALSE(plug.isLearning(2));
    plug.beginLearn(3);
    plug.cancelLearn();
    cc(30, 1);
    EXPECT_EQ(plug.getMidiKey(3), -1);
    // The table has eight parameters, so 7 is the last valid index.
    plug.beginLearn(8);  // beyond the table: nothing armed
    EXPECT_FALSE(plug.isLearning(8));
    EXPECT_EQ(plug.getMidiKey(8), -1);
    EXPECT_EQ(plug.getMidiKey(-1), -1);
}

TEST_F(Midi, ToleratesMalformedEvents) {
    // Data bytes with the high bit set, system messages, null event pointers and other types.
    send({{0, 0xB0, 0xFF, 0xFF}, {1, 0xF8, 0, 0}, {2, 0xE0, 0xFF, 0xFF}, {3, 0x90, 0x80, 0x80}});
    // VstEvents ends in an array of pointers that is extended by allocating more than the struct's
    // own size. The zeroed buffer leaves ample room for two entries.
    std::vector<std::uint8_t> raw(sizeof(VstEvents) + 2 * sizeof(VstEvent*), 0);
    VstEvents* list = reinterpret_cast<VstEvents*>(raw.data());
    VstEvent sysex{};
    sysex.type = kVstSysExType;
    list->numEvents = 2;
    list->events[0] = nullptr;
    list->events[1] = &sysex;
    plug.processEvents(list);
    std::vector<double> l(32), r(32);
    double* io[] = {l.data(), r.data()};
    plug.processDoubleReplacing(io, io, 32);
    // The bend bytes 0xFF 0xFF count as 0x7F 0x7F, the top value 16383, which is the full two
    // semitones up. The second list leaves that bend as it was.
    EXPECT_EQ(plug.pitchBendSemitones(), 2.0);
}

}  // namespace
