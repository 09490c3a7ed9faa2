// Hosts that call the plug-in again from inside its own callbacks, and hosts
// whose floating-point setting differs from the usual one: through the built
// binary, as such hosts drive it.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/integration/Plugin.h"

namespace {

using integration::kNumParams;
using vsthost::Channels;
using vsthost::Precision;
using vsthost::TestHost;

constexpr float kStep = 1.0f / 64000.0f;

float newValue(int i) { return 0.1f + 0.1f * static_cast<float>(i); }
float oldValue(int i) { return 0.95f - 0.1f * static_cast<float>(i); }

// The chunk handed back is the plug-in's own buffer, and the host asks for a
// chunk again from inside the automation the load sends: the load must still
// read what the buffer held when it was handed over.
TEST(HostSequences, ChunkLoadedFromThePluginsOwnBufferSurvivesAGetChunkInside) {
    struct Case {
        const char* what;
        bool loadBank;
        bool askBank;
    };
    const Case cases[] = {
        {"program chunk, a program chunk asked inside", false, false},
        {"program chunk, a bank asked inside", false, true},
        {"bank, a bank asked inside", true, true},
        {"bank, a program chunk asked inside", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TestHost> host = integration::openedPlugin(44100.0f, 512);
        ASSERT_TRUE(host);
        for (int i = 0; i < kNumParams; ++i) host->setParameter(i, newValue(i));
        void* own = nullptr;
        const VstIntPtr size = host->dispatch(effGetChunk, c.loadBank ? 0 : 1, 0, &own);
        ASSERT_GT(size, 0);
        ASSERT_TRUE(own);
        for (int i = 0; i < kNumParams; ++i) host->setParameter(i, oldValue(i));

        int inside = 0;
        host->setCallbackHook([&](AEffect* effect, VstInt32 opcode, VstInt32, float) {
            if (opcode != audioMasterAutomate) return;
            ++inside;
            void* again = nullptr;
            effect->dispatcher(effect, effGetChunk, c.askBank ? 0 : 1, 0, &again, 0.0f);
        });
        host->dispatch(effSetChunk, c.loadBank ? 0 : 1, size, own);
        host->setCallbackHook(nullptr);
        EXPECT_GT(inside, 0);
        for (int i = 0; i < kNumParams; ++i) EXPECT_NEAR(host->getParameter(i), newValue(i), 1.5f * kStep) << i;
    }
}

// A host that resumes the effect from inside the automation the factory bank
// sends while the effect is being created, and then does not resume again:
// the delay memory of that resume serves the effect (and is not lost).
TEST(HostSequences, AResumeDuringCreationServesTheEffect) {
    TestHost host;
    ASSERT_TRUE(host.loadLibrary(vsthost::pathFromEnvironment("BRISOLEN_PLUGIN")));
    ASSERT_TRUE(integration::defaultsFileInTheWay().empty());
    bool resumed = false;
    host.setCallbackHook([&](AEffect* effect, VstInt32 opcode, VstInt32, float) {
        if (opcode != audioMasterAutomate || resumed) return;
        resumed = true;
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        effect->dispatcher(effect, effSetBlockSize, 0, 512, nullptr, 0.0f);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    });
    ASSERT_TRUE(host.instantiate());
    host.setCallbackHook(nullptr);
    ASSERT_TRUE(resumed);
    host.open();
    host.startProcess();
    // An impulse once the gains have glided up from 0; its reverberation
    // arrives after the pre-delay.
    std::vector<double> left(36000, 0.0), right(36000, 0.0);
    left[12000] = right[12000] = 1.0;
    vsthost::RenderOptions options;
    options.blockSize = 512;
    const vsthost::Stereo out = host.render(left, right, options);
    EXPECT_TRUE(integration::allFinite(out));
    EXPECT_GT(integration::peak(out), 1e-3) << "no reverberation: the delay memory is gone";
}

// The host's SSE control: every exception unmasked, or another rounding and
// denormal setting. A process call must neither raise a signal nor sound any
// different, and must hand the host's setting back as it was.
TEST(HostSequences, TheHostsFloatingPointSettingChangesNothing) {
    struct Case {
        const char* what;
        unsigned control;
    };
    const Case cases[] = {
        {"invalid operation unmasked", 0x1F80u & ~0x0080u},
        {"every exception unmasked", 0x0000u},
        {"rounding upward, denormals flushed", 0x5F80u | 0x8040u},
    };
    constexpr int kFrames = 256;
    // Samples a sanitiser must meet: not numbers, infinities, huge and tiny values.
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              3e30f,
                              1e-41f,
                              -1e-42f};
    const auto input = [&](int ch, int j) -> double {
        if (j % 37 == 5) return specials[(j / 37 + ch) % 6];
        return 0.4 * std::sin(0.01 * j * (ch + 1));
    };
    const auto runPaths = [&](TestHost& host, unsigned control) {
        std::vector<std::vector<double>> results;
        for (const Precision path : {Precision::Single, Precision::Double, Precision::Accumulating}) {
            std::vector<float> fin(2 * kFrames), fout(2 * kFrames, 0.125f);
            std::vector<double> din(2 * kFrames), dout(2 * kFrames, 0.125);
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < kFrames; ++j) {
                    fin[ch * kFrames + j] = static_cast<float>(input(ch, j));
                    din[ch * kFrames + j] = input(ch, j);
                }
            float* fi[2] = {fin.data(), fin.data() + kFrames};
            float* fo[2] = {fout.data(), fout.data() + kFrames};
            double* di[2] = {din.data(), din.data() + kFrames};
            double* dO[2] = {dout.data(), dout.data() + kFrames};
            const unsigned saved = _mm_getcsr();
            _mm_setcsr(control);
            if (path == Precision::Double)
                host.processDoubleReplacing(di, dO, kFrames);
            else if (path == Precision::Single)
                host.processReplacing(fi, fo, kFrames);
            else
                host.processAccumulating(fi, fo, kFrames);
            const unsigned after = _mm_getcsr();
            _mm_setcsr(saved);
            EXPECT_EQ(after, control) << "path " << static_cast<int>(path) << ": the host's setting changed";
            std::vector<double> out;
            for (int j = 0; j < 2 * kFrames; ++j)
                out.push_back(path == Precision::Double ? dout[j] : static_cast<double>(fout[j]));
            results.push_back(out);
        }
        return results;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TestHost> usual = integration::startedPlugin(48000.0f, kFrames);
        std::unique_ptr<TestHost> odd = integration::startedPlugin(48000.0f, kFrames);
        ASSERT_TRUE(usual && odd);
        for (TestHost* host : {usual.get(), odd.get()}) host->setParameter(0, 1.0f);  // insert: dry and wet
        for (int call = 0; call < 4; ++call) {
            const std::vector<std::vector<double>> expected = runPaths(*usual, _mm_getcsr());
            const std::vector<std::vector<double>> out = runPaths(*odd, c.control);
            ASSERT_EQ(out.size(), expected.size());
            for (std::size_t p = 0; p < out.size(); ++p) {
                for (double s : out[p]) ASSERT_TRUE(std::isfinite(s)) << "path " << p << ", call " << call;
                EXPECT_TRUE(integration::sameSamples(out[p], expected[p])) << "path " << p << ", call " << call;
            }
        }
    }
}

}  // namespace
