// The interface layer's default answers, seen through an effect's dispatcher.
#include <gtest/gtest.h>

#include "tests/core/RecordingPlug.h"

namespace {

TEST(AudioEffect, GivesTheDefaultAnswers) {
    RecordingPlug plug;
    AEffect* e = plug.getAeffect();
    // One dispatcher call and its expected answer. Index, pointer and float argument are the same
    // for every row, so only opcode and value vary; the text names the failing row.
    struct Case {
        const char* what;
        VstInt32 opcode;
        VstIntPtr value;
        VstIntPtr answer;
    } const cases[] = {
        {"identify", effIdentify, 0, 0x4E764566},
        {"can be automated", effCanBeAutomated, 0, 1},
        {"string to parameter", effString2Parameter, 0, 0},
        {"program categories", effGetNumProgramCategories, 0, 1},
        {"plug category", effGetPlugCategory, 0, 0},
        {"vendor version", effGetVendorVersion, 0, 0},
        {"tail size", effGetTailSize, 0, 0},
        {"keys required (inverted)", effKeysRequired, 0, 1},
        {"VST version", effGetVstVersion, 0, 2400},
        {"current MIDI program", effGetCurrentMidiProgram, 0, -1},
        {"MIDI input channels", effGetNumMidiInputChannels, 0, 0},
        {"MIDI output channels", effGetNumMidiOutputChannels, 0, 0},
        {"total samples to process", effSetTotalSampleToProcess, 12345, 12345},
        {"set bypass", effSetBypass, 1, 0},
        {"process precision", effSetProcessPrecision, 1, 0},
        {"start process", effStartProcess, 0, 0},
        {"stop process", effStopProcess, 0, 0},
        {"editor rectangle without an editor", effEditGetRect, 0, 0},
        {"editor open without an editor", effEditOpen, 0, 0},
        {"unknown opcode", 9999, 0, 0},
        {"get program", effGetProgram, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(e->dispatcher(e, c.opcode, 0, c.value, nullptr, 0.0f), c.answer) << c.what;
    EXPECT_EQ(e->magic, 0x56737450);
    EXPECT_EQ(e->version, 1);
    EXPECT_EQ(e->ioRatio, 1.0f);
    EXPECT_EQ(e->resvd1, 0);
    EXPECT_EQ(e->user, nullptr);
    // One opcode carries both settings: the block size in the value argument and the sample rate
    // in the float.
    EXPECT_EQ(e->dispatcher(e, effSetBlockSizeAndSampleRate, 0, 256, nullptr, 96000.0f), 1);
    EXPECT_EQ(plug.getBlockSize(), 256);
    EXPECT_EQ(plug.getSampleRate(), 96000.0f);
}

TEST(AudioEffect, WritesNoSpeakerArrangements) {
    RecordingPlug plug;
    AEffect* e = plug.getAeffect();
    int dummy;
    // Both pointers start out non-null, so finding them null afterwards proves that the call wrote
    // to them and did not merely return 0.
    void* input = &dummy;
    void* output = &dummy;
    EXPECT_EQ(e->dispatcher(e, effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&input), &output, 0.0f), 0);
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(output, nullptr);
    // Here the value and the pointer argument, which carried the two addresses above, are both
    // zero, so there is nowhere to write.
    EXPECT_EQ(e->dispatcher(e, effGetSpeakerArrangement, 0, 0, nullptr, 0.0f), 0);
}

TEST(AudioEffect, RefusesRequestsWithoutTheirBuffers) {
    RecordingPlug plug;
    AEffect* e = plug.getAeffect();
    // Each opcode gets a null pointer where its buffer or structure would be. The answer must be
    // 0, and the opcode is printed if it is not.
    for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay, effGetProgramName,
                            effSetProgramName, effGetEffectName, effGetVendorString, effGetProductString, effCanDo,
                            effGetInputProperties, effGetOutputProperties, effGetProgramNameIndexed, effGetChunk,
                            effProcessEvents})
        EXPECT_EQ(e->dispatcher(e, opcode, 0, 0, nullptr, 0.0f), 0) << opcode;
    // Created after the loop, so it records only what the two effSetChunk calls below report.
    TestSupport::MessageBoxRecorder boxes;
    // A length of 100 with a null pointer is refused without any message.
    EXPECT_EQ(e->dispatcher(e, effSetChunk, 0, 100, nullptr, 0.0f), 0);
    EXPECT_TRUE(boxes.calls().empty()) << "bytes that are not there are not read";
    // A negative length also answers 0 but does raise the header error. The list was empty just
    // before, so the single entry comes from this call.
    EXPECT_EQ(e->dispatcher(e, effSetChunk, 0, -4, nullptr, 0.0f), 0);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, "Error loading chunk: No header");
}

TEST(AudioEffect, CloseDeletesTheEffect) {
    // On the heap because effClose deletes the object; a local one would be destroyed twice.
    // Neither plug nor e may be used after the call.
    auto* plug = new RecordingPlug;
    AEffect* e = plug->getAeffect();
    EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f), 1);  // the leak checker sees the rest
}

}  // namespace
