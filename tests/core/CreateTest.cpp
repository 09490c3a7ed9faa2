// Creating the instance: the reverb on processors with SSE2, the silent
// stand-by effect without.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/Cpu.h"
#include "platform/MessageBox.h"
#include "plugin/Create.h"
#include "tests/TestSupport.h"

namespace {

// Drives the plug-in through the AEffect entry points a host would use and checks what creation
// hands back. Tests enter through pluginMain, which may refuse with null, or through createEffect,
// whose second argument settles the SSE2 question whatever the machine. Text answers land in a
// buffer that starts as "untouched", so an opcode that writes nothing fails its comparison, even
// where an empty string is expected. Instances end with effClose and are not used afterwards.
std::string ask(AEffect* e, VstInt32 opcode, VstInt32 index = 0) {
    char text[256] = "untouched";
    e->dispatcher(e, opcode, index, 0, text, 0.0f);
    return text;
}

// Answers as the test host does, except that it reports no version.
VstIntPtr versionlessHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    // Every other opcode is forwarded, so a refused instance can only be due to the version
    // answer.
    return opcode == audioMasterVersion ? 0 : TestSupport::hostCallback(effect, opcode, index, value, ptr, opt);
}

// The processor features that choose the effect and the engine's paths, as
// the compiler's run-time finds them (it also asks the system for AVX state).
TEST(Create, ProcessorFeaturesAgreeWithTheCompilersDetection) {
    // The compiler's feature checks read data that this call fills in, so it comes before the
    // cases are built.
    __builtin_cpu_init();
    struct Case {
        const char* feature;
        bool ours, compilers;
    };
    const Case cases[] = {
        {"sse2", Platform::cpuHasSse2(), __builtin_cpu_supports("sse2") != 0},
        {"sse4.1", Platform::cpuHasSse41(), __builtin_cpu_supports("sse4.1") != 0},
        {"avx", Platform::cpuHasAvx(), __builtin_cpu_supports("avx") != 0},
        {"avx2", Platform::cpuHasAvx2(), __builtin_cpu_supports("avx2") != 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.ours, c.compilers) << c.feature;
}

TEST(Create, TheReverbWithoutAnyMessage) {
    AEffect* e = PlugCore::pluginMain(&TestSupport::hostCallback);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ask(e, effGetEffectName), "Brisolen Caverns");
    // Aligned SSE loads and stores fault on an address that is not a multiple of 16.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(e->object) % 16, 0u);
    EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f), 1);
}

TEST(Create, NoInstanceForAHostThatAnswersNoVersion) {
    EXPECT_EQ(PlugCore::pluginMain(&versionlessHost), nullptr);
    EXPECT_EQ(PlugCore::pluginMain(nullptr), nullptr);
}

TEST(Create, WithoutSse2TheUserIsToldAndGetsASilentStandIn) {
    // The recorder has to exist before createEffect, because the message appears during creation.
    TestSupport::MessageBoxRecorder boxes;
    PlugCore::Plug* plug = PlugCore::createEffect(&TestSupport::hostCallback, false);
    ASSERT_NE(plug, nullptr);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text,
              "This plugin requires SSE2, which your CPU doesn't support.\nUnfortunately you will need a more recent "
              "system. Sorry.");
    EXPECT_EQ(boxes.calls()[0].caption, "Error");
    EXPECT_EQ(boxes.calls()[0].style, Platform::kMbTaskModal | Platform::kMbIconError);

    AEffect* e = plug->getAeffect();
    EXPECT_EQ(ask(e, effGetEffectName), "Error");
    EXPECT_EQ(ask(e, effGetProductString), "Norvekraft Error");
    EXPECT_EQ(ask(e, effGetParamName, 0), "**");
    EXPECT_EQ(ask(e, effGetParamLabel, 0), "");
    EXPECT_EQ(ask(e, effGetParamDisplay, 0), "");
    EXPECT_EQ(ask(e, effGetProgramName), "Init 1");
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numParams, 1);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->flags & effFlagsHasEditor, 0);

    // Silent on every path, whatever the host's buffers held before.
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    // The block size matches the 64-frame buffers below, and it is set before effMainsChanged
    // switches processing on.
    e->dispatcher(e, effSetBlockSize, 0, 64, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    // The outputs start at 9, so zeros afterwards must have been written by the call.
    std::vector<double> din(64, 0.5), dout(64, 9.0);
    double* dins[] = {din.data(), din.data()};
    double* douts[] = {dout.data(), dout.data()};
    e->processDoubleReplacing(e, dins, douts, 64);
    EXPECT_EQ(dout, std::vector<double>(64, 0.0));
    std::vector<float> fin(64, 0.5f), fout(64, 9.0f);
    float* fins[] = {fin.data(), fin.data()};
    float* fouts[] = {fout.data(), fout.data()};
    e->processReplacing(e, fins, fouts, 64);
    EXPECT_EQ(fout, std::vector<float>(64, 0.0f));
    std::fill(fout.begin(), fout.end(), 0.25f);
    // Unlike the replacing calls, process adds to what the output holds, so silence leaves 0.25 +
    // 0 = 0.25.
    e->process(e, fins, fouts, 64);
    EXPECT_EQ(fout, std::vector<float>(64, 0.25f));

    // It can still be automated and saved.
    e->setParameter(e, 0, 0.5f);
    EXPECT_EQ(e->getParameter(e, 0), 0.5f);
    void* chunk = nullptr;
    // Index 1 asks for the current program instead of the whole bank; the return value is the
    // chunk's length, here 44 bytes.
    EXPECT_EQ(e->dispatcher(e, effGetChunk, 1, 0, &chunk, 0.0f), 8 + 32 + 4);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
